#include "core/text/extension.h"

namespace core {

QString upperExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash)
        return {};
    QString e = path.mid(dot);
    // Only a-z: other letters keep their case, as the stored extension lists expect.
    for (QChar &c : e)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return e;
}

bool isPictureExtension(const QString &upperExt)
{
    return !upperExt.isEmpty() &&
           QString::fromLatin1(PictureExtensions).contains(upperExt + QLatin1Char('/'));
}

} // namespace core
