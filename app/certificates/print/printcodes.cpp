#include "printcodes.h"

#include "nameformat.h"
#include "verificationcode.h"

#include <QUrl>

namespace vellacor {

using report::Document;

bool carriesVerificationCode(Document document)
{
    switch (document) {
    case Document::CertificateBack:
    case Document::CertificateFrontAndBack:
    case Document::PartialDeclaration:
    case Document::EnrolmentDeclaration:
        return true;
    case Document::CertificateFront:
    case Document::RegistryBookFront:
    case Document::RegistryBookBack:
        break;
    }
    return false;
}

bool pageCarriesCode(Document document, int index)
{
    if (document == Document::CertificateFrontAndBack)
        return index % 2 == 1;
    return carriesVerificationCode(document);
}

namespace {

// The document's name in the register.
QString registeredDocumentName(Document document)
{
    switch (document) {
    case Document::PartialDeclaration: return verification::documents::PartialDeclaration;
    case Document::EnrolmentDeclaration: return verification::documents::EnrolmentDeclaration;
    default: return verification::documents::Certificate;
    }
}

// The address a code is verified at: the installation's address with the code.
QString verificationUrl(const QString &address, const QString &code)
{
    if (address.isEmpty())
        return {};
    return address + (address.contains('?') ? QStringLiteral("&") : QStringLiteral("?")) +
           QStringLiteral("codigo=") + verification::grouped(code);
}

} // namespace

CodedRows::CodedRows(const report::DataSource &rows, QStringList codes, QString address, bool printed)
    : m_rows(rows), m_codes(std::move(codes)), m_address(std::move(address)), m_printed(printed)
{
}

QString CodedRows::added(int row, const QString &field, bool *isAdded) const
{
    namespace f = report::codefield;
    *isAdded = field == f::CodeLine || field == f::DeclarationCodeLine || field == f::VerificationUrl;
    if (!*isAdded || !m_printed || row < 0 || row >= m_codes.size())
        return {};
    const QString code = verification::grouped(m_codes[row]);
    if (field == f::CodeLine)
        return QStringLiteral("Código de verificação: ") + code;
    if (field == f::DeclarationCodeLine)
        return QStringLiteral("Código de verificação: ") + code +
               (m_address.isEmpty() ? QString() : QStringLiteral("  (verifique em ") + m_address + ')');
    return verificationUrl(m_address, m_codes[row]);
}

QVariant CodedRows::value(int row, const QString &field) const
{
    bool isAdded = false;
    const QString v = added(row, field, &isAdded);
    return isAdded ? QVariant(v) : m_rows.value(row, field);
}

QString CodedRows::text(int row, const QString &field) const
{
    bool isAdded = false;
    const QString v = added(row, field, &isAdded);
    return isAdded ? v : m_rows.text(row, field);
}

QStringList newCodes(int count)
{
    QStringList codes;
    codes.reserve(count);
    for (int i = 0; i < count; ++i)
        codes << verification::newCode();
    return codes;
}

QList<verification::PrintEntry> printEntries(const report::DataSource &rows, const QStringList &codes,
                                             Document document, int campus)
{
    QList<verification::PrintEntry> entries;
    const QString name = registeredDocumentName(document);
    for (int row = 0; row < rows.rowCount() && row < codes.size(); ++row) {
        verification::PrintEntry e;
        e.code = codes[row];
        e.registration = rows.text(row, QStringLiteral("NUM_INSCRICAO"));
        e.year = rows.text(row, QStringLiteral("ANO"));
        e.campus = campus;
        e.document = name;
        e.copy = rows.text(row, QStringLiteral("VIA"));
        e.issueDate = rows.text(row, QStringLiteral("DATA_"));
        e.printedName = FormatarNome(rows.text(row, QStringLiteral("NOME_INTERESSADO")));
        entries << e;
    }
    return entries;
}

} // namespace vellacor
