/*
 * Converts user-tool rows to and from their stored settings form and builds the menu and error
 * texts. Storing strips control characters from both parts, so parsing, which splits at the first
 * separator, gives the same two parts back.
 */
#include "tools/engine/usertools.h"

namespace tools {

QString userToolKey(int n)
{
    return QStringLiteral("UserTool") + QString::number(n);
}

bool isUserTool(const QString &stored)
{
    // storeUserTool of an empty row gives the lone separator, which is one character, so it counts
    // as no tool.
    return stored.size() >= 2;
}

UserTool parseUserTool(const QString &stored)
{
    const qsizetype sep = stored.indexOf(UserToolSeparator);
    if (sep < 0)
        return {QString(), stored};
    return {stored.left(sep), stored.mid(sep + 1)};
}

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

QString storeUserTool(const QString &description, const QString &command)
{
    return withoutControls(description) + UserToolSeparator + withoutControls(command);
}

QString userToolCaption(int n, const QString &description)
{
    return QLatin1Char('&') + QString::number(n) + QLatin1Char(' ') + description;
}

bool isIncompleteRow(const QString &description, const QString &command)
{
    return description.isEmpty() != command.isEmpty();
}

QString userToolFailedText(const QString &command)
{
    return QStringLiteral("Unable to execute command ") + command;
}

} // namespace tools
