// The ZIP engine on archives that used to trip it: split sets taken in by Add, Freshen and
// Update, a stray volume name beside a plain archive, entries sharing their bytes, pipes named
// like archives, and 7-Zip's AES entries. Info-ZIP and 7-Zip judge the results.
#include "archive/engine/unzipjob.h"
#include "archive/engine/zipaes.h"
#include "archive/engine/ziparchive.h"
#include "archive/engine/zipjob.h"

#include "tempfixture.h"
#include "zipfixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <future>
#include <numeric>
#include <thread>

#include <sys/stat.h>

using namespace zipfixture;

namespace {

// Path of the command-line tool, fixed at compile time from the build-directory macro; only runCli
// starts it.
const QString kCli = QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli");

// Gives the same bytes for the same seed. Each step is a linear congruential update of seed, and
// it keeps bits 24 to 31 of the new state. The tests rely on this output not shrinking when
// compressed, so that they can predict how many volumes a span size yields.
QByteArray noise(int size, quint32 seed)
{
    // Leaving the buffer uninitialized is fine because the loop writes every byte; a size of 0
    // gives an empty array.
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((seed = seed * 1103515245 + 12345) >> 24);
    return out;
}

// Runs the ZipJob on this thread and returns its final state. A given messages list is overwritten
// with the job's messages, and on failure the error text is appended last, so a failed check can
// print all of it.
core::Job::State createZip(const QString &zip, const QString &source, const QList<archive::FSpec> &specs,
                           archive::AddOptions o, QStringList *messages = nullptr)
{
    archive::ZipJob job(zip, source, specs, o);
    job.run();
    if (messages)
        *messages = job.messages() +
                    (job.state() == core::Job::Failed ? QStringList{job.errorText()} : QStringList{});
    return job.state();
}

// Outcome of one extraction, as filled in by extract().
struct Result
{
    core::Job::State state;
    QStringList messages;
    // Counts password questions: one per answer given, plus the one that cancels the job when no
    // passwords are left.
    int passwordAsks = 0;
};

// With indices left as nullopt, every entry is extracted; with a list, only the entries at those
// indices are extracted. passwords is taken by value because the listener removes the answers from
// its front.
Result extract(const QString &zip, const QString &dest, archive::ExtrOptions options = {},
               std::optional<QList<qint64>> indices = std::nullopt, QByteArrayList passwords = {})
{
    archive::UnzipJob job(zip, dest, options, indices);
    Result r{};
    // Each password question takes the next password from the front of the list and cancels the
    // job once the list is empty. With one correct password this gives exactly one ask; with a
    // wrong one first, it gives two.
    job.passwordQuestion().setListener([&](const archive::PasswordQuestion &) {
        ++r.passwordAsks;
        if (passwords.isEmpty())
            job.cancel();
        else
            job.answerPassword(passwords.takeFirst());
    });
    // A clash with an existing file cancels the job instead of overwriting it.
    job.conflictQuestion().setListener([&](const fileops::FileQuestion &) { job.cancel(); });
    // run() returns only when the job ends. The listeners fire during it, while job, r and
    // passwords still live in this frame.
    job.run();
    r.state = job.state();
    r.messages = job.messages();
    if (job.state() == core::Job::Failed)
        r.messages << job.errorText();
    return r;
}

// Maps each extracted file's relative path, with the leading slash dropped, to its bytes. Folders
// and links are left out, and the map is empty when the extraction does not finish.
QMap<QString, QByteArray> entriesOf(const QString &zip)
{
    QMap<QString, QByteArray> out;
    TempTree t;
    if (extract(zip, t.root()).state != core::Job::Finished)
        return out;
    const auto snap = snapshot(t.root());
    for (auto it = snap.begin(); it != snap.end(); ++it) {
        // A snapshot value reads "F 644 new small". The first space sits at index 1, so searching
        // from index 2 finds the space after the mode, and everything past it is the content.
        if (it.value().startsWith('F'))
            out.insert(QString::fromUtf8(it.key().mid(1)), it.value().mid(it.value().indexOf(' ', 2) + 1));
    }
    return out;
}

// Runs `work` on another thread; false when it still waits after a few seconds (then the pipe
// gets writers until it is done, so every waiting reader wakes and the thread can be joined).
bool endsWithoutWaiting(const QString &fifo, const std::function<void()> &work)
{
    // A packaged_task exposes a future, so the main thread can wait for the work with a timeout,
    // which a bare std::thread cannot do.
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    // The verdict is fixed at the ten-second mark; the loop below only brings the thread to an end
    // so that join() can return.
    const bool inTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // Opening non-blocking means this never hangs itself: with no reader on the other end the
        // open just fails and is retried 50 ms later. Closing at once gives a blocked reader
        // end-of-file.
        const int w = ::open(core::encodePath(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0)
            ::close(w);
    }
    thread.join();
    return inTime;
}

// Runs the command-line tool with a time limit; its exit code, or -2 when it had to be killed.
int runCli(const QStringList &args, const QString &cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Standard input is the null device, so a tool that prompts reads end-of-file instead of
    // waiting on the test.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(kCli, args);
    // After 10 s the process is killed and reaped before returning, so no child outlives the
    // check.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    // A crash yields -1. Callers that test code > 0 therefore accept only a normal exit with a
    // failure status.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Each slot with a _data partner runs once per row added there and reads that row's columns with
// QFETCH.
class TestZipFaults : public QObject
{
    Q_OBJECT
private slots:
    void splitSetTakesNewEntries_data();
    void splitSetTakesNewEntries();
    void strayVolumeNameIsNoSplitSet();
    void missingVolumeIsStillReported();
    void overlappingEntriesAreRefused_data();
    void overlappingEntriesAreRefused();
    void pipeNamedLikeAnArchiveIsRefused_data();
    void pipeNamedLikeAnArchiveIsRefused();
    void pbkdf2Vectors();
    void aesArchiveOf7Zip_data();
    void aesArchiveOf7Zip();
};

void TestZipFaults::splitSetTakesNewEntries_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("splitAgain");
    QTest::newRow("add") << QStringLiteral("add") << false;
    QTest::newRow("freshen") << QStringLiteral("freshen") << false;
    QTest::newRow("update") << QStringLiteral("update") << false;
    QTest::newRow("update, split again") << QStringLiteral("update") << true;
}

void TestZipFaults::splitSetTakesNewEntries()
{
    QFETCH(QString, action);
    QFETCH(bool, splitAgain);
    TempTree t;
    // 300000 bytes against a span of 102400 needs three pieces: set.z01, set.z02 and set.zip.
    const QByteArray big = noise(300000, 7); // incompressible: three volumes of 100 KB
    const QString src = t.dir(QStringLiteral("src"));
    t.file(QStringLiteral("src/big.bin"), 0, big);
    t.file(QStringLiteral("src/small.txt"), 0, "old small");
    // The later mtime of 1700000000 makes the rewritten small.txt newer than the archived copy,
    // which is what freshen and update compare.
    TempTree::setMTime(t.path(QStringLiteral("src/small.txt")), 1600000000);
    const QString zip = t.path(QStringLiteral("set.zip"));
    archive::AddOptions o;
    o.spanSize = 100 * 1024;
    QStringList messages;
    QCOMPARE(createZip(zip, src, {{src, true}}, o, &messages), core::Job::Finished);
    QVERIFY(QFileInfo::exists(t.path(QStringLiteral("set.z02"))));

    // A newer small.txt and a new file.
    t.file(QStringLiteral("src/small.txt"), 0, "new small");
    TempTree::setMTime(t.path(QStringLiteral("src/small.txt")), 1700000000);
    t.file(QStringLiteral("src/added.txt"), 0, "added");
    archive::AddOptions again;
    // The plain add row sets neither flag.
    again.freshen = action == QLatin1String("freshen");
    again.update = action == QLatin1String("update");
    // A span of 0 asks for a single archive.
    again.spanSize = splitAgain ? 100 * 1024 : 0;
    QVERIFY2(createZip(zip, src, {{src, true}}, again, &messages) == core::Job::Finished,
             qPrintable(messages.join(QLatin1Char('\n'))));
    // Taking in the split set must not produce even a warning.
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));

    QByteArray log;
    // 7-Zip tests the archive in both cases; Info-ZIP unzip is only run below when no split
    // volumes remain.
    QVERIFY2(run(QStringLiteral("7z"), {QStringLiteral("t"), zip}, {}, &log) == 0, log.constData());
    // Without a span the set became one archive and its old volumes went.
    QCOMPARE(QFileInfo::exists(t.path(QStringLiteral("set.z01"))), splitAgain);
    if (!splitAgain)
        QVERIFY2(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, {}, &log) == 0, log.constData());
    const auto entries = entriesOf(zip);
    QCOMPARE(entries.value(QStringLiteral("big.bin")), big);
    QCOMPARE(entries.value(QStringLiteral("small.txt")), QByteArray("new small"));
    // Freshen only replaces entries the archive already holds, so added.txt is missing in that row
    // alone.
    QCOMPARE(entries.contains(QStringLiteral("added.txt")), action != QLatin1String("freshen"));
}

