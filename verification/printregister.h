#pragma once
// The register of printed documents (ENEM_EMISSOES): one row per candidate
// per printed document, keyed by the verification code printed on it. The
// desk writes it when a print really goes to paper or PDF; profile "A"
// cancels spoiled or withdrawn prints; the verification service reads it.

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vellacor {
class Dataset;
}

namespace vellacor::verification {

// What one printed page says about itself.
struct PrintEntry {
    QString code;          // stored form (verificationcode.h)
    QString registration;  // NUM_INSCRICAO
    QString year;          // ANO, the exam year
    int campus = 0;        // CODUNIDADE
    QString document;      // the document's name, as on the print tab
    QString copy;          // the copy label ("VIA")
    QString issueDate;     // the place and date line as printed
    QString printedName;   // the candidate's name as printed
};

struct PrintRecord : PrintEntry {
    QDateTime printedAt;   // from the database server's clock
    qint64 user = 0;       // the staff member's registration number
    QString workstation;
    QDateTime cancelledAt; // null while the print is valid
    QString cancelReason;
    QString campusName;    // the campus's name, for the verification page

    bool cancelled() const { return cancelledAt.isValid(); }
};

class PrintRegister {
public:
    explicit PrintRegister(const QString &connectionName);
    ~PrintRegister();

    // Writes every entry in one transaction (all or none); throws DbError.
    void record(const QList<PrintEntry> &entries, qint64 user, const QString &workstation) const;
    // The print with this code (stored form), if any.
    std::optional<PrintRecord> find(const QString &code) const;
    // The statement find() runs, with the code as its input :CODIGO.
    static QString lookupStatement();
    // A candidate's prints, newest first.
    QList<PrintRecord> forCandidate(const QString &registration, const QString &year, int campus) const;
    // Marks a valid print as cancelled; throws DbError naming why it cannot.
    void cancel(const QString &code, const QString &reason) const;

private:
    QString m_connection;
    // The look-up by code, kept open so its prepared statement serves every
    // look-up of the verification service.
    mutable std::unique_ptr<Dataset> m_lookup;
};

// The document names the register uses.
namespace documents {
inline const QString Certificate = QStringLiteral("Certificado");
inline const QString PartialDeclaration = QStringLiteral("Declaração Parcial de Proficiência");
inline const QString EnrolmentDeclaration = QStringLiteral("Declaração Para Fins de Matrícula");
} // namespace documents

} // namespace vellacor::verification
