// The launchers in the main window, offscreen: the Run box and its history, the user tools'
// dialog, stored forms and menu items, a Tools command's candidates and the clipboard viewer.
#include "../mainwindow/mainfixture.h"
#include "core/text/utility.h"
#include "explorer/engine/filelistmodel.h"
#include "explorer/ui/filelistview.h"
#include "fakeprograms.h"
#include "tools/engine/usertools.h"
#include "tools/ui/clipboardviewer.h"
#include "tools/ui/launchercommands.h"
#include "tools/ui/networkdrivedialogs.h"
#include "tools/ui/usertoolsdialog.h"
#include "widgets/appmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <csignal>

class TestLaunchersUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runBoxHistory();
    void runBoxTellsWhatCannotRun();
    void userToolsMenuAndStart();
    void userToolGetsTheSelection();
    void deleteFirstOfThreeRows();
    void incompleteRowIsRefused();
    void calculatorCandidates();
    void disconnectListsBesideTheWindow();
    void clipboardViewerFollowsChanges();

private:
    // The text of each message box the answerer caught, in order; cleared before every test.
    QStringList m_shown;
};

void TestLaunchersUi::initTestCase()
{
    // Points QStandardPaths at test locations, so the settings written here stay away from the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLaunchersUi::init()
{
    m_shown.clear();
    // Message boxes become this callback: it records the text and answers OK, so no dialog waits
    // for a click.
    widgets::setMessageBoxAnswerer([this](const QString &text, const QString &, int) {
        m_shown << text;
        return int(core::IdOk);
    });
}

void TestLaunchersUi::cleanup()
{
    widgets::setMessageBoxAnswerer({});
}

void TestLaunchersUi::runBoxHistory()
{
    FakePrograms fake;
    const QString prog = fake.add(QStringLiteral("prog"));
    writeMainSettings({});
    auto m = startMain();
    const QString folder = fake.dir(QStringLiteral("shown"));
    m->activeExplorer()->navigateTo(folder);
    // The Run box runs in the active folder, so the test waits for navigation to land there first.
    QVERIFY(QTest::qWaitFor([&] { return m->activeFolder() == folder; }, 10000));
    auto *box = m->findChild<QComboBox *>(QStringLiteral("cboRun"));
    QVERIFY(box->isEnabled());
    auto runLine = [&](const QString &line) {
        box->setEditText(line);
        QTest::keyClick(box, Qt::Key_Return); // as typed: the box has the focus
    };
    auto items = [box] {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    runLine(QStringLiteral("prog readme.txt"));
    // The line ran in the folder shown, prog getting its full path and the one argument.
    QCOMPARE(fake.recorded(QStringLiteral("prog")), (QStringList{folder, prog, "readme.txt"}));
    runLine(QStringLiteral("prog readme.txt"));
    // The repeat equals the first entry, so the history keeps a single item.
    QCOMPARE(items(), QStringList{"prog readme.txt"});
    m->findChild<QPushButton *>(QStringLiteral("cmdRun"))->setEnabled(true);
    box->setEditText(QStringLiteral("prog other"));
    // The Run button takes the same path as Return; "prog other" goes to the top of the history.
    m->findChild<QPushButton *>(QStringLiteral("cmdRun"))->click();
    runLine(QStringLiteral("prog readme.txt"));
    // "prog readme.txt" now differs from the first entry, so it is added again, although it is
    // already lower down.
    QCOMPARE(items(), (QStringList{"prog readme.txt", "prog other", "prog readme.txt"}));
    QCOMPARE(box->currentText(), QStringLiteral("prog readme.txt"));
    runLine(QString()); // the shell runs nothing, and the history stays as it is
    QCOMPARE(items().size(), 3);
    // Every line ran, the empty one included, so no message box appeared.
    QVERIFY(m_shown.isEmpty());
}

void TestLaunchersUi::runBoxTellsWhatCannotRun()
{
    FakePrograms fake;
    fake.add(QStringLiteral("prog"));
    writeMainSettings({});
    auto m = startMain();
    const QString folder = fake.dir(QStringLiteral("shown"));
    fake.add(folder + QStringLiteral("/planted"));
    // "." comes first in PATH, yet the program planted in the folder shown must still not be
    // found.
    qputenv("PATH", ".:" + QFile::encodeName(fake.bin()));
    m->activeExplorer()->navigateTo(folder);
    QVERIFY(QTest::qWaitFor([&] { return m->activeFolder() == folder; }, 10000));
    auto *box = m->findChild<QComboBox *>(QStringLiteral("cboRun"));
    box->setEditText(QStringLiteral("prog first"));
    QTest::keyClick(box, Qt::Key_Return); // as typed: the box has the focus
    QCOMPARE(box->count(), 1);
    // A typo and a program planted in the folder shown: the shell finds neither.
    for (const QString &line : {QStringLiteral("porg readme.txt"), QStringLiteral("planted")}) {
        m_shown.clear();
        box->setEditText(line);
        QTest::keyClick(box, Qt::Key_Return); // as typed: the box has the focus
        // The verdict arrives later from the shell, hence the retrying compare.
        QTRY_COMPARE(m_shown, QStringList{"Unable to run command"});
        // A line that could not run is not added to the history, but the edit text keeps it as
        // typed.
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->itemText(0), QStringLiteral("prog first"));
        QCOMPARE(box->currentText(), line);
    }
    QVERIFY(fake.recorded(QStringLiteral("planted"), 200).isEmpty());
}

void TestLaunchersUi::userToolsMenuAndStart()
{
    FakePrograms fake;
    const QString prog = fake.add(QStringLiteral("notes"));
    writeMainSettings(
        {{"UserTool1", QStringLiteral("\b")}, {"UserTool3", QStringLiteral("N&otes\bnotes --new")}});
    auto m = startMain();
    auto item = [&m](int n) { return m->command(QStringLiteral("mnuUserTool%1").arg(n)); };
    QVERIFY(!item(1)->isVisible());
    QVERIFY(!item(2)->isVisible());
    QVERIFY(item(3)->isVisible());
    // The item text is the slot number as a mnemonic, then the description with its own "&" kept.
    QCOMPARE(item(3)->text(), QStringLiteral("&3 N&otes"));
    item(3)->trigger();
    // mid(1) skips the working folder line.
    QCOMPARE(fake.recorded(QStringLiteral("notes")).mid(1), (QStringList{prog, "--new"}));

    // Written after start, so the menu is rebuilt over all nine items to pick it up.
    m->settings()->setString(tools::userToolKey(4), QStringLiteral("Broken\bno-such-program"));
    tools::buildUserToolsMenu(
        m->settings(), {item(1), item(2), item(3), item(4), item(5), item(6), item(7), item(8), item(9)});
    item(4)->trigger();
    // The failure message names the command's program.
    QCOMPARE(m_shown, QStringList{"Unable to execute command no-such-program"});
}

void TestLaunchersUi::userToolGetsTheSelection()
{
    FakePrograms fake;
    const QString argv = fake.addArgvWriter(QStringLiteral("argv"));
    const QString folder = fake.dir(QStringLiteral("shown"));
    for (const char *name : {"a b.txt", "it's \"q\".txt", "other.txt"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // %d gives the folder shown and %F the selected files.
    writeMainSettings({{"UserTool1", QStringLiteral("Show\bargv %d %F")}});
    auto m = startMain();
    ExplorerWindow *w = m->activeExplorer();
    w->navigateTo(folder);
    // Waits until the list shows the folder and has finished filling, so rowOfName finds each
    // file.
    QVERIFY(QTest::qWaitFor([&] { return w->list()->folder() == folder && !w->isFilling(); }, 10000));
    explorer::FileListView *list = w->list();
    for (const char *name : {"a b.txt", "it's \"q\".txt"})
        list->setSelected(list->model()->rowOfName(QLatin1String(name)), true);
    m->command(QStringLiteral("mnuUserTool1"))->trigger();
    const QByteArray shown = QFile::encodeName(folder);
    // One start, since %F takes all items: $0, the folder, then only the two selected files, each
    // as one argument.
    QCOMPARE(fake.argvs(QStringLiteral("argv"), 1),
             (QList<QList<QByteArray>>{
                 {QFile::encodeName(argv), shown, shown + "/a b.txt", shown + "/it's \"q\".txt"}}));
    QVERIFY(m_shown.isEmpty());
    // The dialog says what the codes stand for.
    tools::UserToolsDialog dialog(m->settings());
    auto *codes = dialog.findChild<QLabel *>(QStringLiteral("lblFieldCodes"));
    QVERIFY(codes && codes->text().contains(QStringLiteral("%F")));
}

void TestLaunchersUi::deleteFirstOfThreeRows()
{
    writeMainSettings({{"UserTool1", QStringLiteral("One\bone")},
                       {"UserTool2", QStringLiteral("Two\btwo")},
                       {"UserTool3", QStringLiteral("Three\bthree")}});
    auto m = startMain();
    tools::UserToolsDialog dialog(m->settings());
    dialog.show();
    QTableWidget *grid = dialog.grid();
    // The grid is loaded from the stored slots when the dialog is made.
    QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("Three"));
    // Column 1 is selected, yet the whole row is deleted.
    grid->setCurrentCell(0, 1);
    dialog.findChild<QPushButton *>(QStringLiteral("cmdDelete"))->click();
    // The rows below move up and an empty row is added at the end, so the grid keeps nine rows.
    QCOMPARE(grid->rowCount(), 9);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Two"));
    QCOMPARE(grid->item(8, 1)->text(), QString());
    // Deleting touches only the grid; settings change on OK.
    QCOMPARE(m->settings()->readString(QStringLiteral("UserTool1")), QStringLiteral("One\bone")); // not yet
    dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m->settings()->readString(QStringLiteral("UserTool1")), QStringLiteral("Two\btwo"));
    QCOMPARE(m->settings()->readString(QStringLiteral("UserTool2")), QStringLiteral("Three\bthree"));
    // Slots left empty are written as a lone separator, down to slot 9.
    QCOMPARE(m->settings()->readString(QStringLiteral("UserTool3")), QStringLiteral("\b"));
    QCOMPARE(m->settings()->readString(QStringLiteral("UserTool9")), QStringLiteral("\b"));
}

void TestLaunchersUi::incompleteRowIsRefused()
{
    writeMainSettings({{"UserTool1", QStringLiteral("One\bone")}});
    auto m = startMain();
    tools::UserToolsDialog dialog(m->settings());
    dialog.show();
    // Row 1 gets a description with no command.
    dialog.grid()->item(1, 0)->setText(QStringLiteral("Described only"));
    dialog.grid()->item(0, 1)->setText(QStringLiteral("changed"));
    dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    // OK is refused with this message, so the dialog stays open.
    QCOMPARE(m_shown,
             QStringList{"You have entered one or more tools with\neither the description or command blank"});
    QVERIFY(dialog.isVisible());
    // Nothing is saved, not even the complete change made to row 0.
    QCOMPARE(m->settings()->readString(QStringLiteral("UserTool1")), QStringLiteral("One\bone"));
    // Slot 2 was never written.
    QCOMPARE(m->settings()->readString(QStringLiteral("UserTool2")), QString());
}

void TestLaunchersUi::calculatorCandidates()
{
    FakePrograms fake;
    writeMainSettings({});
    auto m = startMain();
    QAction *calc = m->command("Calculator1");
    // The command stays enabled even when no candidate is found.
    QVERIFY(calc->isEnabled());
    calc->trigger();
    // The fixture's PATH holds only its bin, empty so far, so no calculator is found.
    QCOMPARE(m_shown, QStringList{"Unable to run Calculator"});
    const QString xcalc = fake.add(QStringLiteral("xcalc"));
    calc->trigger();
    // value(1) is $0, the full path in bin.
    QCOMPARE(fake.recorded(QStringLiteral("xcalc")).value(1), xcalc);
    // No second message.
    QCOMPARE(m_shown.size(), 1);
}

void TestLaunchersUi::disconnectListsBesideTheWindow()
{
    // A gio that lists only once released: the dialog is there meanwhile, and closing it ends gio.
    FakePrograms fake;
    const QString record = fake.dir(QStringLiteral("record"));
    // Records its own pid, then lists one mount only once "release" exists.
    fake.addScript(QStringLiteral("gio"), "echo $$ > \"$QV_RECORD/gio.pid\"\n"
                                          "while [ ! -e \"$QV_RECORD/release\" ]; do /bin/sleep 0.05; done\n"
                                          "echo 'Mount(0): share on host -> smb://host/share/'\n");
    auto gioPid = [&record] {
        QFile f(record + QStringLiteral("/gio.pid"));
        return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : pid_t(0);
    };
    // Making the dialog starts gio.
    auto closed = std::make_unique<tools::DisconnectDriveDialog>();
    QTRY_VERIFY_WITH_TIMEOUT(gioPid() > 0, 20000);
    const pid_t first = gioPid();
    closed.reset();
    // kill with signal 0 only checks for the process; it failing shows closing the dialog ended
    // gio.
    QVERIFY(::kill(first, 0) != 0);

    // Removed so the next wait sees the second gio's pid, not the first's.
    QFile::remove(record + QStringLiteral("/gio.pid"));
    tools::DisconnectDriveDialog dialog;
    auto *mounts = dialog.findChild<QListWidget *>(QStringLiteral("lstMounts"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"));
    QCOMPARE(mounts->count(), 0);
    // Nothing is listed while gio runs, so OK stays disabled.
    QVERIFY(!ok->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(gioPid() > 0, 20000);
    QFile release(record + QStringLiteral("/release"));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();
    // Once released, gio prints one mount line and the dialog lists it.
    QTRY_COMPARE_WITH_TIMEOUT(mounts->count(), 1, 20000);
    // The item keeps the URI from after "->" as its data.
    QCOMPARE(mounts->item(0)->data(Qt::UserRole).toString(), QStringLiteral("smb://host/share/"));
    QVERIFY(ok->isEnabled());
}

void TestLaunchersUi::clipboardViewerFollowsChanges()
{
    tools::ClipboardViewer viewer;
    viewer.show();
    QApplication::clipboard()->setText(QStringLiteral("hello"));
    // The viewer follows the clipboard through the event loop, hence the retrying compare.
    QTRY_COMPARE(viewer.shownKind(), QStringLiteral("text"));
    auto *formats = viewer.findChild<QListWidget *>(QStringLiteral("lstFormats"));
    QVERIFY(formats->findItems(QStringLiteral("text/plain"), Qt::MatchExactly).size() == 1);
    // setMimeData takes ownership of this object.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))});
    QApplication::clipboard()->setMimeData(data);
    QTRY_COMPARE(viewer.shownKind(), QStringLiteral("files"));
    auto *files = viewer.findChild<QListWidget *>(QStringLiteral("lstFiles"));
    // A file URL is shown as its local path.
    QCOMPARE(files->item(0)->text(), QStringLiteral("/tmp/a b.txt"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QApplication::clipboard()->setImage(picture);
    QTRY_COMPARE(viewer.shownKind(), QStringLiteral("picture"));
}

// QTEST_MAIN makes a QApplication, needed for the widgets and the clipboard.
QTEST_MAIN(TestLaunchersUi)
#include "test_launchers_ui.moc"