void TestZipFaults::strayVolumeNameIsNoSplitSet()
{
    TempTree t;
    t.file(QStringLiteral("a.txt"), 0, "alpha");
    t.file(QStringLiteral("b.txt"), 0, "beta");
    const QString zip = t.path(QStringLiteral("x.zip"));
    // Info-ZIP builds a plain two-entry archive with no spanning.
    QCOMPARE(run(QStringLiteral("zip"),
                 {QStringLiteral("-q"), zip, QStringLiteral("a.txt"), QStringLiteral("b.txt")}, t.root()),
             0);
    // The stray file takes the name a first volume of x.zip would have.
    const QString z01 = t.file(QStringLiteral("x.z01"), 0, "left over from something else");
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);

    const auto listing = archive::readZipListing(zip);
    QVERIFY(listing);
    QCOMPARE(listing->size(), 2);
    const QString dest = t.dir(QStringLiteral("dest"));
    const Result r = extract(zip, dest);
    QVERIFY2(r.state == core::Job::Finished, qPrintable(r.messages.join(QLatin1Char('\n'))));
    // split(' ').last() gives the content because "beta" holds no space.
    QCOMPARE(snapshot(dest).value("/b.txt").split(' ').last(), QByteArray("beta"));

    // Added to, it stays one archive and the stray file is none of its business.
    t.file(QStringLiteral("c.txt"), 0, "gamma");
    // Default options, so this adds c.txt without any span.
    QCOMPARE(createZip(zip, t.root(), {{t.path(QStringLiteral("c.txt")), false}}, {}), core::Job::Finished);
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
    QCOMPARE(archive::readZipListing(zip)->size(), 3);
    // The stray file must be left in place, not deleted as an old volume.
    QVERIFY(QFileInfo::exists(z01));
}

