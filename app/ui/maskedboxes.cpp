/*
 * Puts the cursor at the first place of a masked box that is still empty, when a mouse button is
 * released or a key that carries text is pressed. An event filter owned by the box does this, so
 * it lasts as long as the box.
 */
#include "maskedboxes.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace vellacor {

namespace {

// Nothing typed yet: the text holds only the mask's separators.
bool holdsNoTypedCharacter(const QLineEdit *box)
{
    // With a mask like 000.000.000-00 an untouched box gives "..-", as text() leaves out the blank
    // places.
    const QString text = box->text();
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

class FirstPlaceCursor : public QObject {
public:
    explicit FirstPlaceCursor(QLineEdit *box) : QObject(box), m_box(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && startsTyping(event) && holdsNoTypedCharacter(m_box))
            m_box->setCursorPosition(0);
        // The event still goes on to the box, so a typed character lands at the new position.
        return false;
    }

private:
    static bool startsTyping(QEvent *event)
    {
        if (event->type() == QEvent::MouseButtonRelease)
            return true;
        return event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->text().isEmpty();
    }

    QLineEdit *m_box;
};

} // namespace

void typeFromFirstPlace(QLineEdit *box)
{
    new FirstPlaceCursor(box);
}

void typeMaskedBoxesFromFirstPlace(QWidget *window)
{
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        if (!box->inputMask().isEmpty())
            typeFromFirstPlace(box);
}

} // namespace vellacor
