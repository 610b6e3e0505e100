// The ZIP engine against archives made by other tools: listing, testing, extracting, and the
// hostile archives that must never write outside the destination.
#include "archive/engine/deflatepool.h"
#include "archive/engine/unzipjob.h"
#include "archive/engine/ziparchive.h"
#include "archive/engine/zipjob.h"
#include "archive/engine/zipnames.h"

#include "filesizelimit.h"
#include "tempfixture.h"
#include "zipfixture.h"

#include <QRandomGenerator>
#include <QTest>
#include <thread>

using namespace zipfixture;

namespace {

// A minimal writer in Python: every entry exactly as given (name bytes, host, Unix mode), the
// archive's bytes under our control as no library would write hostile names.
const char *kWriteEntries = R"(
import zlib
out = sys.argv[1]
spec = eval(sys.argv[2])
local = b''
central = b''
dos_time = (12 << 11) | (30 << 5)
dos_date = ((2021 - 1980) << 9) | (6 << 5) | 1
for name, data, host, mode in spec:
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    comp = c.compress(data) + c.flush()
    crc = zlib.crc32(data)
    off = len(local)
    local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, dos_time, dos_date, crc, len(comp), len(data), len(name), 0) + name + comp
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, (host << 8) | 20, 20, 0, 8, dos_time, dos_date, crc, len(comp), len(data), len(name), 0, 0, 0, 0, mode << 16, off) + name
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(spec), len(spec), len(central), len(local), 0)
open(out, 'wb').write(local + central + end)
)";

// An archive of (name, data, host, mode) entries, names given as their exact bytes.
QString makeArchive(const TempTree &t, const QString &file,
                    const QList<std::tuple<QByteArray, QByteArray, int, int>> &entries)
{
    // Each entry becomes a Python tuple literal inside one list literal, which the script
    // evaluates as its spec; the writer then stores each name and data byte exactly as given.
    QStringList items;
    for (const auto &[name, data, host, mode] : entries) {
        QString n, d;
        // Every byte is written as a \xNN escape, so quotes, backslashes and bytes that are not
        // valid UTF-8 pass through unchanged; the name a'b becomes b'\x61\x27\x62'.
        for (char c : name)
            n += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        for (char c : data)
            d += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        // host and mode are written as decimal Python integers; the script puts host in the high
        // byte of the version-made-by field and mode in the high 16 bits of the external
        // attributes.
        items << QStringLiteral("(b'%1', b'%2', %3, %4)").arg(n, d).arg(host).arg(mode);
    }
    const QString path = t.path(file);
    // A nonzero exit from the script gives an empty QString, which several callers check with
    // QVERIFY before using the path.
    if (python(QString::fromLatin1(kWriteEntries),
               {path, QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']')}) != 0)
        return {};
    return path;
}

// What one extraction run leaves behind, collected after run() returns, so tests can assert on the
// outcome rather than on the job object.
struct Result
{
    core::Job::State state;
    QStringList messages;
    // Read from the job after it ends; the integrity test below expects it to equal the number of
    // entries that passed.
    qint64 processed;
    // Counts every password question, including ones answered by cancelling, so tests can tell a
    // retry from a single question.
    int passwordAsks = 0;
};

// Runs an UnzipJob to the end on the calling thread and answers its questions from the arguments:
// passwords are handed out in order, one per question, and the job is cancelled once they run out;
// each conflict goes to onConflict, or cancels the job when none is given.
Result extract(const QString &archive, const QString &dest, archive::ExtrOptions options = {},
               std::optional<QList<qint64>> indices = std::nullopt, QByteArrayList passwords = {},
               std::function<fileops::FileAnswer(const fileops::FileQuestion &)> onConflict = {})
{
    archive::UnzipJob job(archive, dest, options, indices);
    Result r{};
    // The listeners capture r, passwords and job by reference; passwords is this call's own copy,
    // so takeFirst only consumes the caller's list as seen inside this run.
    job.passwordQuestion().setListener([&](const archive::PasswordQuestion &) {
        ++r.passwordAsks;
        if (passwords.isEmpty())
            job.cancel();
        else
            job.answerPassword(passwords.takeFirst());
    });
    // With no callback, any conflict cancels the job, so a test that expects no conflict fails
    // loudly instead of overwriting.
    job.conflictQuestion().setListener([&](const fileops::FileQuestion &q) {
        if (onConflict)
            job.conflictQuestion().answer(onConflict(q));
        else
            job.cancel();
    });
    job.run();
    r.state = job.state();
    r.messages = job.messages();
    // The error text of a failed job is appended last, so tests that check messages.last() see why
    // the job failed.
    if (job.state() == core::Job::Failed)
        r.messages << job.errorText();
    r.processed = job.processed();
    return r;
}

} // namespace

// Each slot that has a _data companion runs once per row of that table, with a fresh TempTree, so
// rows cannot see each other's files.
class TestZipEngine : public QObject
{
    Q_OBJECT
private slots:
    void ratio_data();
    void ratio();
    void storedNames_data();
    void storedNames();
    void listingOfPeerArchive();
    void unreadableListsNothing_data();
    void unreadableListsNothing();
    void extractsAsUnzipDoes_data();
    void extractsAsUnzipDoes();
    void hostileEntriesAreRefused_data();
    void hostileEntriesAreRefused();
    void existingLinkIsNeverFollowed();
    void corruptEntryStopsExtractAll_data();
    void corruptEntryStopsExtractAll();
    void damagedDataIsCaught_data();
    void damagedDataIsCaught();
    void passwordIsAskedAgainWhenWrong_data();
    void passwordIsAskedAgainWhenWrong();
    void passwordWrongOnlyInTheData_data();
    void passwordWrongOnlyInTheData();
    void cancelledPasswordLeavesNothing();
    void conflicts_data();
    void conflicts();
    void modeAndTimeRestored();
    void fullDiskStopsAndCleansUp();
    void selectedEntriesByIndexOnly();
    void createdArchivePassesPeers_data();
    void createdArchivePassesPeers();
    void archiveNeverContainsItself();
    void nonZipTargetIsLeftAlone();
    void duplicateStoredNamesRefused();
    void freshenAndUpdate_data();
    void freshenAndUpdate();
    void cancelledCreateKeepsOldArchive();
    void cancelWhileWritingKeepsOldArchive();
    void folderOutsideSourceKeepsItsStructure();
    void entryDataRoundTrips_data();
    void entryDataRoundTrips();
    void replacedEntriesKeepTheirData();
    void deflatePoolTakesMoreWhenTheWriterWaits();
    void deflatePoolStoresOnlyWhatCannotShrink_data();
    void deflatePoolStoresOnlyWhatCannotShrink();
    void splitSetIsReadByPeersAndUs();
};

// Worked cases: 1000 to 400 saves 600 of 1000, giving 60; 8 to 1 saves 87.5% and rounds half to
// even, giving 88; 8 to 3 saves 62.5%, giving 62; 100 to 112 grew, giving -12; an original size of
// 0 gives 0 rather than a division by zero; 6e9 to 3e9 checks arithmetic beyond 32 bits.
void TestZipEngine::ratio_data()
{
    QTest::addColumn<qint64>("orig");
    QTest::addColumn<qint64>("comp");
    QTest::addColumn<QString>("text");
    QTest::newRow("1000 to 400") << qint64(1000) << qint64(400) << "60% ";
    QTest::newRow("8 to 1, half up to even") << qint64(8) << qint64(1) << "88% ";
    QTest::newRow("8 to 3, half down to even") << qint64(8) << qint64(3) << "62% ";
    QTest::newRow("grew") << qint64(100) << qint64(112) << "-12% ";
    QTest::newRow("empty") << qint64(0) << qint64(2) << "0% ";
    QTest::newRow("past 32 bits") << qint64(6000000000) << qint64(3000000000) << "50% ";
}

void TestZipEngine::ratio()
{
    QFETCH(qint64, orig);
    QFETCH(qint64, comp);
    QFETCH(QString, text);
    QCOMPARE(archive::ratioText(orig, comp), text);
}

