/*
 * Ties the pages of one print to the register entries of their codes. A delivery reads the
 * remaining rows, collects the entries of the given pages, drops codes already recorded, and
 * writes the rest in a single register call. m_recorded carries what was written from one delivery
 * to the next, so pages may be delivered again or in overlapping ranges.
 */
#include "printjob.h"

#include "dberror.h"
#include "printcodes.h"
#include "printrows.h"

namespace vellacor {

QString undeliveredMessage(const QString &error)
{
    return QStringLiteral("Não foi possível registrar a emissão dos documentos impressos!\r\n"
                          "Estes documentos não devem ser entregues: seus códigos de verificação não constam do "
                          "registro de emissões.\r\nErro: ") +
           error;
}

QString unreadMessage(const QString &error)
{
    return QStringLiteral("Os candidatos desta impressão não foram lidos por inteiro!\r\n"
                          "Estes documentos não devem ser entregues: imprima-os de novo.\r\nErro: ") +
           error;
}

PrintJob::PrintJob(report::Document document, std::shared_ptr<const report::PagedDocument> pages, QString fileName,
                   std::shared_ptr<PrintRows> rows, std::shared_ptr<const CodedRows> coded, Register where)
    : m_kind(document), m_pages(std::move(pages)), m_fileName(std::move(fileName)), m_rows(std::move(rows)),
      m_coded(std::move(coded)), m_register(std::move(where))
{
}

PrintJob::~PrintJob() = default;

QList<verification::PrintEntry> PrintJob::entriesOn(int index) const
{
    if (!m_coded || !pageCarriesCode(m_kind, index))
        return {};
    const report::PageStart rows = m_pages->rowsOn(index);
    QList<verification::PrintEntry> entries;
    // A page without rows may report a negative firstRow, which ends the loop at once. With
    // firstRow 4 and rows 2, rows 4 and 5 give entries.
    for (int row = rows.firstRow; row >= 0 && row < rows.firstRow + rows.rows; ++row)
        entries << printEntry(*m_coded, row, m_kind, m_register.campus);
    return entries;
}

Delivery PrintJob::deliver(const QList<int> &pageNumbers)
{
    // Pages of a result cut short are no whole print, however they look.
    if (m_rows) {
        const QString cut = m_rows->readWhole();
        if (!cut.isEmpty())
            return {false, 0, unreadMessage(cut)};
    }
    QList<verification::PrintEntry> fresh;
    QSet<QString> codes;
    for (const int number : pageNumbers) {
        for (const verification::PrintEntry &entry : entriesOn(number - 1)) {
            // m_recorded covers earlier deliveries and codes covers this one, as a page number may
            // occur twice in the list.
            if (!m_recorded.contains(entry.code) && !codes.contains(entry.code)) {
                codes.insert(entry.code);
                fresh << entry;
            }
        }
    }
    // The default Delivery holds with 0 recorded, which suits documents without codes and repeated
    // pages alike.
    if (fresh.isEmpty())
        return {};
    try {
        verification::PrintRegister(m_register.connectionName).record(fresh, m_register.user, m_register.workstation);
    } catch (const DbError &e) {
        return {false, 0, undeliveredMessage(e.message())};
    }
    // This comes after record() has returned, so a failed write leaves the codes unrecorded here
    // and a later delivery tries them again.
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
