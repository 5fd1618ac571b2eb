#pragma once
// "Exportação de dados": the columns of a dataset chosen in two lists and
// written to a workbook, a delimited text file or a word-processor document.
// Created once at start-up and kept for the run, so the target, the name,
// the separator and the new-container box carry over between openings; the
// column lists are refilled from the dataset at every opening.

#include "exportwriters.h"

#include <QDialog>
#include <memory>

class QButtonGroup;
class QListWidget;

namespace Ui { class TfExport; }

namespace vellacor {

class Dataset;
class DocumentOpener;
struct Field;

class TfExport : public QDialog {
    Q_OBJECT
public:
    explicit TfExport(QWidget *parent = nullptr);
    ~TfExport() override;

    // Shows the window modally over `source` (not owned): the search's
    // statement and inputs, read again from the engine by the export; open
    // or not (its columns then come from its statement). A dataset without
    // a statement (no search yet) or none lists no columns, so nothing can
    // be exported.
    void exportDataset(Dataset *source);

    // The name (without extension) the name box offers for the next
    // export, in the folder last used for exports or the user's documents;
    // a name the user typed or chose stays.
    void setSuggestedName(const QString &name) { m_suggestedName = name; }
    // What the exported rows are ("Campus Norte 2012"): the workbook's sheet
    // name, and the document's title unless the user typed another.
    void setListingTitle(const QString &title) { m_listingTitle = title; }

    // Replaces the way written documents are opened (the desktop's word
    // processor by default).
    void setDocumentOpener(std::unique_ptr<DocumentOpener> opener);

    // The file extension the window appends to the name box's text (".XLSX", ".CSV", ".DOCX").
    static QString extension(exporting::Format format);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
    void RadioGroup1Click(int target);
    void btIncluirClick();
    void btIncluirTodosClick();
    void btExcluirClick();
    void btExcluirTodosClick();
    void BtnBuscaArquivoClick();
    void btOkClick();
    void verBotoes();
    void setItem(QListWidget *list, int position);

    QList<Field> searchFields() const;
    exporting::Format target() const;
    QString fileNameText() const;
    void setFileNameText(const QString &text);
    QString titleText() const;
    void setTitleText(const QString &text);
    QString fullBaseName() const;
    QString documentFileName();
    exporting::ExportColumns chosenColumns() const;
    exporting::ExportProgress progress();
    void runExport(exporting::Format target, const QString &fileName);

    std::unique_ptr<Ui::TfExport> ui;
    QButtonGroup *m_targets = nullptr;
    Dataset *m_source = nullptr;
    std::unique_ptr<DocumentOpener> m_opener;
    QString m_suggestedName = QStringLiteral("certificados");
    QString m_listingTitle = QStringLiteral("Certificados");
    QString m_offeredPath;  // the suggestion last put into the name box
    // The name box holds the file name for the workbook and the text file,
    // the title for the document; the one not shown waits here.
    QString m_hiddenText;
    bool m_titleShown = false;
    QString m_offeredTitle;  // the listing's title last offered as the document's
};

} // namespace vellacor