// host follows the ZIP version-made-by numbers: 3 is Unix, 0 is MS-DOS and 10 is NTFS. Backslashes
// split folders only for the non-Unix hosts, and unflagged names from DOS use the DOS code page.
void TestZipEngine::storedNames_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<int>("host");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("utf-8 flagged") << QByteArray("d\xc3\xa9j\xc3\xa0/\xc3\xbc.txt") << true << 3
                                   << QString::fromUtf8("ü.txt") << QString::fromUtf8("déjà/");
    QTest::newRow("cp437 from dos") << QByteArray("\x81"
                                                  "ber\\\x94.txt")
                                    << false << 0 << QString::fromUtf8("ö.txt") << QString::fromUtf8("über/");
    QTest::newRow("ntfs backslashes") << QByteArray("a\\b\\c.txt") << false << 10 << "c.txt"
                                      << "a/b/";
    QTest::newRow("unix keeps backslash and colon") << QByteArray("x/a:b\\c") << false << 3 << "a:b\\c"
                                                    << "x/";
    // A Unix name that is not valid UTF-8 must decode exactly as core::decodePath decodes the same
    // bytes from disk, so stored names and file names compare equal.
    QTest::newRow("unix bytes kept") << QByteArray("\xff.bin") << false << 3
                                     << core::decodePath(QByteArray("\xff.bin")) << "";
}

void TestZipEngine::storedNames()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, utf8);
    QFETCH(int, host);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    // namePart is the text after the last slash and folderPart keeps its trailing slash, so
    // "déjà/ü.txt" splits into "ü.txt" and "déjà/".
    const QString stored = archive::decodeStoredName(raw, utf8, host);
    QCOMPARE(archive::namePart(stored), name);
    QCOMPARE(archive::folderPart(stored), folder);
}

void TestZipEngine::listingOfPeerArchive()
{
    // Info-ZIP's own listing is the reference for sizes and order.
    TempTree t;
    // The sizes are chosen to be told apart: readme.txt is 1000 bytes of one letter and compresses
    // well, b.bin is 3 bytes, and empty is 0 bytes.
    t.file(QStringLiteral("src/docs/readme.txt"), 0, QByteArray(1000, 'a'));
    t.file(QStringLiteral("src/b.bin"), 0, QByteArray("\x01\x02\x03"));
    t.file(QStringLiteral("src/empty"), 0, {});
    const QString zip = t.path(QStringLiteral("peer.zip"));
    // Zipping "." from inside src gives relative stored names such as "docs/readme.txt", which are
    // split into the Path and File Name columns.
    QCOMPARE(run(QStringLiteral("zip"),
                 {QStringLiteral("-q"), QStringLiteral("-r"), zip, QStringLiteral(".")},
                 t.path(QStringLiteral("src"))),
             0);
    QByteArray info;
    QCOMPARE(run(QStringLiteral("zipinfo"), {QStringLiteral("-l"), zip}, {}, &info), 0);

    const auto listing = archive::readZipListing(zip);
    QVERIFY(listing);
    const auto table = archive::zipListingTable(*listing);
    QCOMPARE(table.headers, (QStringList{"File Name", "Date", "Orig. Size", "Comp. Size", "Ratio", "Path"}));
    QCOMPARE(table.sortColumn, 0);
    // checked must reach 2, so the test fails if either row is missing instead of passing with no
    // assertions run.
    int checked = 0;
    for (const QStringList &row : table.rows) {
        if (row[0] == QLatin1String("readme.txt")) {
            QCOMPARE(row[5], QStringLiteral("docs/"));
            QCOMPARE(row[2], QStringLiteral("1000"));
            // zipinfo -l prints "... 1000 ... <compressed> ... docs/readme.txt".
            QVERIFY(info.contains(" 1000 ") && info.contains(" " + row[3].toLatin1() + " "));
            ++checked;
        } else if (row[0] == QLatin1String("empty")) {
            // With an original size of 0 the ratio is "0% ", the same rule as the "empty" row in
            // ratio_data.
            QCOMPARE(row[4], QStringLiteral("0% "));
            ++checked;
        }
    }
    QCOMPARE(checked, 2);
}

void TestZipEngine::unreadableListsNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("truncateBy");
    QTest::newRow("empty file") << QByteArray() << 0;
    QTest::newRow("text") << QByteArray("not an archive at all, just some words\n") << 0;
    // A 22-byte end record with every count and offset zero: a valid archive that has no entries.
    QTest::newRow("empty archive") << QByteArray("PK\x05\x06" + QByteArray(18, '\0')) << 0;
    // "make" is a marker for a real two-entry archive; cutting 30 bytes removes the 22-byte end
    // record and 8 bytes of the central directory.
    QTest::newRow("truncated directory") << QByteArray("make") << 30;
}

void TestZipEngine::unreadableListsNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(int, truncateBy);
    TempTree t;
    QString path = t.path(QStringLiteral("x.zip"));
    if (content == "make") {
        path = makeArchive(t, QStringLiteral("x.zip"),
                           {{"a.txt", "hello", 3, 0100644}, {"b.txt", "world", 3, 0100644}});
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.resize(f.size() - truncateBy));
    } else {
        t.file(QStringLiteral("x.zip"), 0, content);
        if (content.isEmpty())
            QFile(path).resize(0);
    }
    const auto listing = archive::readZipListing(path);
    // Anything unreadable gives no listing; only the empty archive gives a listing, and that
    // listing is empty.
    QVERIFY(!listing || listing->isEmpty());
    // The extract job reports the same archive as a failure, never as done.
    TempTree dest;
    const Result r = extract(path, dest.root());
    // Both outcomes must leave the destination empty; only the reported state differs between an
    // empty archive and one that cannot be read.
    if (listing)
        QCOMPARE(r.state, core::Job::Finished); // an empty archive: nothing to do
    else
        QCOMPARE(r.state, core::Job::Failed);
    QVERIFY(snapshot(dest.root()).isEmpty());
}

void TestZipEngine::extractsAsUnzipDoes_data()
{
    QTest::addColumn<QString>("maker");
    QTest::newRow("Info-ZIP") << "zip";
    QTest::newRow("Python") << "python";
    // Sizes and CRCs in data descriptors after the data, as a writer that cannot seek leaves them.
    QTest::newRow("Python, streamed") << "python-stream";
    QTest::newRow("7-Zip") << "7z";
}

void TestZipEngine::extractsAsUnzipDoes()
{
    QFETCH(QString, maker);
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    t.file(QStringLiteral("src/top.txt"), 0, QByteArray("top level\n").repeated(50));
    t.file(QStringLiteral("src/sub/deeper/inner.bin"), 0, QByteArray("\x00\x01\xff", 3).repeated(1000));
    t.file(QString::fromUtf8("src/sub/ünïcode ßpace.txt"), 0, "wide");
    t.file(QStringLiteral("src/.hidden"), 0, "dot");
    t.file(QStringLiteral("src/noext"), 0, "");
    t.dir(QStringLiteral("src/emptydir"));
    // An unusual mode, so a maker that keeps Unix modes, and our restoring of them, shows up in
    // the snapshot.
    TempTree::chmod(t.path(QStringLiteral("src/top.txt")), 0751);
    // A relative link inside the tree; the zip and 7z rows are given the options that store it as
    // a link.
    QVERIFY(::symlink("sub/deeper/inner.bin",
                      core::encodePath(t.path(QStringLiteral("src/link"))).constData()) == 0);
    const QString zip = t.path(QStringLiteral("a.zip"));
    int rc = -1;
    if (maker == QLatin1String("zip"))
        rc = run(QStringLiteral("zip"),
                 {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"), zip, QStringLiteral(".")},
                 src);
    else if (maker == QLatin1String("7z"))
        rc = run(
            QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-snl"), zip, QStringLiteral(".")},
            src);
    else if (maker == QLatin1String("python-stream"))
        rc = python(QStringLiteral("class Stream:\n"
                                   "    def __init__(self, f): self.f = f\n"
                                   "    def write(self, b): return self.f.write(b)\n"
                                   "    def flush(self): self.f.flush()\n"
                                   "out = open(sys.argv[1], 'wb')\n"
                                   "os.chdir(sys.argv[2])\n"
                                   "with zipfile.ZipFile(Stream(out), 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    for root, dirs, files in os.walk('.'):\n"
                                   "        for f in files: z.write(os.path.join(root, f))\n"
                                   "out.close()\n"),
                    {zip, src});
    else
        rc = python(QStringLiteral("os.chdir(sys.argv[2])\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    for root, dirs, files in os.walk('.'):\n"
                                   "        for d in dirs:\n"
                                   "            p = os.path.join(root, d)\n"
                                   "            if not os.path.islink(p): z.write(p)\n"
                                   "        for f in files: z.write(os.path.join(root, f))\n"),
                    {zip, src});
    QCOMPARE(rc, 0);
    const QString byUnzip = t.dir(QStringLiteral("by-unzip"));
    // Info-ZIP's extraction is the reference: both sides read the same archive, so entries a maker
    // leaves out are absent from both snapshots.
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), byUnzip}), 0);
    const QString ours = t.dir(QStringLiteral("ours"));
    const Result r = extract(zip, ours);
    QVERIFY2(r.state == core::Job::Finished, qPrintable(r.messages.join(QLatin1Char('\n'))));
    const auto expected = snapshot(byUnzip);
    // At least seven reference entries, so an extraction that writes almost nothing on both sides
    // cannot pass by matching.
    QVERIFY(expected.size() >= 7);
    QCOMPARE(snapshot(ours), expected);
}

