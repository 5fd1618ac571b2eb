#pragma once
// The printed documents as layout tables: the certificate front and back, the
// partial proficiency declaration, the enrolment declaration, the two pages of
// the registry book and the certificate listing; and the certificate's front
// and back together, for duplex printers and one file per batch.
//
// Each document reads the certificate rows (ReportInput::rows) and, at their
// current row, the secondary sources named below; the captions below are set
// by the print action. Element names are those used in the tables, so a test
// or a caller can find an element on a laid-out page.

#include "reportengine.h"
#include "reportlayout.h"

#include <QString>
#include <memory>

namespace vellacor::report {

namespace source {
inline const QString Campus = QStringLiteral("campus");              // DOLM_UNIDADES row of the campus in use
inline const QString Institution = QStringLiteral("institution");    // ENEM_AREAS_CONHECIMENTO
inline const QString Observations = QStringLiteral("observations");  // ENEM_OBSERVACOES row of the print's year
inline const QString Headquarters = QStringLiteral("headquarters");  // DOLM_UNIDADES row with CODUNIDADE 0
} // namespace source

namespace caption {
// Certificate front: the rector's act of appointment, characters 1-40 and 41-80.
inline const QString ActLine1 = QStringLiteral("actLine1");
inline const QString ActLine2 = QStringLiteral("actLine2");
// Certificate back: the registry office head's position ("Cargo: " of the campus tab).
inline const QString RegistryHeadPosition = QStringLiteral("registryHeadPosition");
// Certificate back: the address at which a certificate can be verified.
inline const QString VerificationAddress = QStringLiteral("verificationAddress");
// Registry-book front: the "Folha:" and "Pasta:" boxes.
inline const QString SheetNumber = QStringLiteral("sheetNumber");
inline const QString FolderNumber = QStringLiteral("folderNumber");
// Listing: the campus, year and order chosen on the search tab.
inline const QString ListingCampus = QStringLiteral("listingCampus");
inline const QString ListingYear = QStringLiteral("listingYear");
inline const QString ListingOrder = QStringLiteral("listingOrder");
} // namespace caption

// Fields the print adds to the certificate rows for the verification of a
// printed document (empty when the installation prints no code).
namespace codefield {
inline const QString CodeLine = QStringLiteral("CODIGO_VERIFICACAO_");             // "Código de verificação: ..."
inline const QString DeclarationCodeLine = QStringLiteral("LINHA_VERIFICACAO_");   // the code and where to check it
inline const QString VerificationUrl = QStringLiteral("ENDERECO_VERIFICACAO_");    // the address the QR code holds
} // namespace codefield

namespace hook {
// The candidate's name in the capitalisation of a proper name.
inline const QString FormattedName = QStringLiteral("formattedName");
} // namespace hook

// Resource path of the letterhead emblem (JPEG, 1804 by 1029 pixels).
inline const QString EmblemResource = QStringLiteral(":/report/emblem.jpg");

enum class Document {
    CertificateFront,
    CertificateBack,
    PartialDeclaration,
    EnrolmentDeclaration,
    RegistryBookFront,
    RegistryBookBack,
    CertificateFrontAndBack,  // for each row its front page, then its back page
};

Layout certificateFront();
Layout certificateBack();
Layout partialDeclaration();
Layout enrolmentDeclaration();
Layout registryBookFront();
Layout registryBookBack();
Layout listing();

// The layout of a one-layout document; the front and back job answers with
// the front's (its page set-up and job name).
Layout documentLayout(Document document);

// The pages of a document, laid out when they are asked for. Front and back
// takes, for each row in order, the page the front prints for that row and
// then the one the back prints for it, each the same as in the one-sided job.
std::shared_ptr<const PagedDocument> pagedDocument(Document document, ReportInput input);

} // namespace vellacor::report
