// The folder walker: trees deeper than PATH_MAX, links, unreadable folders, limits and stops.
#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "deeptree.h"
#include "tempfixture.h"

#include <QtTest>

#include <climits>
#include <unistd.h>

using core::FolderWalker;
using core::WalkEntry;

// Each slot builds its own TempTree, so every tree, and every mode changed on it, lasts only for
// that slot.
class TestFolderWalker : public QObject
{
    Q_OBJECT
private slots:
    void deepTreeWalkedCompletely()
    {
        TempTree t;
        // The deep tree is made from the raw bytes of the temporary root, and its own root is
        // later handed to the walker as bytes.
        DeepTree deep(core::encodePath(t.root()));
        qint64 expectedFiles = 0;
        quint64 expectedBytes = 0;
        deep.findFigures(&expectedFiles, &expectedBytes);
        // The count must be one file per level plus one more per ten levels; for 100 levels that
        // is 110 files.
        QCOMPARE(expectedFiles, qint64(deep.levels + deep.levels / 10));

        qint64 files = 0;
        quint64 bytes = 0;
        int maxDepth = 0;
        qsizetype longest = 0;
        FolderWalker walker(deep.root);
        walker.setVisitor([&](const WalkEntry &e) {
            if (e.isFile()) {
                ++files;
                // Only files add to the byte total, so folder sizes never reach the comparison
                // with findFigures.
                bytes += quint64(e.st->st_size);
            }
            // Depth is taken from every entry, folders included, so the bottom folder sets the
            // maximum.
            maxDepth = std::max(maxDepth, e.depth);
            // The raw path is measured in bytes; the check at the end shows the tree is longer
            // than any single full path may be.
            longest = std::max(longest, e.rawPath().size());
            return FolderWalker::Continue;
        });
        // run() gives true only for a walk that was neither stopped nor cancelled, as the later
        // cases show.
        QVERIFY(walker.run());
        QCOMPARE(files, expectedFiles);
        QCOMPARE(bytes, expectedBytes);
        QCOMPARE(maxDepth, deep.levels); // the bottom folder is the last level
        QVERIFY(longest > PATH_MAX);
        // A freshly made tree has no folder that could not be opened.
        QCOMPARE(walker.unreadable(), 0);
        // The leave hook comes after everything below: the tree can be taken down by it.
        QVERIFY(removeTreeAt(deep.root));
        // access() failing proves the root itself went with everything below it.
        QVERIFY(::access(deep.root.constData(), F_OK) != 0);
    }

    void linksUnreadableAndLimits()
    {
        TempTree t;
        t.file(QStringLiteral("real/a"), 5);
        t.file(QStringLiteral("real/sub/b"), 7);
        t.file(QStringLiteral("elsewhere/c"), 100);
        // "link" is the start folder seen through a symbolic link to "real".
        QFile::link(t.path(QStringLiteral("real")), t.path(QStringLiteral("link")));
        // "to-elsewhere" sits inside the walk; if it were followed, "c" would appear in the names
        // seen.
        QFile::link(t.path(QStringLiteral("elsewhere")), t.path(QStringLiteral("real/to-elsewhere")));
        t.file(QStringLiteral("real/locked/hidden"), 9);
        // Mode 0 makes "locked" impossible to list, except for root, which ignores permissions.
        TempTree::chmod(t.path(QStringLiteral("real/locked")), 0);
        const bool root = ::geteuid() == 0;

        // The start folder is followed when it is a link; the link below it is not.
        QStringList seen;
        QList<QByteArray> unreadable;
        QList<int> errors;
        FolderWalker walker(t.path(QStringLiteral("link")));
        walker.setVisitor([&](const WalkEntry &e) {
            // The start path plus its slash is cut away, so names are relative to the start and
            // the start itself would show as an empty name.
            seen << e.path().mid(t.path(QStringLiteral("link")).size() + 1);
            return FolderWalker::Continue;
        });
        walker.setErrorHook([&](const FolderWalker::WalkError &e) {
            unreadable << e.path;
            errors << e.error;
            // SkipFolder lets the walk go on past the folder that failed, so run() still succeeds.
            return FolderWalker::SkipFolder;
        });
        QVERIFY(walker.run());
        seen.sort();
        QStringList expected{"a", "locked", "sub", "sub/b", "to-elsewhere"};
        if (root)
            expected.insert(2, "locked/hidden");
        QCOMPARE(seen, expected);
        // startStat describes what the link leads to, a folder, not the link itself.
        QVERIFY(S_ISDIR(walker.startStat().st_mode));
        if (!root) {
            // The error path is built from the start path as given, through "link", not through
            // "real".
            QCOMPARE(unreadable, QList<QByteArray>{core::encodePath(t.path(QStringLiteral("link/locked")))});
            QCOMPARE(walker.unreadable(), 1);
            QCOMPARE(errors, QList<int>{EACCES});
        }

        // One level only; a visitor that stops ends the walk.
        FolderWalker flat(t.path(QStringLiteral("real")));
        int entries = 0;
        // With depth 1 only a, locked, sub and to-elsewhere are visited, so the visitor never
        // reaches its Stop branch.
        flat.setMaxDepth(1);
        flat.setVisitor([&](const WalkEntry &e) {
            ++entries;
            return e.depth == 1 ? FolderWalker::Continue : FolderWalker::Stop;
        });
        QVERIFY(flat.run());
        QCOMPARE(entries, 4);
        FolderWalker stopped(t.path(QStringLiteral("real")));
        stopped.setVisitor([](const WalkEntry &) { return FolderWalker::Stop; });
        // A visitor that returns Stop makes run() give false.
        QVERIFY(!stopped.run());
        // The flag is already set before run(), so the walk ends at once and reports failure.
        std::atomic<bool> cancel{true};
        FolderWalker cancelled(t.path(QStringLiteral("real")));
        cancelled.setCancelFlag(&cancel);
        QVERIFY(!cancelled.run());

        // A start folder that is not there.
        FolderWalker missing(t.path(QStringLiteral("missing")));
        QVERIFY(!missing.run());
        // startError keeps the errno from the failed attempt to reach the start folder.
        QCOMPARE(missing.startError(), ENOENT);
        // The mode is put back so the fixture can remove "locked/hidden".
        TempTree::chmod(t.path(QStringLiteral("real/locked")), 0755);
    }

