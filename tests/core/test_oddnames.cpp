// File names that are bytes, not text: every engine that takes a path must reach the file of
// exactly those bytes. The invalid UTF-8 name stands beside its U+FFFD twin (what a lossy
// decoding turns it into), which must never be touched in its place.
#include "byteargs.h"
#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pickedpath.h"
#include "core/text/utility.h"
#include "crypto/engine/blowfish.h"
#include "crypto/engine/filecrypt.h"
#include "deeptree.h"
#include "desktop/engine/desktopentries.h"
#include "explorer/engine/filetypes.h"
#include "explorer/engine/statustext.h"
#include "fileops/engine/findfiles.h"
#include "fileops/engine/treetotals.h"
#include "foldersize/engine/folderscan.h"
#include "tempfixture.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kTwin = "bad\xef\xbf\xbd\xef\xbf\xbd.txt"; // "bad\uFFFD\uFFFD.txt" in UTF-8
const QByteArray kTwinContent = "the twin, never to be touched";

bool writeRaw(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readRaw(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(fd);
    return out;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// quorvane-cli with arguments passed as bytes.
int runCli(const QList<QByteArray> &args, QByteArray *out)
{
    QProcess p;
    startWithByteArgs(p, QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli"), QString(), args);
    p.waitForFinished(60000);
    *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode();
}

} // namespace

class TestOddNames : public QObject
{
    Q_OBJECT
private slots:
    // Existence and type through the bytes: QFileInfo takes such a folder for a missing item.
    void pathInfoReachesTheBytes_data()
    {
        QTest::addColumn<QByteArray>("make"); // "dir", "file", "link to dir", "dangling", "none"
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<bool>("isLink");
        QTest::newRow("folder") << QByteArray("dir") << true << true << false << false;
        QTest::newRow("file") << QByteArray("file") << true << false << true << false;
        QTest::newRow("link to a folder") << QByteArray("link to dir") << true << true << false << true;
        QTest::newRow("dangling link") << QByteArray("dangling") << true << false << false << true;
        QTest::newRow("missing") << QByteArray("none") << false << false << false << false;
    }
    void pathInfoReachesTheBytes()
    {
        QFETCH(QByteArray, make);
        QFETCH(bool, exists);
        QFETCH(bool, isDir);
        QFETCH(bool, isFile);
        QFETCH(bool, isLink);
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        const QByteArray odd = root + "/odd\xff\xfe";
        // The twin is always a plain file, so a check that reads the twin gives it away.
        QVERIFY(writeRaw(root + "/odd" + "\xef\xbf\xbd\xef\xbf\xbd", kTwinContent));
        QVERIFY(::mkdir((root + "/target\xff").constData(), 0755) == 0);
        if (make == "dir")
            QVERIFY(::mkdir(odd.constData(), 0755) == 0);
        else if (make == "file")
            QVERIFY(writeRaw(odd, "x"));
        else if (make == "link to dir")
            QVERIFY(::symlink((root + "/target\xff").constData(), odd.constData()) == 0);
        else if (make == "dangling")
            QVERIFY(::symlink((root + "/gone\xff").constData(), odd.constData()) == 0);
        const core::PathInfo info = core::pathInfo(core::decodePath(odd));
        QCOMPARE(info.exists, exists);
        QCOMPARE(info.isDir, isDir);
        QCOMPARE(info.isFile, isFile);
        QCOMPARE(info.isLink, isLink);
        QCOMPARE(info.error, exists ? 0 : ENOENT);
    }

    // A name that says nothing is typed by its content, also when the name is not UTF-8.
    void contentTypeOfAnOddName()
    {
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        QVERIFY(writeRaw(root + "/plain", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"));
        QVERIFY(writeRaw(root + "/odd\xff", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"));
        explorer::FileTypes &types = explorer::FileTypes::instance();
        const qint16 plain = types.indexForContent(core::decodePath(root + "/plain"));
        QCOMPARE(types.mimeName(plain), QStringLiteral("application/pdf"));
        QCOMPARE(types.mimeName(types.indexForContent(core::decodePath(root + "/odd\xff"))),
                 QStringLiteral("application/pdf"));
    }

    // A path as Qt's dialogs hand it back (U+FFFD for bad bytes) leads to the item picked,
    // never to its twin; when both exist, or the item is gone, it leads nowhere.
    void pickedPathFindsThePickedItem_data()
    {
        QTest::addColumn<bool>("original"); // "box\xff/in\xfe.csv" exists
        QTest::addColumn<bool>("twin");     // "box\uFFFD/in\uFFFD.csv" exists
        QTest::addColumn<bool>("mayBeNew");
        QTest::addColumn<QByteArray>("expected"); // below the root; empty for a problem
        QTest::addColumn<bool>("recovered");
        const QByteArray original = "/box\xff/in\xfe.csv";
        const QByteArray twin = "/box\xef\xbf\xbd/in\xef\xbf\xbd.csv";
        QTest::newRow("original only") << true << false << false << original << true;
        QTest::newRow("twin only") << false << true << false << twin << false;
        QTest::newRow("both: cannot be told") << true << true << false << QByteArray() << false;
        QTest::newRow("both, saving: cannot be told") << true << true << true << QByteArray() << false;
        QTest::newRow("neither") << false << false << false << QByteArray() << false;
        QTest::newRow("neither, saving: no folder") << false << false << true << QByteArray() << false;
    }
    void pickedPathFindsThePickedItem()
    {
        QFETCH(bool, original);
        QFETCH(bool, twin);
        QFETCH(bool, mayBeNew);
        QFETCH(QByteArray, expected);
        QFETCH(bool, recovered);
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        for (const QByteArray &folder : {QByteArray("/box\xff"), QByteArray("/box\xef\xbf\xbd")}) {
            const bool make = folder.endsWith('\xff') ? original : twin;
            if (make) {
                QVERIFY(::mkdir((root + folder).constData(), 0755) == 0);
                QVERIFY(writeRaw(
                    root + folder + (folder.endsWith('\xff') ? "/in\xfe.csv" : "/in\xef\xbf\xbd.csv"), "x"));
            }
        }
        const QString picked = t.root() + QStringLiteral("/box\uFFFD/in\uFFFD.csv");
        const core::PickedPath r = core::resolvePickedPath(picked, mayBeNew);
        if (expected.isEmpty()) {
            QVERIFY(r.path.isEmpty());
            QVERIFY(!r.problem.isEmpty());
        } else {
            QCOMPARE(core::encodePath(r.path), root + expected);
            QVERIFY(r.problem.isEmpty());
        }
        QCOMPARE(r.recovered, recovered);
    }

    // A new name typed in a folder the dialog read lossily is made in the folder picked.
    void pickedPathKeepsANewName()
    {
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        QVERIFY(::mkdir((root + "/box\xff").constData(), 0755) == 0);
        const core::PickedPath r =
            core::resolvePickedPath(t.root() + QStringLiteral("/box\uFFFD/new \uFFFD.csv"), true);
        QCOMPARE(core::encodePath(r.path), root + "/box\xff/new \xef\xbf\xbd.csv");
        QVERIFY(r.recovered);
        // A path without U+FFFD is taken as it is.
        QCOMPARE(core::resolvePickedPath(t.root() + QStringLiteral("/plain"), false).path,
                 t.root() + QStringLiteral("/plain"));
    }

    void engines_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("invalid UTF-8") << QByteArray("bad\xff\xfe.txt");
        QTest::newRow("U+FFFD itself") << kTwin;
        QTest::newRow("newline") << QByteArray("new\nline.txt");
        QTest::newRow("leading dash") << QByteArray("-dash.txt");
        QTest::newRow("backslash") << QByteArray("back\\slash.txt");
        QTest::newRow("very long") << QByteArray(250, 'L') + ".txt";
    }
    void engines()
    {
        QFETCH(QByteArray, name);
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        const bool isTwin = name == kTwin;
        const QByteArray content = "odd content of " + name.toHex();

        // src/<name> and its twin; dir/<name>/ holding one file, for the folder engines.
        const QByteArray src = root + "/src", out = root + "/out", back = root + "/back";
        for (const QByteArray &d : {src, out, back})
            QVERIFY(::mkdir(d.constData(), 0755) == 0);
        QVERIFY(writeRaw(src + '/' + name, content));
        if (!isTwin)
            QVERIFY(writeRaw(src + '/' + kTwin, kTwinContent));
        const QByteArray folder = root + "/dir/" + name;
        QVERIFY(::mkdir((root + "/dir").constData(), 0755) == 0);
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(writeRaw(folder + "/inside", "12345"));
        const QString srcFile = core::decodePath(src + '/' + name);
        QCOMPARE(core::encodePath(srcFile), src + '/' + name);

        // Encrypt and decrypt through the engine.
        const QByteArray key = "odd names";
        crypto::Blowfish cipher;
        crypto::FileCrypt crypt(cipher);
        QCOMPARE(crypt.EncryptOneFile(key, srcFile, core::decodePath(out + '/' + name)).status,
                 crypto::CryptStatus::Done);
        QCOMPARE(
            crypt.DecryptOneFile(key, core::decodePath(out + '/' + name), core::decodePath(back + '/' + name))
                .status,
            crypto::CryptStatus::Done);
        QCOMPARE(readRaw(back + '/' + name), content);
        if (!isTwin) {
            QVERIFY(!exists(out + '/' + kTwin));
            QCOMPARE(readRaw(src + '/' + kTwin), kTwinContent);
        }

        // The same through the command line, into a fresh folder.
        const QByteArray cliOut = root + "/cli";
        QVERIFY(::mkdir(cliOut.constData(), 0755) == 0);
        QVERIFY(writeRaw(root + "/key", key + '\n'));
        QByteArray said;
        QCOMPARE(
            runCli({"encrypt", "--passphrase-file", root + "/key", cliOut, "--", src + '/' + name}, &said),
            0);
        QVERIFY2(said.contains("1 files encrypted"), said.constData());
        QVERIFY(exists(cliOut + '/' + name));
        QCOMPARE(readRaw(cliOut + '/' + name), readRaw(out + '/' + name));
        if (!isTwin) {
            QVERIFY(!exists(cliOut + '/' + kTwin));
            QCOMPARE(readRaw(src + '/' + kTwin), kTwinContent);
        }

        // Opened with a program: it gets the very bytes as its argument.
        desktop::DesktopEntry entry;
        entry.exec = QStringLiteral("/bin/cp %f ") + core::decodePath(root + "/opened");
        QVERIFY(desktop::launch(entry, {srcFile}));
        QTRY_COMPARE(readRaw(root + "/opened"), content);

        // The listing total and the Properties total of the folder holding it.
        const qint64 expected = content.size() + (isTwin ? 0 : kTwinContent.size());
        QCOMPARE(explorer::ListingTotalBytes(core::decodePath(src), QString()), expected);
        std::atomic<bool> never{false};
        const fileops::TreeTotals totals = fileops::CountTree({core::decodePath(root + "/dir")}, never);
        QVERIFY(totals.complete);
        QCOMPARE(totals.files, 1);
        QCOMPARE(totals.folders, 2);
        QCOMPARE(totals.bytes, 5);

        // Disk space of a folder of that name.
        double total = 0, free = 0;
        core::GetDiskSpace(core::decodePath(folder), total, free);
        QVERIFY(total > 0);

        // Folder sizes: the folder is a row of its own, with its file.
        foldersize::FolderScan scan(root + "/dir");
        QVERIFY(scan.run());
        const auto row = std::find_if(scan.rows().begin(), scan.rows().end(),
                                      [&](const foldersize::FolderRow &r) { return r.rawPath == folder; });
        QVERIFY(row != scan.rows().end());
        QCOMPARE(row->files, 1);
        QCOMPARE(row->bytes, quint64(5));

        // Find gives back paths that reach the very bytes.
        fileops::FindFiles find(core::decodePath(src), QStringLiteral("*"));
        QStringList hits;
        find.setBatchHook([&](const QList<fileops::FindHit> &batch) {
            for (const fileops::FindHit &h : batch)
                hits << h.path;
        });
        QVERIFY(find.run());
        QVERIFY(hits.contains(srcFile));
        QCOMPARE(hits.size(), isTwin ? 1 : 2);

        // QTemporaryDir cannot take away names that are not UTF-8.
        for (const char *d : {"/src", "/out", "/back", "/cli", "/dir"})
            QVERIFY(removeTreeAt(root + d));
    }
};

QTEST_GUILESS_MAIN(TestOddNames)
#include "test_oddnames.moc"
