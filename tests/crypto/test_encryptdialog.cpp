// The Encrypt/Decrypt dialog driven offscreen: texts by mode, the file list, the checks before a
// run, and runs with per-file and run-ending failures.
#include "core/text/utility.h"
#include "crypto/ui/encryptdialog.h"
#include "filesizelimit.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"
#include "widgets/jobprogressdialog.h"
#include "widgets/runningjobs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// One message box the dialog asked for, as the answerer below saw it: its text, its title, the
// flag word passed in, and the pointer shape at that moment.
struct Shown
{
    QString message, caption;
    // The icon and button kind bits together, compared against core and widgets flag constants
    // such as MbIconWarning or MbIconQuestion | MbChoices.
    int flags;
    int cursor; // the override cursor's shape while it was shown, -1 for none
};

// Looks a child widget up by object name and type, and ends the whole test run with qFatal when
// there is none, so later calls never get a null pointer.
template <typename T> T *child(QObject *o, const char *name)
{
    T *c = o->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Returns an empty array when the file cannot be opened, so a file that should not exist compares
// equal to an empty QByteArray rather than failing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Runs the dialog in the test process and replaces every message box with a recording answerer.
// Each answer is appended to m_shown, and questions with choices take their reply from m_choices,
// front first. init empties both lists before every test function, so the indexes used in the
// checks count from that test's first box.
class TestEncryptDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void textsByMode_data();
    void textsByMode();
    void listsSelectedFilesOnly();
    void checksBeforeRun_data();
    void checksBeforeRun();
    void encryptThenDecryptWithOneBadFile();
    void emptySelectionReportsZero();
    void writeErrorEndsRunAndKeepsDialogOpen();
    void asksBeforeReplacing_data();
    void asksBeforeReplacing();
    void realQuestionBox();
    void runsBesideTheWindowsAndCancels();
    void closingTheMainWindowAsksAboutARun();

private:
    void chooseDestination(EncryptDialog &dialog, const QString &folder);
    // Every box shown since init, oldest first; tests check its size to prove that no other box
    // was shown.
    QList<Shown> m_shown;
    QList<int> m_choices; // the answers to the questions with choices, in turn
};

// Installs the answerer once for the whole class. realQuestionBox and
// closingTheMainWindowAsksAboutARun call this again to put it back after replacing it.
void TestEncryptDialog::initTestCase()
{
    // Keeps standard locations away from the user's real settings while the dialog runs.
    QStandardPaths::setTestModeEnabled(true);
    // The cursor is sampled here, inside the callback, so a test can tell whether the busy pointer
    // of a run was still set while a question was up.
    widgets::setMessageBoxAnswerer([this](const QString &message, const QString &caption, int flags) {
        const QCursor *cursor = QApplication::overrideCursor();
        m_shown.append({message, caption, flags, cursor ? int(cursor->shape()) : -1});
        // The low four bits carry the button kind. A choice question takes the next queued answer,
        // or -1 when the queue is empty, the value the "box closed" rows rely on. Every other box
        // gets OK.
        if ((flags & 0x0F) == widgets::MbChoices)
            return m_choices.isEmpty() ? -1 : m_choices.takeFirst();
        return int(core::IdOk);
    });
}

void TestEncryptDialog::init()
{
    m_shown.clear();
    m_choices.clear();
}

void TestEncryptDialog::cleanupTestCase()
{
    widgets::setMessageBoxAnswerer({});
}

// Selects a folder in the destination tree through its file system model. The two QVERIFYs stop
// the test when the tree has another model or does not know the path.
void TestEncryptDialog::chooseDestination(EncryptDialog &dialog, const QString &folder)
{
    auto *tree = child<QTreeView>(&dialog, "treeDest");
    auto *model = qobject_cast<QFileSystemModel *>(tree->model());
    QVERIFY(model);
    const QModelIndex index = model->index(folder);
    QVERIFY(index.isValid());
    tree->setCurrentIndex(index);
}

