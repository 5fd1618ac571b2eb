#pragma once
// Binds data-aware widgets (line edits, combo boxes, memos) to the current row
// of a dataset. With auto-edit, typing into an enabled widget puts the row
// into editing (an empty dataset refuses the typing: no row is started);
// without it the widget changes the row only while the dataset is already
// being edited or inserted.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "dataset.h"

class QWidget;

namespace vellacor {

class DataBinder : public QObject {
    Q_OBJECT
public:
    DataBinder(Dataset *dataset, bool autoEdit, QObject *parent = nullptr);

    // Supported: QLineEdit, QComboBox (editable or not), QPlainTextEdit, QTextEdit.
    // Text boxes get the column's width as their maximum length.
    void bind(QWidget *widget, const QString &field);
    // Reads a box's text into the value to store; throws DbError, whose
    // message is shown, when the text is refused.
    using Reader = std::function<QVariant(const QString &text)>;
    // A box whose text `reader` reads, when the box is left (or on Enter, or
    // at commitPending), in place of the field's own reading.
    void bind(QWidget *widget, const QString &field, Reader reader);

    Dataset *dataset() const { return m_dataset; }
    // Writes every widget's pending text into the row (dates and numbers are
    // otherwise written when their box loses the focus); throws DbError.
    void commitPending();

private:
    struct Link {
        QPointer<QWidget> widget;
        QString field;
        bool deferred = false;  // dates, numbers and read boxes are read when the box is left
        bool dirty = false;
        Reader reader;
    };

    void refreshAll();
    void refresh(Link &link);
    void userEdited(int linkIndex, const QString &text);
    bool commit(Link &link);  // false when the text was refused (message shown)
    void write(Link &link);   // the box's text into the row; throws DbError
    bool eventFilter(QObject *watched, QEvent *event) override;
    static QString widgetText(QWidget *w);
    static void setWidgetText(QWidget *w, const QString &text);

    QPointer<Dataset> m_dataset;
    bool m_autoEdit;
    QList<Link> m_links;
    bool m_writing = false;  // the binder itself is changing a widget or the row
};

} // namespace vellacor
