// Group rename: the new names, the typed extension's rules, and renames that keep the file
// (same inode) and never replace another.
#include "core/fs/pathcodec.h"
#include "core/text/errnotext.h"
#include "fileutil/engine/grouprename.h"
#include "tempfixture.h"

#include <QtTest>
#include <sys/stat.h>

using fileutil::ExtensionMode;

namespace {

// lstat does not follow a symbolic link; a failed lstat gives 0.
ino_t inodeOf(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? st.st_ino : 0;
}

// A file that cannot be opened yields "<missing>", so a comparison with the expected content fails
// with a readable value.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Engine-level tests of group rename: name building, extension checks and the job's renames on a
// real temporary folder.
class TestGroupRename : public QObject
{
    Q_OBJECT
private slots:
    void newNames_data();
    void newNames();
    void typedExtension_data();
    void typedExtension();
    void renamesKeepFilesAndNeverReplace();
    void hardLinkUnderTheNewNameIsKept();
    void sameNameCountsAsRenamed_data();
    void sameNameCountsAsRenamed();
    void failureSaysWhy();
    void bytesOfTheListingAreUsed();
};

// Each row gives a name, the typed text, the mode and the expected name. For example,
// "archive.tar.gz" with "txt" replaces only the last part and gives "archive.tar.txt", while
// ".bashrc" has no extension, so "bak" is appended and gives ".bashrc.bak".
void TestGroupRename::newNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("expected");
    QTest::newRow("replace") << "report.doc"
                             << "txt" << false << "report.txt";
    QTest::newRow("replace, leading dot typed") << "report.doc"
                                                << ".txt" << false << "report.txt";
    // Only one leading dot is stripped: "..txt" becomes ".txt", and the name becomes
    // "report..txt".
    QTest::newRow("replace, two dots typed") << "report.doc"
                                             << "..txt" << false << "report..txt";
    QTest::newRow("replace last of two") << "archive.tar.gz"
                                         << "txt" << false << "archive.tar.txt";
    QTest::newRow("append") << "report.doc"
                            << "txt" << true << "report.doc.txt";
    QTest::newRow("no dot gets one") << "README"
                                     << "txt" << false << "README.txt";
    QTest::newRow("dot-file has no extension") << ".bashrc"
                                               << "bak" << false << ".bashrc.bak";
    QTest::newRow("dot-file with extension") << ".config.old"
                                             << "bak" << false << ".config.bak";
    // A trailing dot counts as an empty extension, which "txt" replaces: "notes." becomes
    // "notes.txt".
    QTest::newRow("trailing dot") << "notes."
                                  << "txt" << false << "notes.txt";
    // Blanks make the text empty only when nothing else is there; here the surrounding blanks are
    // kept as typed, giving "a. t x ".
    QTest::newRow("blanks kept inside") << "a.doc"
                                        << " t x " << false << "a. t x ";
}

void TestGroupRename::newNames()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, append);
    QFETCH(QString, expected);
    QString error;
    // usableExtension cleans up the typed text first; renamedName then applies the mode to its
    // result.
    const QString ext = fileutil::usableExtension(typed, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(fileutil::renamedName(name, ext, append ? ExtensionMode::Append : ExtensionMode::Replace),
             expected);
}

// Text made only of blanks or control characters is refused as empty; a slash and a NUL are both
// refused with the slash message.
void TestGroupRename::typedExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "No new extension specified";
    QTest::newRow("blanks") << "   "
                            << "No new extension specified";
    QTest::newRow("controls") << "\t\r\n"
                              << "No new extension specified";
    QTest::newRow("slash moves the file") << "x/../../y"
                                          << "The new extension may not contain \"/\"";
    QTest::newRow("NUL cuts the name")
        << QStringLiteral("tx") + QChar(0) + QStringLiteral("t") << "The new extension may not contain \"/\"";
}

void TestGroupRename::typedExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QString said;
    // On refusal the result is empty and the reason goes to the out parameter.
    QVERIFY(fileutil::usableExtension(typed, &said).isEmpty());
    QCOMPARE(said, error);
}

void TestGroupRename::renamesKeepFilesAndNeverReplace()
{
    TempTree t;
    const QString doc = t.file("a.doc", 0, "the doc"), xls = t.file("a.xls", 0, "the sheet");
    const QString last = t.file("b.rtf", 0, "b");
    // The inode is taken before the run, so a match afterwards shows that a.doc was moved, not
    // copied.
    const ino_t docInode = inodeOf(core::encodePath(doc));
    // a.doc becomes a.bak first, so a.xls then finds a.bak taken; b.rtf still becomes b.bak.
    fileutil::GroupRenameJob job({doc, xls, last}, QStringLiteral("bak"), ExtensionMode::Replace);
    QStringList notices;
    QList<int> countAtNotice;
    // The listener is called from inside run(); countAtNotice records that the refusal came after
    // exactly one rename.
    job.setNoticeListener([&](const QString &text) {
        notices << text;
        countAtNotice << job.renamed();
        QVERIFY(job.acknowledge()); // the job asked and waits for this answer
    });
    // One refusal is enough for FinishedWithFailures, but the job goes on with the remaining
    // files.
    QCOMPARE(job.run(), core::Job::FinishedWithFailures);
    QCOMPARE(job.renamed(), 2);
    QCOMPARE(notices, QStringList{QStringLiteral("Unable to rename file a.xls: a file named a.bak exists")});
    QCOMPARE(countAtNotice, QList<int>{1});
    // The first file moved (same inode); the second was refused and did not replace it.
    QCOMPARE(inodeOf(core::encodePath(t.path("a.bak"))), docInode);
    QCOMPARE(contentOf(t.path("a.bak")), QByteArray("the doc"));
    QCOMPARE(contentOf(xls), QByteArray("the sheet"));
    QVERIFY(!QFile::exists(doc));
    QCOMPARE(contentOf(t.path("b.bak")), QByteArray("b"));
}

