/*
 * Gives the rows of a print their verification codes and turns a row into its register entry.
 * CodedRows stands in front of another data source: it answers the three verification fields
 * itself and passes other fields through. Layout and register entry both take the code from
 * code(), so the sheet and the register agree as long as they share one CodedRows object. That
 * object refers to the rows under it without owning them, so they must outlive it.
 */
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
    // Fronts and backs alternate from index 0, so pages 0 and 2 are fronts and pages 1 and 3 are
    // the backs with codes.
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
    // An address that already has a query gets "&codigo=", a plain one "?codigo=".
    return address + (address.contains('?') ? QStringLiteral("&") : QStringLiteral("?")) +
           QStringLiteral("codigo=") + verification::grouped(code);
}

} // namespace

CodedRows::CodedRows(const report::DataSource &rows, QString address, bool printed)
    : m_rows(rows), m_address(std::move(address)), m_printed(printed)
{
}

QString CodedRows::code(int row) const
{
    // The code is stored on first use because newCode() would give a different one at the next
    // call, and one row is asked for several times.
    auto found = m_codes.constFind(row);
    if (found == m_codes.cend())
        found = m_codes.insert(row, verification::newCode());
    return *found;
}

QString CodedRows::added(int row, const QString &field, bool *isAdded) const
{
    namespace f = report::codefield;
    *isAdded = field == f::CodeLine || field == f::DeclarationCodeLine || field == f::VerificationUrl;
    // isAdded is set before this test, so a verification field that must stay blank is still
    // answered here, as an empty string, and not looked up in the rows underneath.
    if (!*isAdded || !m_printed || row < 0 || row >= rowCount())
        return {};
    const QString grouped = verification::grouped(code(row));
    if (field == f::CodeLine)
        return QStringLiteral("Código de verificação: ") + grouped;
    if (field == f::DeclarationCodeLine)
        return QStringLiteral("Código de verificação: ") + grouped +
               (m_address.isEmpty() ? QString() : QStringLiteral("  (verifique em ") + m_address + ')');
    return verificationUrl(m_address, code(row));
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

verification::PrintEntry printEntry(const CodedRows &rows, int row, Document document, int campus)
{
    verification::PrintEntry e;
    e.code = rows.code(row);
    e.registration = rows.text(row, QStringLiteral("NUM_INSCRICAO"));
    e.year = rows.text(row, QStringLiteral("ANO"));
    e.campus = campus;
    e.document = registeredDocumentName(document);
    e.copy = rows.text(row, QStringLiteral("VIA"));
    e.issueDate = rows.text(row, QStringLiteral("DATA_"));
    // The name goes through FormatarNome, the function the print workflow also hands to the
    // layouts as their name hook.
    e.printedName = FormatarNome(rows.text(row, QStringLiteral("NOME_INTERESSADO")));
    return e;
}

} // namespace vellacor
