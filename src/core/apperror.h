#pragma once
// An error that escapes a command: the application's exception filter shows its text.
#include <QString>
#include <stdexcept>

namespace core {

class AppError : public std::runtime_error
{
public:
    // rules: text, not a path (the message)
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace core