void TestGroupRename::hardLinkUnderTheNewNameIsKept()
{
    // Two links of one file share the inode as on a case-insensitive volume, but they are two
    // names: renaming one onto the other must fail and keep both.
    TempTree t;
    const QString a = t.file("h.doc", 0, "x");
    // The link gives the same file a second name that differs only in case; POSIX rename() between
    // two links to one inode does nothing and reports success, so this case needs its own refusal.
    QVERIFY(::link(QFile::encodeName(a).constData(), QFile::encodeName(t.path("h.DOC")).constData()) == 0);
    // The result is an errno value; EEXIST means the target name was kept.
    QCOMPARE(fileutil::renameKeepingTarget(core::encodePath(a), core::encodePath(t.path("h.DOC"))), EEXIST);
    QVERIFY(QFile::exists(a));
    QVERIFY(QFile::exists(t.path("h.DOC")));
}

void TestGroupRename::sameNameCountsAsRenamed_data()
{
    // The number of names the file has when the job runs.
    QTest::addColumn<int>("links");
    QTest::newRow("one link") << 1;
    QTest::newRow("two links") << 2;
    QTest::newRow("three links") << 3;
}

void TestGroupRename::sameNameCountsAsRenamed()
{
    // The new extension equals the old one: the name stays, and that is a rename done.
    QFETCH(int, links);
    TempTree t;
    const QString doc = t.file("same.txt", 0, "kept");
    // Each pass adds one more hard link, so the file ends up with `links` names.
    for (int i = 1; i < links; ++i)
        QVERIFY(::link(QFile::encodeName(doc).constData(),
                       QFile::encodeName(t.path(QStringLiteral("link%1").arg(i))).constData()) == 0);
    fileutil::GroupRenameJob job({doc}, QStringLiteral("txt"), ExtensionMode::Replace);
    QStringList notices;
    job.setNoticeListener([&](const QString &text) {
        notices << text;
        job.acknowledge();
    });
    // Finished, with no failures: a name that stays the same is not a collision, however many
    // links the file has.
    QCOMPARE(job.run(), core::Job::Finished);
    QCOMPARE(job.renamed(), 1);
    QVERIFY(notices.isEmpty());
    QCOMPARE(contentOf(doc), QByteArray("kept"));
}

void TestGroupRename::failureSaysWhy()
{
    TempTree t;
    const QString gone = t.path("gone.doc");
    // The path names a file that was never created.
    fileutil::GroupRenameJob job({gone}, QStringLiteral("txt"), ExtensionMode::Replace);
    QStringList notices;
    job.setNoticeListener([&](const QString &text) {
        notices << text;
        job.acknowledge();
    });
    QCOMPARE(job.run(), core::Job::FinishedWithFailures);
    // The notice is the fixed prefix and the file's name, followed by the system text for the
    // errno value.
    QCOMPARE(notices,
             QStringList{QStringLiteral("Unable to rename file gone.doc: ") + core::errnoText(ENOENT)});
}

void TestGroupRename::bytesOfTheListingAreUsed()
{
    // A name that is not UTF-8 (and its U+FFFD twin beside it) is renamed by its own bytes.
    TempTree t;
    // Paths are built as raw bytes, since the odd name cannot round-trip through a QString.
    const QByteArray folder = QFile::encodeName(t.root());
    const QByteArray odd = folder + "/r\xff.doc";
    const QString twin = t.file(QStringLiteral("r\uFFFD.doc"), 0, "twin");
    // The file is created with POSIX open on the byte path, so its name keeps the exact bytes.
    const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "odd", 3), ssize_t(3));
    ::close(fd);
    // decodePath gives the job its QString form; the job must rename by the original bytes, not by
    // that form re-encoded.
    fileutil::GroupRenameJob job({core::decodePath(odd)}, QStringLiteral("txt"), ExtensionMode::Replace);
    QCOMPARE(job.run(), core::Job::Finished);
    struct stat st;
    QCOMPARE(::lstat((folder + "/r\xff.txt").constData(), &st), 0);
    QCOMPARE(contentOf(twin), QByteArray("twin"));
    QVERIFY(!QFile::exists(t.path(QStringLiteral("r\uFFFD.txt"))));
}

// These cases use no widgets, so no QApplication is created.
QTEST_APPLESS_MAIN(TestGroupRename)
#include "test_grouprename.moc"