void TestZipEngine::hostileEntriesAreRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("host");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("data");
    // Standard Unix modes: 0100644 is a regular file with mode 644 and 0120777 is a symbolic link;
    // the DOS rows carry mode 0.
    const int file = 0100644, link = 0120777;
    QTest::newRow("parent") << QByteArray("../evil") << 3 << file << QByteArray("x");
    QTest::newRow("parent deep") << QByteArray("a/b/../../../evil") << 3 << file << QByteArray("x");
    QTest::newRow("absolute") << QByteArray("/tmp/qv-evil-abs") << 3 << file << QByteArray("x");
    QTest::newRow("dos parent") << QByteArray("..\\evil") << 0 << 0 << QByteArray("x");
    QTest::newRow("dos absolute") << QByteArray("\\evil") << 0 << 0 << QByteArray("x");
    QTest::newRow("drive") << QByteArray("C:\\evil") << 0 << 0 << QByteArray("x");
    QTest::newRow("link out") << QByteArray("up") << 3 << link << QByteArray("../outside");
    QTest::newRow("link absolute") << QByteArray("abs") << 3 << link << QByteArray("/etc");
    // The entry "s/up" targets "dot/..", and the archive's "dot" link points to ".", so the target
    // resolves to the parent of the destination.
    QTest::newRow("link through a link to dot") << QByteArray("s/up") << 3 << link << QByteArray("dot/..");
}

void TestZipEngine::hostileEntriesAreRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(int, host);
    QFETCH(int, mode);
    QFETCH(QByteArray, data);
    TempTree t;
    // ok.txt and the "dot" link come before the hostile entry, so the last row can go through a
    // link made earlier in the same run, and the harmless entries show that extraction carried on.
    const QString zip =
        makeArchive(t, QStringLiteral("h.zip"),
                    {{"ok.txt", "fine", 3, 0100644}, {"dot", ".", 3, 0120777}, {name, data, host, mode}});
    QVERIFY(!zip.isEmpty());
    const QString dest = t.dir(QStringLiteral("work/dest"));
    const Result r = extract(zip, dest);
    // FinishedWithFailures: the job completes, and exactly one message, for the one hostile entry,
    // states that nothing was written for it.
    QCOMPARE(r.state, core::Job::FinishedWithFailures);
    QCOMPARE(r.messages.size(), 1);
    QVERIFY(r.messages[0].contains(QLatin1String("Nothing was written")));
    // Only the harmless entries exist, inside the destination; nothing beside or above it.
    const auto inside = snapshot(dest);
    QCOMPARE(inside.value("/ok.txt"), QByteArray("F 644 fine"));
    QCOMPARE(inside.value("/dot"), QByteArray("L ."));
    // The absolute row names a path outside the temporary tree, so it is checked directly.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/qv-evil-abs")));
    // The whole tree is scanned, including work/ above the destination, so an entry that escapes
    // by one or more levels still shows up.
    for (const QByteArray &key : snapshot(t.root()).keys())
        QVERIFY2(!key.contains("evil"), key.constData());
    QVERIFY(leftovers(t.root()).isEmpty());
}

void TestZipEngine::existingLinkIsNeverFollowed()
{
    // A link in the destination (from an earlier run of a hostile archive) that points out:
    // an entry through it is refused, and the folder it points to stays empty.
    TempTree t;
    // The link lnk is made inside dest before extracting and points at a folder outside dest.
    const QString outside = t.dir(QStringLiteral("outside"));
    const QString dest = t.dir(QStringLiteral("dest"));
    QVERIFY(::symlink(core::encodePath(outside).constData(),
                      core::encodePath(dest + QStringLiteral("/lnk")).constData()) == 0);
    const QString zip = makeArchive(t, QStringLiteral("l.zip"),
                                    {{"lnk/planted", "x", 3, 0100644}, {"lnk", "../outside", 3, 0120777}});
    // Every conflict is answered Replace, so refusing the entries is up to the path checks and not
    // to the conflict prompt.
    const Result r = extract(zip, dest, {}, std::nullopt, {}, [](const fileops::FileQuestion &) {
        return fileops::FileAnswer{fileops::FileAnswer::Replace, true};
    });
    QCOMPARE(r.state, core::Job::FinishedWithFailures);
    // Two messages: one for lnk/planted, which would pass through the existing link, and one for
    // the lnk entry, whose target leaves the destination.
    QCOMPARE(r.messages.size(), 2);
    QVERIFY(snapshot(outside).isEmpty());
    QVERIFY(leftovers(t.root()).isEmpty());
}

void TestZipEngine::damagedDataIsCaught_data()
{
    // Damage that still inflates: only the CRC or the stated size can tell.
    QTest::addColumn<QString>("damage");
    QTest::newRow("stored byte changed") << QStringLiteral("stored");
    QTest::newRow("deflated, size stated one larger") << QStringLiteral("size");
    QTest::newRow("deflated, size stated one smaller") << QStringLiteral("smaller");
}

void TestZipEngine::damagedDataIsCaught()
{
    QFETCH(QString, damage);
    TempTree t;
    const QString zip = t.path(QStringLiteral("d.zip"));
    // The script damages one entry in one of three ways: in the stored row it flips a bit in the
    // data byte at offset 30 + 5 + 10 (local header, the five-byte name "d.txt", ten bytes in); in
    // the other rows it shifts the uncompressed size in the local header (offset 22) and the
    // central header (offset 24) by one.
    const char *script = R"(
out, damage = sys.argv[1], sys.argv[2]
data = b'payload that compresses well ' * 200
method = zipfile.ZIP_STORED if damage == 'stored' else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(out, 'w', method) as z:
    z.writestr('d.txt', data)
b = bytearray(open(out, 'rb').read())
if damage == 'stored':
    b[30 + 5 + 10] ^= 0x20
else:
    delta = 1 if damage == 'size' else -1
    for off in (22, b.rfind(b'PK\x01\x02') + 24):
        struct.pack_into('<I', b, off, struct.unpack_from('<I', b, off)[0] + delta)
open(out, 'wb').write(b)
)";
    QCOMPARE(python(QString::fromLatin1(script), {zip, damage}), 0);
    const QString all = t.dir(QStringLiteral("all"));
    const Result r = extract(zip, all);
    // Extracting everything tests the archive first, so the damage stops the job before any file
    // is written.
    QCOMPARE(r.state, core::Job::Failed);
    QVERIFY(snapshot(all).isEmpty());
    // Ticked, it is not tested first: reading it still fails and leaves nothing behind.
    const Result s = extract(zip, all, {}, QList<qint64>{0});
    QVERIFY(s.state != core::Job::Finished);
    QVERIFY(snapshot(all).isEmpty());
}