void TestZipFaults::missingVolumeIsStillReported()
{
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    // 250000 bytes against a 102400 span gives set.z01, set.z02 and set.zip; z02 is then removed.
    t.file(QStringLiteral("src/big.bin"), 0, noise(250000, 3));
    const QString zip = t.path(QStringLiteral("set.zip"));
    archive::AddOptions o;
    o.spanSize = 100 * 1024;
    QCOMPARE(createZip(zip, src, {{src, true}}, o), core::Job::Finished);
    QVERIFY(QFile::remove(t.path(QStringLiteral("set.z02"))));
    archive::ZipArchive a;
    QVERIFY(!a.open(zip));
    // The error must name the missing volume, not just report failure.
    QVERIFY2(a.errorText().contains(QLatin1String("set.z02")), qPrintable(a.errorText()));
    QCOMPARE(extract(zip, t.dir(QStringLiteral("dest"))).state, core::Job::Failed);
}

// Twenty directory records pointing at the local header of one entry that inflates to a
// megabyte; or one entry whose stated compressed size runs into the directory.
const char *kOverlapping = R"(
out, kind = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('bomb0.bin', b'\0' * (1 << 20))
    if kind == 'directory':
        z.writestr('next.txt', b'next entry ' * 50)
b = bytearray(open(out, 'rb').read())
end = b.rfind(b'PK\x05\x06')
cd_size, cd_off = struct.unpack_from('<II', b, end + 12)
cd = bytearray(b[cd_off:cd_off + cd_size])
if kind == 'directory':
    second = cd.find(b'PK\x01\x02', 4)
    comp = struct.unpack_from('<I', cd, second + 20)[0]
    struct.pack_into('<I', cd, second + 20, comp + 40)
    head = bytes(b[:cd_off])
    local = struct.unpack_from('<I', cd, second + 42)[0]
    h = bytearray(head)
    struct.pack_into('<I', h, local + 18, comp + 40)
    head = bytes(h)
    records = bytes(cd)
    count = 2
