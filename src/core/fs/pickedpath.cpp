/*
 * Rebuilds a dialog's path as bytes from the root. Parts without U+FFFD are taken as they stand;
 * each part with U+FFFD is looked up by listing its folder and comparing every name as Qt decodes
 * it. The exact path, or a message for the user, goes into the returned PickedPath.
 */
#include "core/fs/pickedpath.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/text/errnotext.h"

#include <QList>

#include <cerrno>
#include <dirent.h>

namespace core {

namespace {

// How Qt's file classes read a name: on Linux Qt decodes file names as UTF-8 and puts U+FFFD
// for every invalid byte.
QString readByQt(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

// The names in `folder` that Qt reads as `shown`.
bool namesReadAs(const QByteArray &folder, const QString &shown, QList<QByteArray> *out, int *error)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        *error = errno;
        return false;
    }
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        // The dot entries are skipped, and names are compared only after the lossy decoding.
        if (name != "." && name != ".." && readByQt(name) == shown)
            out->append(name);
    }
    ::closedir(dir);
    return true;
}

} // namespace

PickedPath resolvePickedPath(const QString &picked, bool mayBeNew)
{
    PickedPath r;
    // A path with no U+FFFD, or a relative one, is returned unchanged with recovered false.
    if (!picked.contains(QChar::ReplacementCharacter) || !picked.startsWith(QLatin1Char('/'))) {
        r.path = picked;
        return r;
    }
    // Empty parts are dropped, so doubled slashes collapse.
    const QStringList parts = picked.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QByteArray at("/");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // The part's own bytes, used when it has no U+FFFD or is the new name; any U+FFFD in it
        // encodes as that character's UTF-8.
        const QByteArray literal = encodePath(part);
        if (!part.contains(QChar::ReplacementCharacter)) {
            at = joinPath(at, literal);
            continue;
        }
        QList<QByteArray> matches;
        int error = 0;
        if (!namesReadAs(at, part, &matches, &error)) {
            r.problem = QStringLiteral("The folder “%1” cannot be read: %2.")
                            .arg(displayName(decodePath(at)), errnoText(error));
            return r;
        }
        // Names that differ only in their invalid bytes all read as the same text, so picking one
        // would be a guess.
        if (matches.size() > 1) {
            r.problem =
                QStringLiteral("More than one item in “%1” reads “%2”: their names are not valid text "
                               "and cannot be told apart here. Rename one of them and try again.")
                    .arg(displayName(decodePath(at)), part);
            return r;
        }
        if (matches.isEmpty()) {
            // Only the last part may be missing, and only with mayBeNew; it keeps the typed text
            // as its bytes.
            if (i + 1 == parts.size() && mayBeNew) {
                at = joinPath(at, literal);
                continue;
            }
            r.problem =
                QStringLiteral("“%1” is not in “%2” any more.").arg(part, displayName(decodePath(at)));
            return r;
        }
        // Turns true when a matched name differs from the literal encoding; a real name that
        // contains U+FFFD matches itself and leaves it false.
        r.recovered = r.recovered || matches.first() != literal;
        at = joinPath(at, matches.first());
    }
    r.path = decodePath(at);
    return r;
}

} // namespace core