void TestZipEngine::corruptEntryStopsExtractAll_data()
{
    // Thirty fillers place bad.txt far enough from the first entry that, as the row name says, it
    // is tested on the second thread.
    QTest::addColumn<int>("fillers"); // entries between the good and the bad one
    QTest::newRow("two entries") << 0;
    QTest::newRow("bad one tested on the second thread") << 30;
}

void TestZipEngine::corruptEntryStopsExtractAll()
{
    QFETCH(int, fillers);
    TempTree t;
    const QByteArray good = "good data that stays good";
    const QByteArray marker = QByteArray("damaged entry payload ").repeated(20);
    QList<std::tuple<QByteArray, QByteArray, int, int>> entries{{"good.txt", good, 3, 0100644}};
    for (int i = 0; i < fillers; ++i)
        entries.append({"filler" + QByteArray::number(i), "filler", 3, 0100644});
    entries.append({"bad.txt", marker, 3, 0100644});
    const QString zip = makeArchive(t, QStringLiteral("c.zip"), entries);
    QVERIFY(!zip.isEmpty());
    // Flip a byte of the second entry's compressed data (after its local header).
    QFile f(zip);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The first "bad.txt" in the bytes is the name in its local header, since makeArchive writes
    // all local headers before the central directory and no extra field; 7 skips the name and 4
    // more lands inside its deflated data.
    const qsizetype second = bytes.indexOf("bad.txt") + 7 + 4;
    bytes[second] = char(bytes[second] ^ 0x55);
    f.seek(0);
    f.write(bytes);
    f.close();

    const QString all = t.dir(QStringLiteral("all"));
    // A full extraction tests all entries first, so the damaged last entry stops it with the
    // integrity message and nothing is written, not even good.txt.
    const Result r = extract(zip, all);
    QCOMPARE(r.state, core::Job::Failed);
    QCOMPARE(r.messages.last(), archive::UnzipJob::integrityMessage());
    QVERIFY(snapshot(all).isEmpty());

    // Ticked entries are not tested: the good one comes out.
    const QString some = t.dir(QStringLiteral("some"));
    const Result s = extract(zip, some, {}, QList<qint64>{0});
    QCOMPARE(s.state, core::Job::Finished);
    QCOMPARE(snapshot(some).value("/good.txt"), "F 644 " + good);

    // The test alone names the damaged entry.
    archive::ExtrOptions test;
    test.test = true;
    const Result tr = extract(zip, some, test);
    // In test mode processed is 1 + fillers out of 2 + fillers entries: bad.txt is the entry not
    // counted, and the one message names it.
    QCOMPARE(tr.processed, 1 + fillers);
    QCOMPARE(tr.messages.size(), 1);
    QVERIFY(tr.messages[0].startsWith(QLatin1String("bad.txt")));
}

void TestZipEngine::passwordIsAskedAgainWhenWrong_data()
{
    QTest::addColumn<QString>("maker");
    QTest::newRow("PKWARE by Info-ZIP") << "zip";
    QTest::newRow("AES-256 by 7-Zip") << "7z";
}

void TestZipEngine::passwordIsAskedAgainWhenWrong()
{
    QFETCH(QString, maker);
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    t.file(QStringLiteral("src/one.txt"), 0, QByteArray("secret one\n").repeated(30));
    t.file(QStringLiteral("src/two.txt"), 0, "secret two");
    const QString zip = t.path(QStringLiteral("p.zip"));
    // p7zip takes no password outside ASCII on the command line.
    const QString pw =
        maker == QLatin1String("zip") ? QString::fromUtf8("pässwörd") : QStringLiteral("passw0rd");
    int rc;
    if (maker == QLatin1String("zip"))
        rc = run(QStringLiteral("zip"),
                 {QStringLiteral("-q"), QStringLiteral("-P"), pw, zip, QStringLiteral("one.txt"),
                  QStringLiteral("two.txt")},
                 src);
    else
        rc = run(QStringLiteral("7z"),
                 {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=AES256"),
                  QStringLiteral("-p") + pw, zip, QStringLiteral("one.txt"), QStringLiteral("two.txt")},
                 src);
    QCOMPARE(rc, 0);
    const QString dest = t.dir(QStringLiteral("dest"));
    // rules: text, not a path
    const Result r = extract(zip, dest, {}, std::nullopt, {"wrong", pw.toUtf8()});
    QVERIFY2(r.state == core::Job::Finished, qPrintable(r.messages.join(QLatin1Char('\n'))));
    // After "wrong" the job asks again, and the right answer is then used for every remaining
    // entry without another question.
    QCOMPARE(r.passwordAsks, 2); // the wrong one, then once for the whole archive
    // Snapshot values begin with the entry's type and mode, so only the end of the value is
    // compared with the content.
    QVERIFY(snapshot(dest).value("/two.txt").endsWith(" secret two"));
}

// A wrong password that passes the one check byte of the traditional encryption of the
// archive's first entry (one in 256 do): only the decrypted data shows it is wrong.
const char *kPassesCheckByte = R"(
zf = open(sys.argv[1], 'rb').read()
nlen, xlen = struct.unpack('<26xHH', zf[:30])
check = zipfile.ZipFile(sys.argv[1]).infolist()[0].CRC >> 24
header = zf[30 + nlen + xlen:30 + nlen + xlen + 12]
table = [0] * 256
for i in range(256):
    c = i
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    table[i] = c
def step(k, b):
    return table[(k ^ b) & 0xff] ^ (k >> 8)
for n in range(100000):
    cand = ('wrong%d' % n).encode()
    k = [0x12345678, 0x23456789, 0x34567890]
    def update(b):
        k[0] = step(k[0], b)
        k[1] = ((k[1] + (k[0] & 0xff)) * 134775813 + 1) & 0xffffffff
        k[2] = step(k[2], k[1] >> 24)
    for b in cand:
        update(b)
    for c in header:
        t = (k[2] & 0xffff) | 2
        p = c ^ (((t * (t ^ 1)) >> 8) & 0xff)
        update(p)
    if p == check:
        sys.stdout.write(cand.decode())
        break
)";

void TestZipEngine::passwordWrongOnlyInTheData_data()
{
    QTest::addColumn<bool>("sameAgain");
    QTest::newRow("asked again, then the right one") << false;
    // With the impostor given twice the job stops asking and treats the entry as damaged;
    // otherwise the second answer is the real password.
    QTest::newRow("the same one again: the entry is bad") << true;
}

void TestZipEngine::passwordWrongOnlyInTheData()
{
    QFETCH(bool, sameAgain);
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    // 80000 bytes of text, so the deflated data is long enough for a wrong key to produce data
    // that fails to inflate or fails its CRC.
    const QByteArray content = QByteArray("the locked text\n").repeated(5000);
    t.file(QStringLiteral("src/one.txt"), 0, content);
    const QString zip = t.path(QStringLiteral("p.zip"));
    QCOMPARE(run(QStringLiteral("zip"),
                 {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("s3cret"), zip,
                  QStringLiteral("one.txt")},
                 src),
             0);
    QByteArray impostor;
    // The script prints the first candidate named wrong followed by a number that passes the check
    // byte; an empty output means none of its 100000 candidates did.
    QCOMPARE(python(QString::fromLatin1(kPassesCheckByte), {zip}, &impostor), 0);
    QVERIFY(!impostor.isEmpty());
    const QString dest = t.dir(QStringLiteral("dest"));
    // rules: text, not a path
    QByteArrayList answers{impostor};
    answers.append(sameAgain ? impostor : QByteArray("s3cret"));
    const Result r = extract(zip, dest, {}, std::nullopt, answers);
    // Two asks in both rows: the impostor passes the header check, the data fails, and the job
    // asks once more.
    QCOMPARE(r.passwordAsks, 2);
    if (sameAgain) {
        // Then the data is what is wrong: the archive fails its test and nothing is written.
        QCOMPARE(r.messages, QStringList{archive::UnzipJob::integrityMessage()});
        QVERIFY(snapshot(dest).isEmpty());
    } else {
        QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(QLatin1Char('\n'))));
        QVERIFY(snapshot(dest).value("/one.txt").endsWith(" " + content));
    }
    // Whichever row ran, no temporary file from the failed attempt may stay in dest.
    QVERIFY(leftovers(dest).isEmpty());
}

