#pragma once

#include <QString>
#include <stdexcept>

namespace vellacor {

// A failure of the database or of the data layer, carrying the message shown
// to the user (the driver's own text where there is one).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vellacor
