#pragma once
// Texts and behaviour the record pages share.

#include <QChar>
#include <QString>

class QLineEdit;
class QPushButton;

namespace vellacor {

// "Não foi possível salvar <what>!", a line break, "Erro:" and the error's own
// message directly behind the colon. The record pages break the line with a
// carriage return; the student page with a line feed.
QString saveFailedMessage(const QString &what, const QString &error, QChar lineBreak = QLatin1Char('\r'));

// Keeps a search box in capitals, whichever way the text arrives (typed,
// pasted or set), with the cursor where it was.
void keepInCapitals(QLineEdit *box);

// A page's search box: while it has the focus the search button shows as the
// default one, and Enter in it presses the button (a page is no dialog, so
// the box forwards Enter itself).
void searchOnEnter(QLineEdit *box, QPushButton *search);

} // namespace vellacor