else:
    first = bytes(cd)
    records = b''
    for i in range(20):
        name = ('bomb%d.bin' % i).encode()
        r = bytearray(first[:46]) + name
        struct.pack_into('<H', r, 28, len(name))
        struct.pack_into('<H', r, 30, 0)
        struct.pack_into('<H', r, 32, 0)
        records += bytes(r)
    head = bytes(b[:cd_off])
    count = 20
endrec = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(records), len(head), 0)
open(out, 'wb').write(head + records + endrec)
)";

void TestZipFaults::overlappingEntriesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QByteArrayList>("sound"); // what comes out when every entry is ticked
    // In the shared kind, all twenty records copy the first record's fields apart from the name,
    // so every entry points at the same local header.
    QTest::newRow("twenty entries on one stream") << QStringLiteral("shared") << 20 << QByteArrayList{};
    // In the directory kind, bomb0.bin is untouched, so it alone extracts. next.txt's compressed
    // size grows by 40 bytes, in both its record and its local header, so its data runs into the
    // directory.
    QTest::newRow("data runs into the directory")
        << QStringLiteral("directory") << 2 << QByteArrayList{"/bomb0.bin"};
}

void TestZipFaults::overlappingEntriesAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, entries);
    QFETCH(QByteArrayList, sound);
    TempTree t;
    const QString zip = t.path(QStringLiteral("o.zip"));
    QCOMPARE(python(QString::fromLatin1(kOverlapping), {zip, kind}), 0);
    // A megabyte of zeros deflates to well under 4 KiB, so the entries claim far more than the
    // file holds.
    QVERIFY(QFileInfo(zip).size() < 4096);
    if (kind == QLatin1String("shared")) // Info-ZIP refuses it too (it lets the other one pass)
        QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}) != 0);

    // Listing does not judge overlaps: it still reports every record.
    const auto listing = archive::readZipListing(zip);
    QVERIFY(listing);
    QCOMPARE(listing->size(), entries);

    const QString dest = t.dir(QStringLiteral("dest"));
    // With no indices, the whole archive is checked before anything is written. The failure ends
    // with the integrity message, the first message names the overlap, and dest stays empty.
    const Result all = extract(zip, dest);
    QCOMPARE(all.state, core::Job::Failed);
    QCOMPARE(all.messages.last(), archive::UnzipJob::integrityMessage());
    QVERIFY2(all.messages.first().contains(QLatin1String("overlaps")), qPrintable(all.messages.first()));
    QVERIFY(snapshot(dest).isEmpty());

    // Ticked (no test first), each overlapping entry is refused before anything is written.
    QList<qint64> every(entries);
    // Fills every with 0 to entries - 1; for the directory row that is {0, 1}.
    std::iota(every.begin(), every.end(), 0);
    const Result some = extract(zip, dest, {}, every);
    QVERIFY(some.state != core::Job::Finished);
    QCOMPARE(snapshot(dest).keys(), sound);
    // One message per refused entry: 20 for the shared row, 2 - 1 = 1 for the directory row.
    QCOMPARE(some.messages.size(), entries - sound.size());
    for (const QString &m : some.messages)
        QVERIFY2(m.contains(QLatin1String("overlaps")), qPrintable(m));

    archive::ExtrOptions test;
    test.test = true;
    // Test mode also has to report the overlap first.
    const Result tested = extract(zip, dest, test);
    QVERIFY(!tested.messages.isEmpty());
    QVERIFY2(tested.messages.first().contains(QLatin1String("overlaps")),
             qPrintable(tested.messages.first()));
}

