#pragma once
// The one base of the programs' own failures: each carries the message shown
// to the user, so an entry point catches them all with one handler.

#include <QString>
#include <stdexcept>

namespace vellacor {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vellacor
