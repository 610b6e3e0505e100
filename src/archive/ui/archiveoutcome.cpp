#include "archive/ui/archiveoutcome.h"

namespace archive {

QString outcomeText(const QString &verb, qint64 failures, const QStringList &messages)
{
    // A box is no list: a few reasons, then how many more.
    constexpr qsizetype shown = 5;
    QString text =
        failures == 1
            ? QStringLiteral("%1 ended, but 1 item was not done:").arg(verb)
            : QStringLiteral("%1 ended, but %2 items were not done:").arg(verb, QString::number(failures));
    text += QLatin1Char('\n');
    for (const QString &m : messages.mid(0, shown))
        text += QLatin1Char('\n') + m;
    if (messages.size() > shown)
        text += QStringLiteral("\n(and %1 more)").arg(messages.size() - shown);
    return text;
}

} // namespace archive
