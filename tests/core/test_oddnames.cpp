// File names that are bytes, not text: every engine that takes a path must reach the file of
// exactly those bytes. The invalid UTF-8 name stands beside its U+FFFD twin (what a lossy
// decoding turns it into), which must never be touched in its place.
#include "byteargs.h"
#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/text/utility.h"
#include "crypto/engine/blowfish.h"
#include "crypto/engine/filecrypt.h"
#include "deeptree.h"
#include "desktop/engine/desktopentries.h"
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