void TestZipFaults::pipeNamedLikeAnArchiveIsRefused_data()
{
    QTest::addColumn<QString>("pipe"); // the name of the pipe
    QTest::newRow("the archive") << QStringLiteral("set.zip");
    QTest::newRow("a volume of a split set") << QStringLiteral("set.z01");
}

void TestZipFaults::pipeNamedLikeAnArchiveIsRefused()
{
    QFETCH(QString, pipe);
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    // 150000 bytes against a 102400 span gives set.z01 and set.zip, so either pipe name replaces a
    // real piece of the set.
    t.file(QStringLiteral("src/big.bin"), 0, noise(150000, 5));
    const QString zip = t.path(QStringLiteral("set.zip"));
    archive::AddOptions o;
    o.spanSize = 100 * 1024;
    QCOMPARE(createZip(zip, src, {{src, true}}, o), core::Job::Finished);
    const QString fifo = t.path(pipe);
    // The real file is removed first, because mkfifo fails on an existing name.
    QVERIFY(QFile::remove(fifo));
    QCOMPARE(::mkfifo(core::encodePath(fifo).constData(), 0644), 0);

    archive::ZipArchive a;
    bool opened = true;
    Result r{};
    core::Job::State created = core::Job::Finished;
    QStringList messages;
    // All three calls share one time limit. If any of them blocks opening the FIFO,
    // endsWithoutWaiting returns false and the assertion fails.
    QVERIFY(endsWithoutWaiting(fifo, [&] {
        opened = a.open(zip);
        r = extract(zip, t.dir(QStringLiteral("dest")));
        created = createZip(zip, src, {{src, true}}, {}, &messages);
    }));
    QVERIFY(!opened);
    QVERIFY2(a.errorText().contains(QLatin1String("named pipe")), qPrintable(a.errorText()));
    QCOMPARE(r.state, core::Job::Failed);
    QCOMPARE(created, core::Job::Failed);
    QVERIFY(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo)); // left as it was

    // The command line refuses it too, in time and with a failure status.
    for (const QStringList &args :
         {QStringList{QStringLiteral("unzip"), QStringLiteral("--test"), zip},
          QStringList{QStringLiteral("unzip"), QStringLiteral("--dest"), t.path(QStringLiteral("dest")), zip},
          QStringList{QStringLiteral("zipinfo"), zip},
          QStringList{QStringLiteral("zip"), zip, QStringLiteral("src")}}) {
        // 0 would mean the tool accepted the pipe, -1 a crash and -2 a timeout; only a positive
        // code passes.
        const int code = runCli(args, t.root());
        QVERIFY2(code > 0, qPrintable(args.join(QLatin1Char(' ')) + QStringLiteral(": %1").arg(code)));
    }
}

