#pragma once
// The user tools' stored form: setting "UserTool"n holds the description, one backspace
// character and the command. Fewer than two characters (nothing, or the lone backspace of an
// empty row) is no tool; a string without a backspace is an empty description and a command.
#include <QString>

namespace core {
class SettingsStore;
}

namespace tools {

inline constexpr int UserToolCount = 9;
inline constexpr QChar UserToolSeparator = QChar(8);

struct UserTool
{
    QString description;
    QString command;
};

// "UserTool" + n.
QString userToolKey(int n);
// Whether a stored string is a tool (two characters or more).
bool isUserTool(const QString &stored);
// The parts of a stored string, split at its first backspace.
UserTool parseUserTool(const QString &stored);
// The stored form of a row; control characters (the separator among them) are taken out of both
// parts, so that the form stays readable and splits back into the same two parts.
QString storeUserTool(const QString &description, const QString &command);
// The menu text: "&", the number, a space and the description.
QString userToolCaption(int n, const QString &description);
// A row with a description but no command, or a command but no description.
bool isIncompleteRow(const QString &description, const QString &command);
// Control characters taken out.
QString withoutControls(const QString &text);

// "Unable to execute command " + command.
QString userToolFailedText(const QString &command);

} // namespace tools
