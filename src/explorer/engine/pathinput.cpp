#include "explorer/engine/pathinput.h"

#include "core/fs/folderlister.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"

#include <QDir>
#include <QUrl>
#include <pwd.h>

namespace explorer {

bool processEnv(const QString &name, QString *value)
{
    // rules: text, not a path (a variable name)
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData()))
        return false;
    *value = core::decodePath(qgetenv(key.constData()));
    return true;
}

static bool isNameStart(QChar c)
{
    return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter());
}
static bool isNameChar(QChar c)
{
    return isNameStart(c) || (c.unicode() < 128 && c.isDigit());
}

// Replaces $NAME and ${NAME}; a "$" not followed by a name stays as it is. False when a
// variable is not set: going somewhere else than meant is worse than not going at all.
static bool expandVariables(QString &text, const EnvLookup &env)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c != QLatin1Char('$') || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        qsizetype nameStart = i + 1, nameEnd;
        qsizetype next;
        if (text[i + 1] == QLatin1Char('{')) {
            nameStart = i + 2;
            nameEnd = text.indexOf(QLatin1Char('}'), nameStart);
            if (nameEnd < 0 || nameEnd == nameStart)
                return false;
            next = nameEnd + 1;
        } else {
            if (!isNameStart(text[i + 1])) {
                out += c;
                ++i;
                continue;
            }
            nameEnd = nameStart;
            while (nameEnd < text.size() && isNameChar(text[nameEnd]))
                ++nameEnd;
            next = nameEnd;
        }
        QString value;
        if (!env(text.mid(nameStart, nameEnd - nameStart), &value))
            return false;
        out += value;
        i = next;
    }
    text = out;
    return true;
}

static QString homeOf(const QString &user, const EnvLookup &env)
{
    if (user.isEmpty()) {
        QString home;
        if (env(QStringLiteral("HOME"), &home) && !home.isEmpty())
            return home;
        return QDir::homePath();
    }
    const QByteArray name = core::encodePath(user);
    if (const passwd *pw = ::getpwnam(name.constData()))
        return core::decodePath(QByteArray(pw->pw_dir));
    return {};
}

QString expandTypedPath(const QString &typed, const QString &baseFolder, const EnvLookup &env)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        // An address is taken literally: no "~" or variables.
        const QUrl url(text);
        const QString host = url.host();
        if (!url.isLocalFile() || (!host.isEmpty() && host != QLatin1String("localhost")))
            return {};
        text = url.toLocalFile();
    } else {
        QString prefix;
        if (text.startsWith(QLatin1Char('~'))) {
            qsizetype slash = text.indexOf(QLatin1Char('/'));
            if (slash < 0)
                slash = text.size();
            prefix = homeOf(text.mid(1, slash - 1), env);
            if (prefix.isEmpty())
                return {};
            text = text.mid(slash);
        }
        // Only what was typed is expanded, never the text a value brought in.
        if (!expandVariables(text, env))
            return {};
        text = prefix + text;
    }
    if (text.isEmpty())
        return {};
    if (!text.startsWith(QLatin1Char('/'))) {
        if (baseFolder.isEmpty())
            return {};
        text = baseFolder + QLatin1Char('/') + text;
    }
    return QDir::cleanPath(text);
}

QString resolveTypedFolder(const QString &typed, const QString &baseFolder, const EnvLookup &env)
{
    const QString path = expandTypedPath(typed, baseFolder, env);
    if (path.isEmpty())
        return {};
    if (core::pathInfo(path).isDir)
        return path;
    // Walk down from the root, taking the component as it stands when it exists and else
    // the one sub-folder that differs from it only in case.
    QString at = QStringLiteral("/");
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString exact = at == QLatin1String("/") ? at + part : at + QLatin1Char('/') + part;
        if (core::pathInfo(exact).isDir) {
            at = exact;
            continue;
        }
        QString found;
        for (const QString &sub : core::listSubfolders(at)) {
            if (sub.compare(part, Qt::CaseInsensitive) != 0)
                continue;
            if (!found.isEmpty())
                return {}; // ambiguous
            found = sub;
        }
        if (found.isEmpty())
            return {};
        at = at == QLatin1String("/") ? at + found : at + QLatin1Char('/') + found;
    }
    return at;
}

} // namespace explorer