void TestZipFaults::pbkdf2Vectors()
{
    // RFC 6070.
    QCOMPARE(archive::pbkdf2Sha1("password", "salt", 1, 20).toHex(),
             QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6"));
    QCOMPARE(archive::pbkdf2Sha1("password", "salt", 4096, 20).toHex(),
             QByteArray("4b007901b765489abead49d926f721d065a429c1"));
    // 25 bytes is more than one 20-byte SHA-1 output, so this vector also checks the second
    // derived block.
    QCOMPARE(archive::pbkdf2Sha1("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25)
                 .toHex(),
             QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"));
}

void TestZipFaults::aesArchiveOf7Zip_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("trouble");
    QTest::newRow("AES-256") << QStringLiteral("AES256") << QString();
    QTest::newRow("AES-128") << QStringLiteral("AES128") << QString();
    QTest::newRow("AES-256, a wrong password first") << QStringLiteral("AES256") << QStringLiteral("wrong");
    QTest::newRow("AES-256, a damaged byte in the large entry")
        << QStringLiteral("AES256") << QStringLiteral("damaged");
}

void TestZipFaults::aesArchiveOf7Zip()
{
    QFETCH(QString, method);
    QFETCH(QString, trouble);
    TempTree t;
    const QString src = t.dir(QStringLiteral("src"));
    const QByteArray big = noise(3 * 1000 * 1000, 11); // stored: 7-Zip gives up compressing it
    const QByteArray small = noise(1000, 13);
    // 26 bytes times 4000 gives 104000 bytes of repetitive text, beside the two noise entries.
    const QByteArray text = QByteArray("compressible line of text\n").repeated(4000);
    t.file(QStringLiteral("src/big.bin"), 0, big);
    t.file(QStringLiteral("src/small.bin"), 0, small);
    t.file(QStringLiteral("src/text.txt"), 0, text);
    const QString zip = t.path(QStringLiteral("aes.zip"));
    // -mem= takes the encryption method of the row, and -p sets the password.
    QCOMPARE(run(QStringLiteral("7z"),
                 {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=") + method,
                  QStringLiteral("-pCorrect horse"), zip, QStringLiteral("src")},
                 t.root()),
             0);
    // Flips the lowest bit of byte 1500000, about halfway into the 3 MB entry, and 7-Zip's own
    // test must then fail.
    if (trouble == QLatin1String("damaged")) {
        QFile f(zip);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(1500000)); // well inside the large entry's encrypted data
        char c;
        QVERIFY(f.getChar(&c));
        QVERIFY(f.seek(1500000));
        QVERIFY(f.putChar(char(c ^ 0x01)));
        f.close();
        QByteArray log;
        QVERIFY(run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-pCorrect horse"), zip}, {},
                    &log) != 0);
    }
    QByteArrayList passwords{"Correct horse"};
    // The wrong password differs only in the case of its first letter; the first ask gets it, and
    // the second ask gets the right one.
    if (trouble == QLatin1String("wrong"))
        passwords.prepend("correct horse");

    const QString dest = t.dir(QStringLiteral("dest"));
    const Result r = extract(zip, dest, {}, std::nullopt, passwords);
    // Damage must fail the job after a single password ask and leave nothing in dest. Test mode
    // must then give exactly one message, which names src/big.bin and its authentication code.
    if (trouble == QLatin1String("damaged")) {
        QCOMPARE(r.state, core::Job::Failed);
        QCOMPARE(r.passwordAsks, 1); // damage is not taken for a wrong password
        QVERIFY(snapshot(dest).isEmpty());
        archive::ExtrOptions test;
        test.test = true;
        const Result tested = extract(zip, dest, test, std::nullopt, {"Correct horse"});
        QCOMPARE(tested.passwordAsks, 1);
        QCOMPARE(tested.messages.size(), 1);
        QVERIFY2(tested.messages[0].startsWith(QLatin1String("src/big.bin: ")) &&
                     tested.messages[0].contains(QLatin1String("authentication code")),
                 qPrintable(tested.messages[0]));
        return;
    }
    QVERIFY2(r.state == core::Job::Finished, qPrintable(r.messages.join(QLatin1Char('\n'))));
    QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(QLatin1Char('\n'))));
    // Two asks only in the wrong-password row: the rejected answer and the correct one.
    QCOMPARE(r.passwordAsks, trouble == QLatin1String("wrong") ? 2 : 1);
    const auto snap = snapshot(dest);
    // The same parsing as in entriesOf: the content starts after the space that follows the mode.
    auto bytesOf = [&](const QByteArray &name) {
        const QByteArray v = snap.value(name);
        return v.mid(v.indexOf(' ', 2) + 1);
    };
    QCOMPARE(bytesOf("/src/big.bin"), big);
    QCOMPARE(bytesOf("/src/small.bin"), small);
    QCOMPARE(bytesOf("/src/text.txt"), text);
}

// Generates main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestZipFaults)
#include "test_zipfaults.moc"