    // A folder that can be read but not searched (0644) lists its names, yet none of its
    // entries can be examined: each must reach the error hook, never vanish in silence.
    void unsearchableFolderReported()
    {
        if (::geteuid() == 0)
            QSKIP("root searches every folder");
        TempTree t;
        t.file(QStringLiteral("top/a"), 3);
        t.file(QStringLiteral("top/noexec/f1"), 4);
        t.file(QStringLiteral("top/noexec/f2"), 5);
        t.dir(QStringLiteral("top/noexec/sub"));
        // 0644 gives read without search: the names in noexec can be listed but not examined.
        TempTree::chmod(t.path(QStringLiteral("top/noexec")), 0644);

        // The second pass answers the first error with Retry, which fails again and costs exactly
        // one extra call.
        for (const bool retryOnce : {false, true}) {
            QStringList seen, reported;
            int calls = 0;
            FolderWalker walker(t.path(QStringLiteral("top")));
            walker.setVisitor([&](const WalkEntry &e) {
                seen << e.fileName();
                return FolderWalker::Continue;
            });
            walker.setErrorHook([&](const FolderWalker::WalkError &e) {
                ++calls;
                if (retryOnce && calls == 1)
                    return FolderWalker::Retry; // still refused: asked again
                // Only entry errors carry an entryName; an error for a whole folder would be
                // counted but not named.
                if (e.isEntry()) {
                    reported << QString::fromUtf8(e.entryName);
                    // QCOMPARE and QVERIFY end in a plain return, which a hook that must return an
                    // action cannot hold, so they run inside a void lambda.
                    [&] {
                        QCOMPARE(e.error, EACCES);
                        // Entries of top are at depth 1, so entries of noexec are at depth 2.
                        QCOMPARE(e.depth, 2);
                        QVERIFY(e.path.endsWith("/noexec/" + QByteArray(e.entryName)));
                    }();
                }
                return FolderWalker::SkipFolder;
            });
            QVERIFY(walker.run());
            seen.sort();
            reported.sort();
            // noexec itself is seen, because top can be searched; none of its own entries are.
            QCOMPARE(seen, (QStringList{"a", "noexec"}));
            QCOMPARE(reported, (QStringList{"f1", "f2", "sub"}));
            QCOMPARE(calls, retryOnce ? 4 : 3);
            // unreachable counts every call to the error hook, the retried one included;
            // unreadable stays 0 because noexec could be opened.
            QCOMPARE(walker.unreachable(), qint64(calls));
            QCOMPARE(walker.unreadable(), 0);
            QVERIFY(walker.incomplete());
        }
        // Search permission is restored so the fixture can remove the tree.
        TempTree::chmod(t.path(QStringLiteral("top/noexec")), 0755);
    }
};

QTEST_APPLESS_MAIN(TestFolderWalker)
#include "test_folderwalker.moc"