void TestZipEngine::cancelledPasswordLeavesNothing()
{
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    t.file(QStringLiteral("src/plain.txt"), 0, "plain");
    t.file(QStringLiteral("src/z.txt"), 0, "locked");
    const QString zip = t.path(QStringLiteral("p.zip"));
    // Two Info-ZIP runs add to the same archive, so only z.txt, added second, is encrypted.
    QCOMPARE(run(QStringLiteral("zip"), {QStringLiteral("-q"), zip, QStringLiteral("plain.txt")}, src), 0);
    QCOMPARE(
        run(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), zip, QStringLiteral("z.txt")},
            src),
        0);
    const QString dest = t.dir(QStringLiteral("dest"));
    // Both entries are ticked; the password question for index 1 gets no answer in the list, so
    // the job is cancelled.
    const Result r = extract(zip, dest, {}, QList<qint64>{0, 1});
    QCOMPARE(r.state, core::Job::Cancelled);
    // The plain file extracted earlier in the same run is removed as well, so a cancel leaves the
    // destination as it was.
    QVERIFY(snapshot(dest).isEmpty()); // not even the plain file written before the question
}

void TestZipEngine::conflicts_data()
{
    QTest::addColumn<int>("mode"); // 0 ask, 1 overwrite option, 2 skip older
    QTest::addColumn<int>("answer");
    QTest::addColumn<qint64>("diskAge"); // seconds the file on disk is older than the entry
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ask, skip") << 0 << int(fileops::FileAnswer::Skip) << qint64(100) << QByteArray("old");
    QTest::newRow("ask, replace") << 0 << int(fileops::FileAnswer::Replace) << qint64(100)
                                  << QByteArray("new");
    QTest::newRow("overwrite option") << 1 << -1 << qint64(-100) << QByteArray("new");
    QTest::newRow("skip older: disk older") << 2 << -1 << qint64(100) << QByteArray("new");
    QTest::newRow("skip older: disk newer") << 2 << -1 << qint64(-100) << QByteArray("old");
    // The disk file is 1 second older, but DOS times have a resolution of 2 seconds, so it counts
    // as the same age and is kept.
    QTest::newRow("skip older: same within 2 s") << 2 << -1 << qint64(1) << QByteArray("old");
}

void TestZipEngine::conflicts()
{
    QFETCH(int, mode);
    QFETCH(int, answer);
    QFETCH(qint64, diskAge);
    QFETCH(QByteArray, expected);
    TempTree t;
    const QString zip = makeArchive(t, QStringLiteral("c.zip"), {{"f.txt", "new", 3, 0100644}});
    const auto entries = archive::readZipListing(zip);
    QVERIFY(entries && entries->size() == 1);
    const QString dest = t.dir(QStringLiteral("dest"));
    const QString existing = t.file(QStringLiteral("dest/f.txt"), 0, "old");
    // The disk file's time is set relative to the entry's stored time from the listing, so diskAge
    // = 100 makes it 100 seconds older.
    QVERIFY(TempTree::setMTime(existing, entries->at(0).mtime - diskAge));
    archive::ExtrOptions o;
    o.overWrite = mode == 1;
    o.update = mode == 2;
    int asked = 0;
    // answer is cast straight to a FileAnswer::Choice; rows with -1 expect no question at all,
    // which the asked count checks.
    const Result r = extract(zip, dest, o, std::nullopt, {}, [&](const fileops::FileQuestion &q) {
        ++asked;
        return fileops::FileAnswer{fileops::FileAnswer::Choice(answer), false};
    });
    QCOMPARE(r.state, core::Job::Finished);
    QCOMPARE(asked, mode == 0 ? 1 : 0);
    // Whichever way the conflict went, the file keeps mode 644 and holds exactly one of the two
    // contents.
    QCOMPARE(snapshot(dest).value("/f.txt"), "F 644 " + expected);
    QVERIFY(leftovers(dest).isEmpty());
}

void TestZipEngine::modeAndTimeRestored()
{
    TempTree t;
    // Modes use standard Unix bits: 0106755 adds set-user-ID and set-group-ID to 755, 042750 is a
    // folder with set-group-ID, and "ro" comes from a DOS host with mode 0.
    const QString zip = makeArchive(t, QStringLiteral("m.zip"),
                                    {{"suid", "x", 3, 0106755},
                                     {"made/", "", 3, 042750},
                                     {"made/in.txt", "z", 3, 0100644},
                                     {"had/", "", 3, 040777},
                                     {"had/in.txt", "w", 3, 0100644},
                                     {"ro", "y", 0, 0}});
    // A read-only DOS attribute on the second entry.
    QVERIFY(python(QStringLiteral("d = open(sys.argv[1],'rb').read()\n"
                                  "i = d.rfind(b'PK\\x01\\x02')\n"
                                  "d = d[:i+38] + b'\\x01' + d[i+39:]\n"
                                  "open(sys.argv[1],'wb').write(d)\n"),
                   {zip}) == 0);
    const QString dest = t.dir(QStringLiteral("dest"));
    // "had" exists before extraction with mode 0700, while the archive stores 0777 for it.
    TempTree::chmod(t.dir(QStringLiteral("dest/had")), 0700);
    QCOMPARE(extract(zip, dest).state, core::Job::Finished);
    struct stat st;
    // Folders get their stored times after their files are in; only a folder made by the
    // extraction takes the stored permissions, without set-group-ID.
    const QDateTime stored(QDate(2021, 6, 1), QTime(12, 30));
    QCOMPARE(::stat(core::encodePath(dest + QStringLiteral("/made")).constData(), &st), 0);
    // The set-group-ID bit of 042750 is dropped; the 0750 permissions remain.
    QCOMPARE(st.st_mode & 07777, mode_t(0750));
    QCOMPARE(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec), stored);
    QCOMPARE(::stat(core::encodePath(dest + QStringLiteral("/had")).constData(), &st), 0);
    // A folder that already existed keeps its own 0700, but it still gets the stored time.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec), stored);
    QCOMPARE(::stat(core::encodePath(dest + QStringLiteral("/suid")).constData(), &st), 0);
    // Both set-ID bits are dropped from 0106755, leaving 0755.
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
    QCOMPARE(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec), QDateTime(QDate(2021, 6, 1), QTime(12, 30)));
    QCOMPARE(::stat(core::encodePath(dest + QStringLiteral("/ro")).constData(), &st), 0);
    // The DOS read-only attribute leaves no write bit for anyone.
    QCOMPARE(st.st_mode & 0222, mode_t(0));
}

void TestZipEngine::fullDiskStopsAndCleansUp()
{
    TempTree t;
    const QString zip =
        makeArchive(t, QStringLiteral("big.zip"),
                    {{"small.txt", "fits", 3, 0100644}, {"large.bin", QByteArray(20000, 'z'), 3, 0100644}});
    QVERIFY(!zip.isEmpty());
    const QString dest = t.dir(QStringLiteral("dest"));
    Result r;
    {
        // The limit applies only inside this block, so everything after the job, including the
        // fixture's cleanup, runs without it.
        FileSizeLimit limit(8000);
        QVERIFY(limit.isSet());
        r = extract(zip, dest);
    }
    // large.bin is 20000 bytes against a limit of 8000, while small.txt is 4 bytes; the job fails
    // naming large.bin, and the empty snapshot shows small.txt was removed too.
    QCOMPARE(r.state, core::Job::Failed);
    QVERIFY2(r.messages.last().contains(QLatin1String("large.bin")),
             qPrintable(r.messages.join(QLatin1Char('\n'))));
    QVERIFY(snapshot(dest).isEmpty());
}

void TestZipEngine::selectedEntriesByIndexOnly()
{
    // A ticked entry whose name looks like a pattern pulls in nothing else.
    TempTree t;
    const QString zip = makeArchive(
        t, QStringLiteral("s.zip"),
        {{"a*.txt", "star", 3, 0100644}, {"ab.txt", "ab", 3, 0100644}, {"d/a?.txt", "q", 3, 0100644}});
    const QString dest = t.dir(QStringLiteral("dest"));
    archive::ExtrOptions flat;
    // dirNames false drops the folder part, so "d/a?.txt" comes out as "/a?.txt".
    flat.dirNames = false;
    // Indices 0 and 2 only: "ab.txt" must not appear even though it matches "a*.txt" and "a?.txt"
    // read as patterns.
    const Result r = extract(zip, dest, flat, QList<qint64>{0, 2});
    QCOMPARE(r.state, core::Job::Finished);
    const auto snap = snapshot(dest);
    QCOMPARE(snap.keys(), (QList<QByteArray>{"/a*.txt", "/a?.txt"}));
}

namespace {

// Runs a ZipJob to the end on the calling thread; if asked, it collects the job's messages plus
// the error text of a failed job, and it returns the final state.
archive::ZipJob::State createZip(const QString &zip, const QString &source,
                                 const QList<archive::FSpec> &specs, archive::AddOptions o,
                                 const QByteArray &password = {}, QStringList *messages = nullptr)
{
    archive::ZipJob job(zip, source, specs, o, password);
    job.run();
    if (messages)
        *messages = job.messages() +
                    (job.state() == core::Job::Failed ? QStringList{job.errorText()} : QStringList{});
    return job.state();
}

// Stored names in sorted order, so tests compare them without depending on archive order; an
// unreadable archive gives an empty list.
QStringList entryNames(const QString &zip)
{
    QStringList names;
    if (const auto l = archive::readZipListing(zip)) {
        for (const auto &e : *l)
            names << e.name;
    }
    names.sort();
    return names;
}

} // namespace

void TestZipEngine::createdArchivePassesPeers_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("aes");
    QTest::newRow("plain") << QString() << false;
    // ASCII: p7zip takes no other password on its command line.
    QTest::newRow("PKWARE") << QStringLiteral("geheim 1") << false;
    QTest::newRow("AES-256") << QStringLiteral("geheim 2") << true;
}

void TestZipEngine::createdArchivePassesPeers()
{
    QFETCH(QString, password);
    QFETCH(bool, aes);
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    t.file(QStringLiteral("src/a.txt"), 0, QByteArray("alpha\n").repeated(500));
    t.file(QStringLiteral("src/.dotfile"), 0, "dot");
    t.file(QStringLiteral("src/NOEXT"), 0, "no extension");
    t.file(QStringLiteral("src/star*what?[x].txt"), 0, "pattern-like name");
    t.file(QStringLiteral("src/sub/deep/b.bin"), 0, QByteArray("\x00\x01\x02\x03", 4).repeated(3000));
    t.dir(QStringLiteral("src/emptydir"));
    // A name with bytes that are not valid UTF-8 is made with the raw open call, as
    // core::encodePath(src) supplies the folder's bytes and the rest is appended as bytes.
    const QByteArray badName = core::encodePath(src) + "/raw\xff\xfe.bin";
    {
        const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "bytes", 5), 5);
        ::close(fd);
    }
    // A FIFO and a link to a folder outside src, both of which must stay out of the archive, as
    // the name checks below assert.
    QCOMPARE(::mkfifo(core::encodePath(src + QStringLiteral("/pipe")).constData(), 0644), 0);
    const QString elsewhere = t.dir(QStringLiteral("elsewhere"));
    t.file(QStringLiteral("elsewhere/never.txt"), 0, "not through a link");
    QCOMPARE(::symlink(core::encodePath(elsewhere).constData(),
                       core::encodePath(src + QStringLiteral("/linked")).constData()),
             0);

    archive::AddOptions o;
    o.recurseDirs = o.dirNames = true;
    o.encrypt = !password.isEmpty();
    o.aes = aes;
    const QString zip = t.path(QStringLiteral("out.zip"));
    QStringList messages;
    // rules: text, not a path
    QCOMPARE(createZip(zip, t.root(), {{src, true}}, o, password.toUtf8(), &messages), core::Job::Finished);
    QVERIFY(messages.isEmpty());

    const QStringList names = entryNames(zip);
    QVERIFY(names.contains(QStringLiteral("src/.dotfile")));
    QVERIFY(names.contains(QStringLiteral("src/star*what?[x].txt")));
    QVERIFY(names.contains(QStringLiteral("src/emptydir/")));
    QVERIFY(names.contains(core::decodePath(QByteArray("src/raw\xff\xfe.bin"))));
    QVERIFY(names.filter(QStringLiteral("pipe")).isEmpty());
    QVERIFY(names.filter(QStringLiteral("never")).isEmpty());

    const QString pw = QStringLiteral("-p") + password;
    QByteArray log;
    // 7-Zip tests every row, plain, PKWARE and AES.
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), pw, zip}, {}, &log), 0);
    if (!aes) // Info-ZIP reads no AES
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), QStringLiteral("-P"), password, zip},
                     {}, &log),
                 0);
    const QString out = t.dir(QStringLiteral("peer"));
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("x"), pw, QStringLiteral("-o") + out, zip}, {}, &log),
             0);
    // The expected tree is src without the FIFO and the link, which the archive leaves out.
    auto expected = snapshot(t.root() + QStringLiteral("/src"));
    expected.remove("/pipe");
    expected.remove("/linked");
    auto got = snapshot(out + QStringLiteral("/src"));
    // Each value is cut at the space after its mode, so "F 644 dot" becomes " dot"; 7-Zip applies
    // the umask, so modes cannot be compared.
    for (auto it = got.begin(); it != got.end(); ++it) // 7-Zip applies the umask: compare contents only
        it.value() = it.value().mid(it.value().indexOf(' ', 2));
    for (auto it = expected.begin(); it != expected.end(); ++it)
        it.value() = it.value().mid(it.value().indexOf(' ', 2));
    QCOMPARE(got, expected);
}

void TestZipEngine::archiveNeverContainsItself()
{
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    t.file(QStringLiteral("src/a.txt"), 0, "a");
    // The archive is written inside the folder being zipped.
    const QString zip = src + QStringLiteral("/self.zip");
    archive::AddOptions o;
    QCOMPARE(createZip(zip, src, {{src, true}}, o), core::Job::Finished);
    QCOMPARE(entryNames(zip), QStringList{QStringLiteral("a.txt")});
    // Added to again: the archive now exists in the folder being zipped.
    t.file(QStringLiteral("src/b.txt"), 0, "b");
    // On the second run self.zip is in src; it must not be added, and b.txt must join a.txt.
    QCOMPARE(createZip(zip, src, {{src, true}}, o), core::Job::Finished);
    QCOMPARE(entryNames(zip), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QVERIFY(leftovers(t.root()).isEmpty());
}

void TestZipEngine::nonZipTargetIsLeftAlone()
{
    TempTree t;
    t.file(QStringLiteral("a.txt"), 0, "a");
    // An existing file that is not a ZIP; adding to it must fail and leave its bytes as they were.
    const QString zip = t.file(QStringLiteral("notes.zip"), 0, "precious text, not an archive");
    QStringList messages;
    QCOMPARE(createZip(zip, t.root(), {{t.path(QStringLiteral("a.txt")), false}}, {}, {}, &messages),
             core::Job::Failed);
    QVERIFY(messages.last().contains(QLatin1String("not a Zip file")));
    QFile f(zip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("precious text, not an archive"));
    QVERIFY(leftovers(t.root()).isEmpty());
}

void TestZipEngine::duplicateStoredNamesRefused()
{
    TempTree t;
    t.file(QStringLiteral("one/same.txt"), 0, "first");
    t.file(QStringLiteral("two/same.txt"), 0, "second");
    const QString zip = t.path(QStringLiteral("d.zip"));
    archive::AddOptions o;
    // Both source folders are given, so the second same.txt clashes with the first.
    o.recurseDirs = true; // without stored paths both are "same.txt"
    QStringList messages;
    QCOMPARE(createZip(zip, t.root(),
                       {{t.path(QStringLiteral("one")), true}, {t.path(QStringLiteral("two")), true}}, o, {},
                       &messages),
             core::Job::FinishedWithFailures);
    // FinishedWithFailures with one message for the refused second file; unzip -p then shows that
    // the first file's data was kept.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(entryNames(zip), QStringList{QStringLiteral("same.txt")});
    QByteArray out;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("same.txt")}, {}, &out),
             0);
    QCOMPARE(out, QByteArray("first"));
}

