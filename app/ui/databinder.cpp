/*
 * Carries text both ways between input widgets and the dataset's current row. Dataset signals lead
 * to refresh, which shows the stored text and drops what was pending. Typing leads to userEdited,
 * which puts the row into editing if allowed, then stores the text at once or marks the link
 * dirty. Dirty text is stored by commit, when the box is left, or by commitPending, which a caller
 * runs before relying on the row. While m_writing is set, signals raised by the binder's own
 * changes do not refresh the boxes.
 */
#include "databinder.h"

#include "prompter.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QTimer>

namespace vellacor {

DataBinder::DataBinder(Dataset *dataset, bool autoEdit, QObject *parent)
    : QObject(parent), m_dataset(dataset), m_autoEdit(autoEdit)
{
    connect(dataset, &Dataset::opened, this, &DataBinder::refreshAll);
    connect(dataset, &Dataset::closed, this, &DataBinder::refreshAll);
    connect(dataset, &Dataset::currentRowChanged, this, &DataBinder::refreshAll);
    connect(dataset, &Dataset::stateChanged, this, &DataBinder::refreshAll);
    connect(dataset, &Dataset::valueChanged, this, [this](int fieldIndex) {
        if (m_writing)
            return;
        for (Link &link : m_links)
            if (m_dataset->fieldIndex(link.field) == fieldIndex)
                refresh(link);
    });
}

QString DataBinder::widgetText(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->toPlainText();
    return {};
}

void DataBinder::setWidgetText(QWidget *w, const QString &text)
{
    // Memos and editable combo boxes also signal changes made by code; unblocked, these would come
    // back through userEdited as typing.
    const QSignalBlocker block(w);
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(text);
        e->setCursorPosition(0);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->isEditable()) {
            c->setEditText(text);
        } else {
            int i = c->findText(text);
            // A stored value missing from the list is added so that it can be shown: with SP and
            // RJ listed, MG gives -1, is appended and then selected at index 2. Empty text without
            // an entry stays at -1, no selection.
            if (i < 0 && !text.isEmpty()) {
                c->addItem(text);
                i = c->count() - 1;
            }
            c->setCurrentIndex(i);
        }
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        p->setPlainText(text);
    } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
        t->setPlainText(text);
    }
}

void DataBinder::bind(QWidget *widget, const QString &fieldName)
{
    bind(widget, fieldName, Reader());
}

void DataBinder::bind(QWidget *widget, const QString &fieldName, Reader reader)
{
    // The handlers keep an index, not a reference, because a later append can move the links in
    // memory. Links are only appended, so the index stays right.
    const int index = int(m_links.size());
    m_links.append({widget, fieldName.toUpper(), false, false, std::move(reader)});
    widget->installEventFilter(this);

    if (auto *e = qobject_cast<QLineEdit *>(widget)) {
        connect(e, &QLineEdit::textEdited, this, [this, index](const QString &t) { userEdited(index, t); });
        connect(e, &QLineEdit::returnPressed, this, [this, index] { commit(m_links[index]); });
    } else if (auto *c = qobject_cast<QComboBox *>(widget)) {
        if (c->isEditable())
            connect(c, &QComboBox::editTextChanged, this, [this, index](const QString &t) { userEdited(index, t); });
        connect(c, &QComboBox::textActivated, this, [this, index](const QString &t) { userEdited(index, t); });
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(widget)) {
        connect(p, &QPlainTextEdit::textChanged, this, [this, index, p] { userEdited(index, p->toPlainText()); });
    } else if (auto *t = qobject_cast<QTextEdit *>(widget)) {
        connect(t, &QTextEdit::textChanged, this, [this, index, t] { userEdited(index, t->toPlainText()); });
    }
    refresh(m_links.last());
}

void DataBinder::refreshAll()
{
    if (m_writing)
        return;
    for (Link &link : m_links)
        refresh(link);
}

void DataBinder::refresh(Link &link)
{
    if (!link.widget)
        return;
    const Field *f = m_dataset->field(link.field);
    link.dirty = false;
    if (f) {
        // A half-typed date such as 12/0 cannot be read yet, so only a text field without a reader
        // is stored on each keystroke.
        link.deferred = f->type != FieldType::Text || link.reader;
        if (f->width > 0 && f->type == FieldType::Text) {
            QLineEdit *e = qobject_cast<QLineEdit *>(link.widget.data());
            if (auto *c = qobject_cast<QComboBox *>(link.widget.data()))
                e = c->lineEdit();  // an editable combo box types into its line edit
            if (e)
                e->setMaxLength(f->width);
        }
    }
    setWidgetText(link.widget, m_dataset->isOpen() ? m_dataset->displayText(link.field) : QString());
}

void DataBinder::userEdited(int linkIndex, const QString &text)
{
    if (m_writing)
        return;
    Link &link = m_links[linkIndex];
    if (!m_dataset->isOpen() || !m_dataset->field(link.field)) {
        refresh(link);
        return;
    }
    if (!m_dataset->isEditing()) {
        // Without auto-edit the record is not held for editing; with it, an
        // empty dataset has no row to edit, and typing never starts a new one.
        if (!m_autoEdit || m_dataset->isEmpty()) {
            refresh(link);  // the change is refused
            return;
        }
        try {
            // edit() can change the dataset's state, and a refresh at that moment would overwrite
            // the character just typed.
            QScopedValueRollback guard(m_writing, true);
            m_dataset->edit();
        } catch (const DbError &e) {
            refresh(link);
            prompter().error(e.message());
            return;
        }
    }
    if (link.deferred) {
        link.dirty = true;
        return;
    }
    try {
        // Without the guard, a valueChanged signal would refresh this box, and setWidgetText would
        // send the cursor back to the start after a keystroke.
        QScopedValueRollback guard(m_writing, true);
        m_dataset->setText(link.field, text);
    } catch (const DbError &e) {
        prompter().error(e.message());
    }
}

void DataBinder::write(Link &link)
{
    QScopedValueRollback guard(m_writing, true);
    const QString text = widgetText(link.widget);
    if (link.reader)
        m_dataset->setValue(link.field, link.reader(text));
    else
        m_dataset->setText(link.field, text);
    // Reached only when the row took the text; after a throw the link stays dirty and can be tried
    // again.
    link.dirty = false;
}

bool DataBinder::commit(Link &link)
{
    if (!link.dirty || !link.widget)
        return true;
    try {
        write(link);
    } catch (const DbError &e) {
        prompter().error(e.message());
        return false;
    }
    // The box now shows the dataset's own form of the value instead of the text as typed.
    refresh(link);
    return true;
}

// Stops at the first refused text: links before it are already in the row, those after it keep
// their pending text. No message is shown here, as the DbError goes to the caller.
void DataBinder::commitPending()
{
    for (Link &link : m_links) {
        if (link.dirty && link.widget)
            write(link);  // throws on a text that cannot be read
    }
}

bool DataBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        for (Link &link : m_links) {
            if (link.widget != watched || !link.dirty)
                continue;
            if (!commit(link)) {
                // The box keeps the focus until its text can be read.
                QPointer<QWidget> w = link.widget;
                // Focus is still moving while FocusOut is handled, so it is taken back once the
                // event loop runs again. The timer is dropped if the widget is destroyed first.
                QTimer::singleShot(0, w, [w] { if (w) w->setFocus(); });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellacor
