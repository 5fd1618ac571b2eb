/*
 * Builds the text of a failed save and wires line edits through signals and an event filter, so
 * that the page calls each function once per box and Qt does the rest.
 */
#include "pagemessages.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace vellacor {

QString saveFailedMessage(const QString &what, const QString &error, QChar lineBreak)
{
    return QStringLiteral("Não foi possível salvar ") + what + QLatin1Char('!') + lineBreak + QStringLiteral("Erro:")
         + error;
}

void keepInCapitals(QLineEdit *box)
{
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = box->cursorPosition();
            // setText emits textChanged again; that nested call finds the text already in capitals
            // and stops there. It also moves the cursor to the end, hence the position saved
            // before.
            box->setText(upper);
            box->setCursorPosition(cursor);
        }
    });
}

namespace {

// Makes the search button the default one while the box has the focus.
class DefaultWhileFocused : public QObject {
public:
    DefaultWhileFocused(QLineEdit *box, QPushButton *search) : QObject(box), m_search(search) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_search->setDefault(true);
        else if (event->type() == QEvent::FocusOut)
            m_search->setDefault(false);
        // The base class returns false, so the box still handles its own focus events.
        return QObject::eventFilter(watched, event);
    }

private:
    QPushButton *m_search;
};

} // namespace

void searchOnEnter(QLineEdit *box, QPushButton *search)
{
    box->installEventFilter(new DefaultWhileFocused(box, search));
    QObject::connect(box, &QLineEdit::returnPressed, search, &QPushButton::click);
}

} // namespace vellacor
