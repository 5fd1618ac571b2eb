#pragma once
// One print of a document for the candidates of the certificate dataset: its
// pages, laid out as they are asked for; the print register's entries of the
// verification codes the pages carry; and the delivery, which keeps in the
// register the codes of the pages really printed or saved, each code once.
// The preview, the printer's page range and the command line all deliver
// through it.

#include "documents.h"
#include "printregister.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

namespace vellacor {

// What a delivery came to.
struct Delivery {
    bool held = true;   // every code of the pages delivered is in the register
    int recorded = 0;   // codes this delivery added to it
    QString error;      // why the register could not be written, when it did not hold
};

// The message of a delivery that did not hold: the documents carry codes
// that no register holds, so they must not be handed out.
QString undeliveredMessage(const QString &error);

class PrintJob {
public:
    // Where the register is kept, and who prints where.
    struct Register {
        QString connectionName;
        qint64 user = 0;
        QString workstation;
    };

    // `entries` holds one entry per row of the print (none for a document
    // without codes). The pages read the rows they were laid out over: those
    // must stand still while the job is in use.
    PrintJob(report::Document document, std::shared_ptr<const report::PagedDocument> pages, QString fileName,
             QList<verification::PrintEntry> entries, Register where);

    report::Document kind() const { return m_kind; }
    const std::shared_ptr<const report::PagedDocument> &pages() const { return m_pages; }
    int pageCount() const { return m_pages->pageCount(); }
    // The name "Salvar PDF" offers: the document and the candidates' year.
    QString fileName() const { return m_fileName; }

    // The register's entries of the codes on the page at `index` (from 0).
    QList<verification::PrintEntry> entriesOn(int index) const;
    const QList<verification::PrintEntry> &entries() const { return m_entries; }

    // Records the codes of the pages delivered (by number, from 1; numbers
    // outside the print are ignored) that no earlier delivery of this job
    // recorded, in one transaction: all of them or none. Delivering pages
    // again records nothing new and holds.
    Delivery deliver(const QList<int> &pageNumbers);
    Delivery deliverAll();

private:
    report::Document m_kind;
    std::shared_ptr<const report::PagedDocument> m_pages;
    QString m_fileName;
    QList<verification::PrintEntry> m_entries;
    Register m_register;
    QSet<QString> m_recorded;  // codes this job has put in the register
};

} // namespace vellacor
