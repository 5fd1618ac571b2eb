#include "printjob.h"

#include "dberror.h"
#include "printcodes.h"

namespace vellacor {

QString undeliveredMessage(const QString &error)
{
    return QStringLiteral("Não foi possível registrar a emissão dos documentos impressos!\r\n"
                          "Estes documentos não devem ser entregues: seus códigos de verificação não constam do "
                          "registro de emissões.\r\nErro: ") +
           error;
}

PrintJob::PrintJob(report::Document document, std::shared_ptr<const report::PagedDocument> pages, QString fileName,
                   QList<verification::PrintEntry> entries, Register where)
    : m_kind(document), m_pages(std::move(pages)), m_fileName(std::move(fileName)), m_entries(std::move(entries)),
      m_register(std::move(where))
{
}

QList<verification::PrintEntry> PrintJob::entriesOn(int index) const
{
    if (m_entries.isEmpty() || !pageCarriesCode(m_kind, index))
        return {};
    const report::PageStart rows = m_pages->rowsOn(index);
    if (rows.firstRow < 0)
        return {};
    return m_entries.mid(rows.firstRow, rows.rows);
}

Delivery PrintJob::deliver(const QList<int> &pageNumbers)
{
    QList<verification::PrintEntry> fresh;
    QSet<QString> codes;
    for (const int number : pageNumbers) {
        for (const verification::PrintEntry &entry : entriesOn(number - 1)) {
            if (!m_recorded.contains(entry.code) && !codes.contains(entry.code)) {
                codes.insert(entry.code);
                fresh << entry;
            }
        }
    }
    if (fresh.isEmpty())
        return {};
    try {
        verification::PrintRegister(m_register.connectionName).record(fresh, m_register.user, m_register.workstation);
    } catch (const DbError &e) {
        return {false, 0, e.message()};
    }
    m_recorded.unite(codes);
    return {true, int(fresh.size()), {}};
}

Delivery PrintJob::deliverAll()
{
    QList<int> all;
    all.reserve(pageCount());
    for (int number = 1; number <= pageCount(); ++number)
        all << number;
    return deliver(all);
}

} // namespace vellacor