// One row per mode. Each row holds the caption, the OK button text, the key label, the source
// group title and the expected dialog height. Width is fixed at 441 in both modes.
void TestEncryptDialog::textsByMode_data()
{
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("height");
    QTest::newRow("encrypt") << false << "Encrypt Files"
                             << "&Encrypt"
                             << "Encryption key:"
                             << " Files to be encrypted " << 320;
    QTest::newRow("decrypt") << true << "Decrypt Files"
                             << "&Decrypt"
                             << "Decryption key:"
                             << " Files to be decrypted " << 253;
}

void TestEncryptDialog::textsByMode()
{
    QFETCH(bool, decrypt);
    QFETCH(QString, caption);
    QFETCH(QString, ok);
    QFETCH(QString, key);
    QFETCH(QString, group);
    QFETCH(int, height);
    TempTree t;
    // An empty selection is enough here: only texts, sizes and initial state are checked.
    EncryptDialog dialog(decrypt, {}, t.root());
    dialog.show();
    QCOMPARE(dialog.Mode, decrypt ? QStringLiteral("D") : QStringLiteral("E"));
    QCOMPARE(dialog.windowTitle(), caption);
    QCOMPARE(child<QPushButton>(&dialog, "cmdOK")->text(), ok);
    QCOMPARE(child<QLabel>(&dialog, "lblKey")->text(), key);
    QCOMPARE(child<QGroupBox>(&dialog, "grpSource")->title(), group);
    // The note about keeping the key shows only when encrypting.
    QCOMPARE(child<QGroupBox>(&dialog, "grpNote")->isVisible(), !decrypt);
    QCOMPARE(child<QLabel>(&dialog, "Label3")->text(),
             QStringLiteral("NOTE: You must keep a record of this key, as it will be necessary in order to "
                            "decrypt the files."));
    QCOMPARE(child<QGroupBox>(&dialog, "GroupBox1")->title(), QStringLiteral(" Select Destination Folder "));
    QCOMPARE(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("Source Folder:"));
    QCOMPARE(child<QLabel>(&dialog, "lblSourceFolder")->text(), t.root());
    QCOMPARE(child<QPushButton>(&dialog, "cmdCancel")->text(), QStringLiteral("&Cancel"));
    QCOMPARE(dialog.size(), QSize(441, height));
    auto *txtKey = child<QLineEdit>(&dialog, "txtKey");
    QCOMPARE(txtKey->echoMode(), QLineEdit::Password);
    QVERIFY(txtKey->text().isEmpty());
    // The tree already has a current folder before the user picks one.
    QVERIFY(child<QTreeView>(&dialog, "treeDest")->currentIndex().isValid());

    // Escape closes the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// Four entries are passed in the order beta.txt, Folder, Alpha.doc, gamma. The list keeps only the
// three files, by bare name and sorted, so both the folder and the given order are dropped.
void TestEncryptDialog::listsSelectedFilesOnly()
{
    TempTree t;
    const QStringList selected = {t.file(QStringLiteral("beta.txt")), t.dir(QStringLiteral("Folder")),
                                  t.file(QStringLiteral("Alpha.doc")), t.file(QStringLiteral("gamma"))};
    EncryptDialog dialog(false, selected, t.root());
    dialog.show();
    auto *list = child<QListWidget>(&dialog, "lstFiles");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    QCOMPARE(names,
             (QStringList{QStringLiteral("Alpha.doc"), QStringLiteral("beta.txt"), QStringLiteral("gamma")}));
}

// Each row fails exactly one check: an empty key in either mode, the tree's first top-level row,
// the source folder itself, or a symbolic link to the source folder.
void TestEncryptDialog::checksBeforeRun_data()
{
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<QString>("key");
    // "link" names a symbolic link to src made in the test body, so the same-folder check has to
    // see past the name.
    QTest::addColumn<QString>("destination"); // "src", "link" (to src), "top", "out"
    QTest::addColumn<QString>("message");
    QTest::newRow("no encryption key") << false << ""
                                       << "out"
                                       << "You must enter an encryption key";
    QTest::newRow("no decryption key") << true << ""
                                       << "out"
                                       << "You must enter a decryption key";
    QTest::newRow("top of the tree") << false << "k"
                                     << "top"
                                     << "You must select a folder as the destination";
    QTest::newRow("source folder") << false << "k"
                                   << "src"
                                   << "Destination folder cannot be the same as source folder";
    QTest::newRow("linked source folder") << true << "k"
                                          << "link"
                                          << "Destination folder cannot be the same as source folder";
}

void TestEncryptDialog::checksBeforeRun()
{
    QFETCH(bool, decrypt);
    QFETCH(QString, key);
    QFETCH(QString, destination);
    QFETCH(QString, message);
    TempTree t;
    const QString file = t.file(QStringLiteral("src/a.txt"), 0, QByteArray("data"));
    t.dir(QStringLiteral("out"));
    // The link is made for every row but is only chosen as the destination in the "linked source
    // folder" row.
    QVERIFY(QFile::link(t.path(QStringLiteral("src")), t.path(QStringLiteral("link"))));
    EncryptDialog dialog(decrypt, {file}, t.path(QStringLiteral("src")));
    dialog.show();
    // "top" picks row 0 under the tree's root index directly, because chooseDestination only
    // accepts paths the model resolves to a folder.
    if (destination == QLatin1String("top")) {
        auto *tree = child<QTreeView>(&dialog, "treeDest");
        tree->setCurrentIndex(tree->model()->index(0, 0, tree->rootIndex()));
    } else {
        chooseDestination(dialog, t.path(destination));
    }
    child<QLineEdit>(&dialog, "txtKey")->setText(key);
    child<QPushButton>(&dialog, "cmdOK")->click();

    // Exactly one warning box, titled Error. The dialog stays open with the key still typed, out
    // stays empty, and src still holds only a.txt.
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].message, message);
    QCOMPARE(m_shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_shown[0].flags, int(core::MbIconWarning));
    QVERIFY(dialog.isVisible());
    QCOMPARE(child<QLineEdit>(&dialog, "txtKey")->text(), key); // entries kept
    QCOMPARE(QDir(t.path(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
             0);
    QCOMPARE(QDir(t.path(QStringLiteral("src"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("a.txt")});
}

// Three files are encrypted into enc with one key. three is then encrypted again under a key that
// differs only in letter case, so decrypting all three with the first key succeeds for two and
// fails for one.
void TestEncryptDialog::encryptThenDecryptWithOneBadFile()
{
    TempTree t;
    const QStringList files = {t.file(QStringLiteral("src/one.txt"), 0, QByteArray("first")),
                               t.file(QStringLiteral("src/two.bin"), 0, QByteArray(9000, 'x')),
                               t.file(QStringLiteral("src/three"), 0, QByteArray("third file"))};
    t.dir(QStringLiteral("enc"));
    t.dir(QStringLiteral("dec"));
    {
        EncryptDialog dialog(false, files, t.path(QStringLiteral("src")));
        dialog.show();
        chooseDestination(dialog, t.path(QStringLiteral("enc")));
        child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("Open Sesame"));
        child<QPushButton>(&dialog, "cmdOK")->click();
        QCOMPARE(m_shown.size(), 1);
        // The count box comes alone: with an empty destination folder there is nothing to ask.
        QCOMPARE(m_shown[0].message, QStringLiteral("3 files encrypted"));
        QCOMPARE(m_shown[0].caption, QStringLiteral("Quorvane"));
        QCOMPARE(m_shown[0].flags, int(core::MbIconInformation));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }
    // 9000 bytes of content plus the 32-byte check header gives 9032. No padding is added.
    QCOMPARE(QFileInfo(t.path(QStringLiteral("enc/two.bin"))).size(), qint64(9032));

    // One file encrypted with another pass phrase.
    {
        // enc/three already exists from the first run, so this run asks one replace question. The
        // queued 0 answers Replace, and the emptied queue proves it was asked exactly once.
        EncryptDialog other(false, {files[2]}, t.path(QStringLiteral("src")));
        other.show();
        chooseDestination(other, t.path(QStringLiteral("enc")));
        child<QLineEdit>(&other, "txtKey")->setText(QStringLiteral("open sesame"));
        m_choices = {0}; // replace
        child<QPushButton>(&other, "cmdOK")->click();
        QVERIFY(m_choices.isEmpty());
    }
    m_shown.clear();

    const QStringList encrypted = {t.path(QStringLiteral("enc/one.txt")),
                                   t.path(QStringLiteral("enc/two.bin")),
                                   t.path(QStringLiteral("enc/three"))};
    EncryptDialog dialog(true, encrypted, t.path(QStringLiteral("enc")));
    dialog.show();
    chooseDestination(dialog, t.path(QStringLiteral("dec")));
    child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("Open Sesame"));
    child<QPushButton>(&dialog, "cmdOK")->click();
    // The failing file gets its own warning box before the run's count box. The run goes on past
    // it and counts only the two good files.
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown[0].message,
             QStringLiteral("Unable to decrypt file ") + t.path(QStringLiteral("enc/three")) +
                 QStringLiteral("\n\nEither it is not an encrypted file,\nor the decryption "
                                "key is incorrect"));
    QCOMPARE(m_shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_shown[0].flags, int(core::MbIconWarning));
    QCOMPARE(m_shown[1].message, QStringLiteral("2 files decrypted"));
    QCOMPARE(dialog.FilesDone, 2);
    QCOMPARE(readAll(t.path(QStringLiteral("dec/one.txt"))), QByteArray("first"));
    QCOMPARE(readAll(t.path(QStringLiteral("dec/two.bin"))), QByteArray(9000, 'x'));
    // The file whose key did not match leaves no output at all.
    QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("dec/three"))));
}