void TestZipEngine::freshenAndUpdate_data()
{
    QTest::addColumn<int>("action");       // 0 add, 1 freshen, 2 update
    QTest::addColumn<qint64>("ageChange"); // seconds added to the file's time after zipping
    QTest::addColumn<QString>("expectedOld");
    QTest::addColumn<bool>("newAdded");
    QTest::newRow("add replaces and adds") << 0 << qint64(0) << "changed" << true;
    QTest::newRow("freshen newer") << 1 << qint64(60) << "changed" << false;
    // 1 second newer is within the 2-second DOS resolution, so freshen keeps the original.
    QTest::newRow("freshen within 2 s is not newer") << 1 << qint64(1) << "original" << false;
    QTest::newRow("update newer and new") << 2 << qint64(60) << "changed" << true;
    QTest::newRow("update older kept") << 2 << qint64(-60) << "original" << true;
}

void TestZipEngine::freshenAndUpdate()
{
    QFETCH(int, action);
    QFETCH(qint64, ageChange);
    QFETCH(QString, expectedOld);
    QFETCH(bool, newAdded);
    TempTree t;
    const QString old = t.file(QStringLiteral("src/old.txt"), 0, "original");
    // A fixed time, so ageChange gives an exact offset from the stored time.
    const qint64 when = 1600000000;
    QVERIFY(TempTree::setMTime(old, when));
    const QString zip = t.path(QStringLiteral("f.zip"));
    QCOMPARE(createZip(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src")), true}}, {}),
             core::Job::Finished);
    // Rewriting the file sets its time to now, so the time is set again to when + ageChange.
    t.file(QStringLiteral("src/old.txt"), 0, "changed");
    QVERIFY(TempTree::setMTime(old, when + ageChange));
    t.file(QStringLiteral("src/new.txt"), 0, "new");
    archive::AddOptions o;
    // Freshen only replaces existing entries and never adds new.txt; update also adds new files;
    // with neither, every file is added or replaced.
    o.freshen = action == 1;
    o.update = action == 2;
    QCOMPARE(createZip(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src")), true}}, o),
             core::Job::Finished);
    QByteArray out;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("old.txt")}, {}, &out),
             0);
    QCOMPARE(QString::fromUtf8(out), expectedOld);
    QCOMPARE(entryNames(zip).contains(QStringLiteral("new.txt")), newAdded);
}

void TestZipEngine::cancelledCreateKeepsOldArchive()
{
    TempTree t;
    for (int i = 0; i < 20; ++i)
        t.file(QStringLiteral("src/f%1.txt").arg(i), 0, QByteArray("data ").repeated(1000 + i));
    const QString zip = t.path(QStringLiteral("k.zip"));
    // The first archive holds only f0.txt; the second job would replace it with all twenty files.
    QCOMPARE(
        createZip(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src/f0.txt")), false}}, {}),
        core::Job::Finished);
    QFile f(zip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    archive::ZipJob job(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src")), true}}, {});
    int seen = 0;
    // The hook runs once per progress report; the fifth report cancels the job partway through.
    job.setProgressHook([&](const QString &) {
        if (++seen == 5)
            job.cancel();
    });
    job.run();
    QCOMPARE(job.state(), core::Job::Cancelled);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The archive on disk is byte-for-byte the first one, and no temporary file is left.
    QCOMPARE(f.readAll(), before);
    QVERIFY(leftovers(t.root()).isEmpty());
}

void TestZipEngine::folderOutsideSourceKeepsItsStructure()
{
    TempTree t;
    t.file(QStringLiteral("elsewhere/tools/top.txt"), 0, "top");
    t.file(QStringLiteral("elsewhere/tools/sub/inner.txt"), 0, "inner");
    t.file(QStringLiteral("here/mine.txt"), 0, "mine");
    archive::AddOptions o;
    o.recurseDirs = o.dirNames = true;
    const QString zip = t.path(QStringLiteral("s.zip"));
    QCOMPARE(
        createZip(zip, t.path(QStringLiteral("here")),
                  {{t.path(QStringLiteral("here")), true}, {t.path(QStringLiteral("elsewhere/tools")), true}},
                  o),
        core::Job::Finished);
    // "here" is the source root, so its files are stored at the top; the outside folder is stored
    // under its own name, tools, and only its subfolder gets a folder entry.
    QCOMPARE(entryNames(zip),
             (QStringList{QStringLiteral("mine.txt"), QStringLiteral("tools/sub/"),
                          QStringLiteral("tools/sub/inner.txt"), QStringLiteral("tools/top.txt")}));
}

void TestZipEngine::cancelWhileWritingKeepsOldArchive()
{
    // Cancelled while libzip writes the entries the workers deflate: the job ends, nothing
    // waits forever, and the old archive stays as it was.
    TempTree t;
    QByteArray text;
    QRandomGenerator gen(7);
    // Numbers from a generator with a fixed seed: the data is the same on every run and large
    // enough for deflating to take some time.
    for (int i = 0; i < 60000; ++i)
        text += QByteArray::number(gen.bounded(100000)) + ' ';
    for (int i = 0; i < 40; ++i)
        t.file(QStringLiteral("src/f%1.txt").arg(i), 0, text + QByteArray::number(i));
    const QString zip = t.path(QStringLiteral("w.zip"));
    QCOMPARE(
        createZip(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src/f0.txt")), false}}, {}),
        core::Job::Finished);
    QFile f(zip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    archive::ZipJob job(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src")), true}}, {});
    std::atomic<bool> over{false};
    // Polls the job's counters every 200 µs until some but not all bytes are written, then
    // cancels; over lets the loop stop if run() returns first, so join cannot hang.
    std::thread canceller([&] {
        const auto &c = job.counters();
        while (!over && !(c.bytesDone > 0 && c.bytesDone < c.bytesTotal))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        job.cancel();
    });
    job.run();
    over = true;
    canceller.join();
    QCOMPARE(job.state(), core::Job::Cancelled);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QVERIFY(leftovers(t.root()).isEmpty());
}

void TestZipEngine::entryDataRoundTrips_data()
{
    QTest::addColumn<QByteArray>("data");
    QByteArray noise(200000, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (char &c : noise)
        c = char(gen.generate());
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("text") << QByteArray("the quick brown fox\n").repeated(20000);
    // Incompressible data becomes stored blocks of at most 65535 bytes: sizes around a block.
    QTest::newRow("noise, one full block") << noise.left(65535);
    // 65536 bytes need two stored blocks, one of 65535 and one of 1 byte.
    QTest::newRow("noise, a block and a byte") << noise.left(65536);
    QTest::newRow("noise, several blocks") << noise;
}

void TestZipEngine::entryDataRoundTrips()
{
    QFETCH(QByteArray, data);
    TempTree t;
    t.file(QStringLiteral("src/f.bin"), 0, data);
    const QString zip = t.path(QStringLiteral("r.zip"));
    QCOMPARE(createZip(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src")), true}}, {}),
             core::Job::Finished);
    QByteArray log;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, {}, &log), 0);
    QByteArray out;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("f.bin")}, {}, &out), 0);
    QCOMPARE(out, data);
    const auto listing = archive::readZipListing(zip);
    QVERIFY(listing && listing->size() == 1);
    // Never more than the data plus the stored blocks' 5-byte headers.
    QVERIFY(listing->first().compressedSize <= data.size() + 5 * (data.size() / 65535 + 1));
}

void TestZipEngine::replacedEntriesKeepTheirData()
{
    // Files named out of the archive's order: a replaced entry keeps its place in the archive,
    // new ones go to the end, and each must still get its own deflated data.
    TempTree t;
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d")};
    for (const QString &n : names)
        t.file(QStringLiteral("src/") + n, 0, ("old " + n.toUtf8()).repeated(100));
    const QString zip = t.path(QStringLiteral("o.zip"));
    QList<archive::FSpec> specs;
    for (const QString &n : names)
        specs.append({t.path(QStringLiteral("src/") + n), false});
    QCOMPARE(createZip(zip, t.path(QStringLiteral("src")), specs, {}), core::Job::Finished);
    // d and b already exist and are replaced where they are; e and f are new and go to the end.
    // Each gets a different length, for example "new b" repeated 50 + 98 times.
    const QStringList changed{QStringLiteral("e"), QStringLiteral("d"), QStringLiteral("f"),
                              QStringLiteral("b")};
    specs.clear();
    for (const QString &n : changed) {
        t.file(QStringLiteral("src/") + n, 0, ("new " + n.toUtf8()).repeated(50 + int(n[0].unicode())));
        specs.append({t.path(QStringLiteral("src/") + n), false});
    }
    QCOMPARE(createZip(zip, t.path(QStringLiteral("src")), specs, {}), core::Job::Finished);
    QByteArray log;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, {}, &log), 0);
    // b and d appear in both lists; each time they are compared with the current file on disk,
    // which holds the new data.
    for (const QString &n : names + changed) {
        QFile f(t.path(QStringLiteral("src/") + n));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray out;
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, n}, {}, &out), 0);
        QCOMPARE(out, f.readAll());
    }
}

