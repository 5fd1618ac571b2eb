#include "qtprompter.h"

#include "filefolders.h"
#include "printpreview.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>

namespace vellacor {

namespace {

QWidget *parentWindow()
{
    return QApplication::activeWindow();
}

QString applicationTitle()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Vellacor") : name;
}

// File types and icons worked out from the names alone. The stock provider
// reads a file's first bytes when its name does not tell its type (the
// embedded database's "-wal" and "-shm" files), and closing that descriptor
// drops every POSIX lock this process holds on the file: SQLite's locks on its
// own database would be gone while the desk still works on it.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    QIcon icon(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info);
        const QMimeType type = mimeType(info);
        const QIcon fallback = QFileIconProvider::icon(IconType::File);
        return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    }

    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType type = mimeType(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    QMimeType mimeType(const QFileInfo &info) const
    {
        return m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_types;
};

// Every file dialog of the programs: Qt's own dialog (a desktop's native one
// runs inside this process and reads files to show their types) with the
// provider above.
void prepareFileDialog(QFileDialog &dialog)
{
    static NameOnlyIconProvider provider;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&provider);
}

// The file the user confirmed (empty when cancelled); its folder becomes
// where the next dialog for the same kind of file starts.
QString chosenFile(QFileDialog &dialog, const QString &kind)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    rememberFolder(kind, file);
    return file;
}

// A box over the active window that shows its text as written: texts carry
// names from files and the database.
std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons)
{
    auto box = std::make_unique<QMessageBox>(icon, title, QtPrompter::forDisplay(text), buttons, parentWindow());
    box->setTextFormat(Qt::PlainText);
    return box;
}

void showBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    messageBox(icon, title, text, QMessageBox::Ok)->exec();
}

} // namespace

QString QtPrompter::forDisplay(QString text)
{
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return text;
}

void QtPrompter::notice(const QString &text)
{
    showBox(QMessageBox::NoIcon, applicationTitle(), text);
}

void QtPrompter::titledInformation(const QString &title, const QString &text)
{
    showBox(QMessageBox::Information, title, text);
}

void QtPrompter::information(const QString &text)
{
    showBox(QMessageBox::Information, QStringLiteral("Informação"), text);
}

void QtPrompter::error(const QString &text)
{
    showBox(QMessageBox::Critical, QStringLiteral("Erro"), text);
}

bool QtPrompter::confirm(const QString &text)
{
    const auto box = messageBox(QMessageBox::Question, QStringLiteral("Confirmação"), text,
                                QMessageBox::Yes | QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    return box->exec() == QMessageBox::Yes;
}

int QtPrompter::ask(const QString &text, const QStringList &buttons, int escapeButton)
{
    const auto box = messageBox(QMessageBox::Question, QStringLiteral("Confirmação"), text, QMessageBox::NoButton);
    QList<QPushButton *> pressed;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        pressed << box->addButton(buttons[i], i == 0 ? QMessageBox::YesRole : QMessageBox::ActionRole);
    if (!pressed.isEmpty())
        box->setDefaultButton(pressed.first());
    if (escapeButton >= 0 && escapeButton < pressed.size())
        box->setEscapeButton(pressed[escapeButton]);
    box->exec();
    const qsizetype index = pressed.indexOf(box->clickedButton());
    return index < 0 ? escapeButton : int(index);
}

QString QtPrompter::openFile(const QString &kind, const QStringList &filters, const QString &defaultSuffix)
{
    QFileDialog dialog(parentWindow(), QString(), startFolder(kind));
    prepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    dialog.setDefaultSuffix(defaultSuffix);
    return chosenFile(dialog, kind);
}

QString QtPrompter::saveFile(const QString &kind, const QString &suggestedName, const QStringList &filters,
                             const QString &defaultSuffix)
{
    QFileDialog dialog(parentWindow(), QString(), QDir(startFolder(kind)).filePath(suggestedName));
    prepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultSuffix);
    return chosenFile(dialog, kind);
}

void QtPrompter::preview(const PreviewRequest &request)
{
    PrintPreviewDialog::run(request, parentWindow());
}

} // namespace vellacor