// A selection holding only a folder lists no files. The run still goes ahead and reports a count
// of 0, then closes the dialog.
void TestEncryptDialog::emptySelectionReportsZero()
{
    TempTree t;
    t.dir(QStringLiteral("out"));
    EncryptDialog dialog(false, {t.dir(QStringLiteral("only a folder"))}, t.root());
    dialog.show();
    chooseDestination(dialog, t.path(QStringLiteral("out")));
    child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("k"));
    child<QPushButton>(&dialog, "cmdOK")->click();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].message, QStringLiteral("0 files encrypted"));
    QVERIFY(!dialog.isVisible());
}

// a.bin is 300000 bytes and the limit is 100000, so a.bin fails part way. The failure ends the
// whole run instead of moving on to b.bin.
void TestEncryptDialog::writeErrorEndsRunAndKeepsDialogOpen()
{
    TempTree t;
    const QStringList files = {t.file(QStringLiteral("src/a.bin"), 0, QByteArray(300000, 'a')),
                               t.file(QStringLiteral("src/b.bin"), 0, QByteArray(10, 'b'))};
    t.dir(QStringLiteral("out"));
    EncryptDialog dialog(false, files, t.path(QStringLiteral("src")));
    dialog.show();
    chooseDestination(dialog, t.path(QStringLiteral("out")));
    child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("k"));

    // A file size limit makes the first file's writes fail part way, as a full disk would.
    FileSizeLimit limit(100000);
    QVERIFY(limit.isSet());
    child<QPushButton>(&dialog, "cmdOK")->click();
    // Lifted straight after the click, which returns only once the run has ended, so later file
    // work in the test is not limited.
    limit.lift();

    QCOMPARE(m_shown.size(), 1); // the error only: no count
    // The message is the system's text for EFBIG, shown as an error box with the program's own
    // caption rather than "Error".
    QCOMPARE(m_shown[0].message, qt_error_string(EFBIG));
    QCOMPARE(m_shown[0].caption, QStringLiteral("Quorvane"));
    QCOMPARE(m_shown[0].flags, int(core::MbIconError));
    QVERIFY(dialog.isVisible());
    // The run ended: b.bin was not processed, and a.bin left nothing behind.
    QCOMPARE(
        QDir(t.path(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

// Files a, b, c and d are processed in that order. b, c and d already exist in out, so a is always
// written without a question.
void TestEncryptDialog::asksBeforeReplacing_data()
{
    // Answers, in turn: 0 Replace, 1 Replace All, 2 Skip, 3 Cancel.
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("replaced"); // the existing files (b, c, d) that were replaced
    QTest::addColumn<int>("done");
    for (bool d : {false, true}) {
        const QByteArray dir = d ? "decrypt: " : "encrypt: ";
        // Worked rows: three Replaces give a plus b, c, d, so 4 files. Replace All answers once
        // for all three, also 4. Skip, Replace, Skip writes a and c, so 2. Replace then Cancel
        // writes a and b and never reaches d, so 2. A closed box (-1) ends the run like Cancel
        // after a alone, so 1.
        QTest::newRow(dir + "replace each") << d << QList<int>{0, 0, 0} << "bcd" << 4;
        QTest::newRow(dir + "replace all") << d << QList<int>{1} << "bcd" << 4;
        QTest::newRow(dir + "skip, replace, skip") << d << QList<int>{2, 0, 2} << "c" << 2;
        QTest::newRow(dir + "replace, then cancel") << d << QList<int>{0, 3} << "b" << 2;
        QTest::newRow(dir + "box closed") << d << QList<int>{-1} << "" << 1;
    }
}

void TestEncryptDialog::asksBeforeReplacing()
{
    QFETCH(bool, decrypt);
    QFETCH(QList<int>, answers);
    QFETCH(QString, replaced);
    QFETCH(int, done);
    TempTree t;
    QStringList files;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        files << t.file(QStringLiteral("src/") + QLatin1String(name), 0, QByteArray("new ") + name);
    if (decrypt) {
        // Encrypted first (into an empty folder: nothing to ask), then decrypted.
        EncryptDialog dialog(false, files, t.path(QStringLiteral("src")));
        dialog.show();
        chooseDestination(dialog, t.dir(QStringLiteral("enc")));
        child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("k"));
        child<QPushButton>(&dialog, "cmdOK")->click();
        QCOMPARE(m_shown.size(), 1);
        m_shown.clear();
        // The encrypted copies keep the plain names, so only the folder part of each path changes.
        for (QString &f : files)
            f.replace(QStringLiteral("/src/"), QStringLiteral("/enc/"));
    }
    const QString sourceFolder = QFileInfo(files[0]).absolutePath();
    for (const char *name : {"b.txt", "c.txt", "d.txt"})
        t.file(QStringLiteral("out/") + QLatin1String(name), 0, QByteArray("unrelated ") + name);

    EncryptDialog dialog(decrypt, files, sourceFolder);
    dialog.show();
    chooseDestination(dialog, t.path(QStringLiteral("out")));
    child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("k"));
    m_choices = answers;
    child<QPushButton>(&dialog, "cmdOK")->click();

    QVERIFY(m_choices.isEmpty());
    // One box per queued answer plus the closing count, and no more: the queue must also be empty,
    // so every answer was used.
    QCOMPARE(m_shown.size(), answers.size() + 1);
    const QString out = t.path(QStringLiteral("out"));
    QCOMPARE(m_shown[0].message, QStringLiteral("A file named “b.txt” already exists in ") + out +
                                     (decrypt ? QStringLiteral(".\n\nReplace it with the decrypted file?")
                                              : QStringLiteral(".\n\nReplace it with the encrypted file?")));
    for (int i = 0; i < answers.size(); ++i) {
        QCOMPARE(m_shown[i].caption, QStringLiteral("Replace or Skip"));
        QCOMPARE(m_shown[i].flags, int(core::MbIconQuestion) | widgets::MbChoices);
        // While a question is up, the pointer is the normal arrow, not the busy pointer set for
        // the run.
        QCOMPARE(m_shown[i].cursor, int(Qt::ArrowCursor)); // not the busy pointer of the run
    }
    // Cancelling ends the run and keeps what was done, with the count.
    QCOMPARE(m_shown.last().message, QString::number(done) + (decrypt ? QStringLiteral(" files decrypted")
                                                                      : QStringLiteral(" files encrypted")));
    QCOMPARE(dialog.FilesDone, done);
    QVERIFY(!dialog.isVisible());

    QVERIFY(QFileInfo::exists(t.path(QStringLiteral("out/a.txt"))));
    for (const char *name : {"b.txt", "c.txt", "d.txt"}) {
        const QByteArray now = readAll(t.path(QStringLiteral("out/") + QLatin1String(name)));
        // A replaced file either holds the decrypted text again or, when encrypting, has 4 + 5 +
        // 32 = 41 bytes: "new ", a five-character name, and the 32-byte header. A file that was
        // not replaced keeps its "unrelated" text.
        if (replaced.contains(QLatin1Char(name[0])))
            QCOMPARE(decrypt ? now : QByteArray::number(now.size()),
                     decrypt ? QByteArray("new ") + name : QByteArray::number(4 + 5 + 32));
        else
            QCOMPARE(now, QByteArray("unrelated ") + name);
    }
    // Exactly a, b, c and d, hidden files included, so a cancelled or skipped file leaves no
    // partial or temporary file behind.
    QCOMPARE(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 4);
}

// Shows the real question box instead of the recording answerer, and checks its four buttons and
// that one Replace All answers both existing files.
void TestEncryptDialog::realQuestionBox()
{
    TempTree t;
    const QStringList files = {t.file(QStringLiteral("src/a"), 0, "a"),
                               t.file(QStringLiteral("src/b"), 0, "b")};
    t.file(QStringLiteral("out/a"), 0, "old a");
    t.file(QStringLiteral("out/b"), 0, "old b");
    EncryptDialog dialog(false, files, t.path(QStringLiteral("src")));
    dialog.show();
    chooseDestination(dialog, t.path(QStringLiteral("out")));
    child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("k"));

    // The real box: the question on top with its four answers; Replace All answers both files.
    widgets::setMessageBoxAnswerer({});
    QStringList buttons;
    int questions = 0;
    // Polls every 10 ms for the active modal box, since click() below does not return until the
    // run ends. After answering the question it keeps polling, so the count box that follows is
    // accepted as well.
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        // Only the replace question has this title. Any other modal box here is taken to be the
        // closing count.
        if (box->windowTitle() == QLatin1String("Replace or Skip")) {
            ++questions;
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QLatin1String("Replace &All"))
                    b->click();
            QTimer::singleShot(10, answer);
        } else {
            box->accept(); // the count
        }
    };
    QTimer::singleShot(0, answer);
    child<QPushButton>(&dialog, "cmdOK")->click();
    // Puts the recording answerer back for the tests that follow.
    initTestCase();

    QCOMPARE(questions, 1);
    // Sorted so the check does not depend on button order in the box. "&" sorts before letters,
    // and "Cancel" before "Replace &All".
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("&Replace"), QStringLiteral("&Skip"),
                                   QStringLiteral("Cancel"), QStringLiteral("Replace &All")}));
    QCOMPARE(dialog.FilesDone, 2);
    // One byte of content plus the 32-byte header: b was replaced without a second question.
    QCOMPARE(QFileInfo(t.path(QStringLiteral("out/b"))).size(), qint64(1 + 32));
}