void TestZipEngine::deflatePoolTakesMoreWhenTheWriterWaits()
{
    // With no room at all for results waiting, and the writer holding every result it got,
    // the workers still serve the entry the writer asks for next: it never waits forever.
    TempTree t;
    QList<QByteArray> paths;
    for (int i = 0; i < 12; ++i)
        paths.append(core::encodePath(t.file(QStringLiteral("f%1").arg(i), 0, QByteArray(1000 + i, 'z'))));
    // A path that does not exist, last in the list, must yield a result carrying an error rather
    // than no result.
    paths.append(core::encodePath(t.path(QStringLiteral("missing"))));
    std::atomic<bool> cancel{false};
    archive::DeflatePool pool(paths, 9, &cancel, 1);
    // Results are taken in order and none is released until the end, so the pool must keep
    // producing while the writer holds everything.
    for (int i = 0; i < 12; ++i) {
        const auto *r = pool.wait(i);
        QVERIFY(r);
        QCOMPARE(r->error, 0);
        QCOMPARE(r->size, qint64(1000 + i));
        // A run of one letter, 1000 + i bytes long, deflates to fewer than 100 bytes.
        QVERIFY(r->data.size() > 0 && r->data.size() < 100);
    }
    const auto *missing = pool.wait(12);
    QVERIFY(missing);
    // The missing file's result carries the system error ENOENT from opening it.
    QCOMPARE(missing->error, ENOENT);
    for (int i = 0; i < paths.size(); ++i)
        pool.release(i);
}

void TestZipEngine::deflatePoolStoresOnlyWhatCannotShrink_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("stored");
    QByteArray noise;
    quint32 x = 777;
    for (int i = 0; i < 30000; ++i)
        noise.append(char((x = x * 1103515245 + 12345) >> 24));
    QByteArray ramp; // every byte value equally often, and yet a repeating pattern
    for (int i = 0; i < 30000; ++i)
        ramp.append(char(i * 7 + (i >> 5)));
    QByteArray text;
    while (text.size() < 30000)
        text += "words words and more words ";
    // qCompress puts a 4-byte length before the zlib stream; mid(4) leaves only the stream.
    QTest::newRow("zlib stream of noise") << qCompress(noise, 9).mid(4) << true;
    // The signature bytes alone decide nothing: noise behind them is stored, while text or the
    // ramp behind them still deflates.
    QTest::newRow("gzip signature, noise behind it") << QByteArray("\x1f\x8b", 2) + noise << true;
    QTest::newRow("zlib signature, a ramp behind it") << QByteArray("\x78\x9c", 2) + ramp << false;
    QTest::newRow("gzip signature, text behind it") << QByteArray("\x1f\x8b", 2) + text << false;
    QTest::newRow("noise without a signature") << noise << true;
    QTest::newRow("a ramp without a signature") << ramp << false;
}

void TestZipEngine::deflatePoolStoresOnlyWhatCannotShrink()
{
    // Data a compressed format holds is stored without a full search; anything that deflate
    // can shrink is still deflated, whatever its first bytes say. Peers read both back.
    QFETCH(QByteArray, data);
    QFETCH(bool, stored);
    TempTree t;
    const QString file = t.file(QStringLiteral("src/data.bin"), 0, data);
    std::atomic<bool> cancel{false};
    {
        archive::DeflatePool pool({core::encodePath(file)}, 9, &cancel);
        const auto *r = pool.wait(0);
        QVERIFY(r);
        QCOMPARE(r->error, 0);
        QCOMPARE(r->size, qint64(data.size()));
        // Stored data must equal storedBlocks of the same bytes exactly, and deflated data must be
        // less than half the input.
        if (stored)
            QVERIFY(r->data == archive::DeflatePool::storedBlocks(data.constData(), data.size()));
        else
            QVERIFY2(r->data.size() < data.size() / 2, QByteArray::number(r->data.size()).constData());
        // The pool's result is released before the pool goes out of scope.
        pool.release(0);
    }
    const QString zip = t.path(QStringLiteral("out.zip"));
    QStringList messages;
    // The same file is then written through the full ZipJob, and Info-ZIP and 7-Zip must both read
    // it back.
    QCOMPARE(createZip(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src")), true}}, {}, {},
                       &messages),
             core::Job::Finished);
    QByteArray out;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("data.bin")}, {}, &out),
             0);
    QVERIFY(out == data);
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), zip}, {}, &out), 0);
}

void TestZipEngine::splitSetIsReadByPeersAndUs()
{
    TempTree t;
    QByteArray noise;
    quint32 x = 12345;
    for (int i = 0; i < 300000; ++i) // incompressible, so the archive needs several volumes
        noise.append(char((x = x * 1103515245 + 12345) >> 24));
    t.file(QStringLiteral("src/noise.bin"), 0, noise);
    t.file(QStringLiteral("src/small.txt"), 0, "small");
    const QString zip = t.path(QStringLiteral("set.zip"));
    archive::AddOptions o;
    // 100 KiB volumes: 300000 incompressible bytes need three, set.z01, set.z02 and set.zip.
    o.spanSize = 100 * 1024;
    QStringList messages;
    QCOMPARE(createZip(zip, t.path(QStringLiteral("src")), {{t.path(QStringLiteral("src")), true}}, o, {},
                       &messages),
             core::Job::Finished);
    QVERIFY(QFileInfo::exists(t.path(QStringLiteral("set.z01"))));
    QVERIFY(QFileInfo::exists(t.path(QStringLiteral("set.z02"))));
    QVERIFY(QFileInfo(t.path(QStringLiteral("set.z01"))).size() <= o.spanSize);

    // Info-ZIP joins it, 7-Zip tests it, and we list and extract it.
    QByteArray log;
    // zip -s 0 --out joins the split set into one.zip, which unzip then tests.
    QCOMPARE(run(QStringLiteral("zip"),
                 {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("0"), zip,
                  QStringLiteral("--out"), t.path(QStringLiteral("one.zip"))},
                 {}, &log),
             0);
    QCOMPARE(
        run(QStringLiteral("unzip"), {QStringLiteral("-tq"), t.path(QStringLiteral("one.zip"))}, {}, &log),
        0);
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), zip}, {}, &log), 0);
    QCOMPARE(entryNames(zip), (QStringList{QStringLiteral("noise.bin"), QStringLiteral("small.txt")}));
    const QString dest = t.dir(QStringLiteral("dest"));
    QCOMPARE(extract(zip, dest).state, core::Job::Finished);
    // The snapshot value begins with type and mode, so only its end is compared with the noise.
    QVERIFY(snapshot(dest).value("/noise.bin").endsWith(noise));
}

QTEST_GUILESS_MAIN(TestZipEngine)
#include "test_zipengine.moc"
