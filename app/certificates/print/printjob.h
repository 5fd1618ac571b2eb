#pragma once
// One print of a document for the candidates of the certificate dataset: its
// pages, laid out as they are asked for over rows read as they are needed;
// the print register's entries of the verification codes the pages carry;
// and the delivery, which first makes sure the rows are the whole result
// and then keeps in the register the codes of the pages really printed or
// saved, each code once. The preview, the printer's page range and the
// command line all deliver through it.

#include "documents.h"
#include "printregister.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

namespace vellacor {

class CodedRows;
class PrintRows;

// What a delivery came to.
struct Delivery {
    bool held = true;   // the pages are whole, and every code of them is in the register
    int recorded = 0;   // codes this delivery added to it
    QString message;    // why the pages must not be handed out, when it did not hold
};

// The message of a delivery whose register could not be written: the
// documents carry codes that no register holds, so they must not be handed out.
QString undeliveredMessage(const QString &error);
// The message of a delivery whose rows were not read whole.
QString unreadMessage(const QString &error);

class PrintJob {
public:
    // Where the register is kept, and who prints where.
    struct Register {
        QString connectionName;
        qint64 user = 0;
        QString workstation;
        int campus = 0;
    };

    // `rows` are the rows the pages are laid out over; `coded` the same with
    // the codes of the print (none for a document without codes). Both must
    // stand still while the job is in use; the job keeps them alive.
    PrintJob(report::Document document, std::shared_ptr<const report::PagedDocument> pages, QString fileName,
             std::shared_ptr<PrintRows> rows, std::shared_ptr<const CodedRows> coded, Register where);
    ~PrintJob();

    report::Document kind() const { return m_kind; }
    const std::shared_ptr<const report::PagedDocument> &pages() const { return m_pages; }
    int pageCount() const { return m_pages->pageCount(); }
    // The name "Salvar PDF" offers: the document and the candidates' year.
    QString fileName() const { return m_fileName; }

    // The register's entries of the codes on the page at `index` (from 0).
    QList<verification::PrintEntry> entriesOn(int index) const;

    // Reads the rows to their end and, when they are whole, records the
    // codes of the pages delivered (by number, from 1; numbers outside the
    // print are ignored) that no earlier delivery of this job recorded, in
    // one transaction: all of them or none. Delivering pages again records
    // nothing new and holds.
    Delivery deliver(const QList<int> &pageNumbers);
    Delivery deliverAll();

private:
    report::Document m_kind;
    std::shared_ptr<const report::PagedDocument> m_pages;
    QString m_fileName;
    std::shared_ptr<PrintRows> m_rows;
    std::shared_ptr<const CodedRows> m_coded;
    Register m_register;
    QSet<QString> m_recorded;  // codes this job has put in the register
};

} // namespace vellacor