void TestEncryptDialog::runsBesideTheWindowsAndCancels()
{
    // A large file: the windows keep answering while it is encrypted (a timer on the user
    // interface thread keeps ticking), the progress window shows, and its Cancel ends the
    // run with nothing written, the count said as after a cancelled question.
    TempTree t;
    // qint64(256) << 20 is 268435456 bytes, large enough that the progress window shows before the
    // file is done.
    const QStringList files = {t.file(QStringLiteral("src/big.bin"), qint64(256) << 20),
                               t.file(QStringLiteral("src/small"), 0, QByteArray("s"))};
    t.dir(QStringLiteral("out"));
    EncryptDialog dialog(false, files, t.path(QStringLiteral("src")));
    dialog.show();
    chooseDestination(dialog, t.path(QStringLiteral("out")));
    child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("k"));

    int ticks = 0;
    bool cancelled = false;
    QTimer tick;
    tick.setInterval(20);
    // Ticks only while the event loop turns during click(). The first time the progress window is
    // seen visible, its Cancel is pressed once, while the dialog still reports a running job.
    connect(&tick, &QTimer::timeout, this, [&] {
        ++ticks;
        auto *progress = dialog.findChild<widgets::JobProgressDialog *>();
        if (!cancelled && progress && progress->isVisible()) {
            cancelled = true;
            QVERIFY(dialog.isRunning());
            child<QPushButton>(progress, "cmdCancel")->click();
        }
    });
    tick.start();
    child<QPushButton>(&dialog, "cmdOK")->click();
    tick.stop();

    QVERIFY2(cancelled, "the progress window never showed");
    // The window's loop kept turning while the job ran (a job on the window's thread gives none
    // before the end); a count tied to the show delay failed on a loaded machine (5 of 10).
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    // Cancelling ends the run with the count box alone: 0 files, dialog closed, and the partly
    // written big.bin removed.
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].message, QStringLiteral("0 files encrypted"));
    QCOMPARE(dialog.FilesDone, 0);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(
        QDir(t.path(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void TestEncryptDialog::closingTheMainWindowAsksAboutARun()
{
    // The run is kept by the running work its opener gave it: asked about, cancelled and
    // waited for before that window goes, its output removed.
    TempTree t;
    const QStringList files = {t.file(QStringLiteral("src/big.bin"), qint64(256) << 20)};
    t.dir(QStringLiteral("out"));
    // The owner stands in for the opening window. Passing jobs to the dialog registers the run
    // there, so that closing the owner has to deal with it.
    QWidget owner;
    widgets::RunningJobs jobs(&owner);
    EncryptDialog dialog(false, files, t.path(QStringLiteral("src")), &owner, &jobs);
    dialog.show();
    chooseDestination(dialog, t.path(QStringLiteral("out")));
    child<QLineEdit>(&dialog, "txtKey")->setText(QStringLiteral("k"));
    m_choices.clear();
    bool ended = false;
    // Fires 100 ms into the run, while click() is still inside it. The first endAll asks, gets OK
    // instead of Yes and leaves the run going. The second, answered Yes, cancels it, waits for it
    // and leaves no job counted.
    QTimer::singleShot(100, this, [&] {
        QCOMPARE(jobs.count(), 1);
        m_shown.clear();
        QVERIFY(!jobs.endAll()); // the answerer says OK, not Yes: the run goes on
        QVERIFY(dialog.isRunning());
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].message,
                 QStringLiteral("A file encryption is still running. Do you want to cancel it?"));
        widgets::setMessageBoxAnswerer(
            [](const QString &, const QString &, int) { return int(core::IdYes); });
        QVERIFY(jobs.endAll());
        QCOMPARE(jobs.count(), 0);
        ended = true;
    });
    child<QPushButton>(&dialog, "cmdOK")->click();
    // The lambda above replaced the answerer, so the recording one is installed again for later
    // tests.
    initTestCase();
    QVERIFY(ended);
    QCOMPARE(
        QDir(t.path(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

QTEST_MAIN(TestEncryptDialog)
#include "test_encryptdialog.moc"
