#include "pagemessages.h"

#include <QLineEdit>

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
            box->setText(upper);
            box->setCursorPosition(cursor);
        }
    });
}

} // namespace vellacor
