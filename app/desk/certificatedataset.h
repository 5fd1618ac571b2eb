#pragma once
// The main window's certificate dataset (QryEnem_Certificado): the candidate
// list of the import, student and print tabs, the editing cursor of the
// student tab, and the data source of the documents.
//
// Its statement selects every column of ENEM_CERTIFICADO for the current
// campus (its one input, CODUNIDADE); the composed texts (DATA_ ..
// RESULTADO_5) are read-only fields composed when a row is first read, and
// again after it is posted, from the row and the print values AbrirCertificado
// took. A filter always starts again from the
// base statement and puts its "AND ..." conditions at the filter marker; its
// values are bound, never written into the statement text.

#include "certificatetexts.h"
#include "dataset.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

namespace vellacor {

class Desk;

// The notice of a candidate search by name with a blank name box.
inline const QString BlankNameMessage = QStringLiteral("DIGITE UM NOME PARA PESQUISA");
// The notice of a candidate search by name that found nobody.
inline const QString NobodyFoundMessage = QStringLiteral("NENHUM ALUNO ENCONTRADO");

class CertificateDataset : public QObject {
    Q_OBJECT
public:
    // One condition of a filter: text beginning with "AND", with :NAME inputs
    // whose values are bound by name.
    struct Condition {
        QString text;
        QList<std::pair<QString, QVariant>> values;
    };

    static QString filterMarker() { return QStringLiteral("/* WHERE */"); }
    // The statement as designed, ending with the filter marker on its own line.
    static QString designedStatement();
    // At most this many registration numbers go into one IN list (Oracle takes
    // up to 1000 expressions in a list).
    static constexpr int registrationChunk = 500;
    // At most this many values are bound in one statement (SQLite's default
    // limit is 32766).
    static constexpr int maxBoundRegistrations = 30000;

    // The desk gives the connection, the current campus code and the campus
    // and institution records, all read when the dataset opens.
    explicit CertificateDataset(const Desk &desk, QObject *parent = nullptr);

    Dataset &dataset() { return m_dataset; }
    const Dataset &dataset() const { return m_dataset; }
    int campusCode() const;

    // The print tab's boxes; the main window keeps them current.
    PrintValues printValues;

    // Remembers the statement as it stands as the base of every filter. Taken
    // at the main window's first activation; a filter applied before takes it
    // itself.
    void takeBaseStatement();
    QString baseStatement() const { return m_base; }

    // Closes the dataset and resets its statement to the base statement with
    // these conditions in place of the marker (no conditions: the base
    // statement alone). The caller then opens it (AbrirCertificado).
    void applyFilter(const QList<Condition> &conditions);

    // The input's type: CODUNIDADE a floating-point number.
    void DefinirTiposParametros();
    // Takes the print values for the composed texts, binds the campus code and
    // opens the dataset with the statement as it stands. The caller closes the
    // dataset first.
    void AbrirCertificado();
    // Binds the campus code and opens the dataset, without taking the print
    // values again: the composed texts keep those of the last AbrirCertificado.
    void openForEditing();

    // A dataset of its own over the base statement narrowed by these
    // conditions alone (the filter in force aside), for the campus, its
    // inputs bound as an open binds them; not opened.
    std::unique_ptr<Dataset> overBaseStatement(const QList<Condition> &conditions) const;

    // The composed columns (DATA_ .. RESULTADO_5) of a row with these
    // inputs, as an open composes them.
    static QVariantList composedFor(const RowView &row, const CertificateInputs &inputs);

    // The values AbrirCertificado takes, from the print values and the campus
    // and institution records as they stand now (edits not yet saved included).
    CertificateInputs currentInputs() const;

    // Conditions used by the tabs.
    static Condition yearIs(const QString &year);
    static Condition registrationIs(const QString &number);
    // NOME_INTERESSADO contains the typed text, accents and letter case aside
    // ("JOSE" finds JOSÉ), through the engine's name index (searchindex.h).
    static Condition nameContains(const QString &typed, Dialect dialect);
    // NUM_INSCRICAO is one of the numbers, in chunks every engine accepts;
    // no number matches nothing. Throws DbError beyond maxBoundRegistrations.
    // SQLite and PostgreSQL take the whole list as one bound JSON array
    // instead, so a long list costs neither the engine's statement parser nor
    // the limit on inputs.
    static Condition registrationAmong(const QStringList &numbers, std::optional<Dialect> dialect = std::nullopt);

private:
    QVariantList compose(const RowView &row) const;
    QString statementWith(const QList<Condition> &conditions) const;
    void bindInputs(Dataset &statement, const QList<Condition> &conditions) const;

    const Desk &m_desk;
    Dataset m_dataset;
    QString m_base;
    QList<Condition> m_filter;  // the conditions of the filter in force
    CertificateInputs m_bound;  // the values of the last AbrirCertificado
};

} // namespace vellacor
