// The Group Rename and Change File Date/Time dialogs driven offscreen over a real explorer
// window's selection: what they list, their messages, and what reaches the files.
#include "../mainwindow/mainfixture.h"
#include "core/text/utility.h"
#include "explorer/engine/filelistmodel.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "fileutil/ui/filedatedialog.h"
#include "fileutil/ui/grouprenamedialog.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <sys/stat.h>

using namespace fileutil;

// Qt Test cases for the two file dialogs; m_shown gathers every message box the code under test
// raises, so each case can check the boxes' text and title.
class TestFileUtilDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test-only locations, so the real user's settings are
    // neither read nor written.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void selectionListsFilesOnlyInOrder();
    void groupRename();
    void fileDateOkAndCancel();
    void commandsOfTheMainWindow();

private:
    // One message box as the answerer received it: its text and its title.
    struct Shown
    {
        QString text, title;
    };
    QList<Shown> m_shown;
};

// Each case starts with an empty record and an answerer that logs every box and answers OK, so no
// modal box blocks the offscreen run.
void TestFileUtilDialogs::init()
{
    m_shown.clear();
    widgets::setMessageBoxAnswerer([this](const QString &text, const QString &title, int) {
        m_shown.append({text, title});
        return int(core::IdOk);
    });
}

void TestFileUtilDialogs::cleanup()
{
    // The empty function removes the answerer, so no later box appends to this object's list.
    widgets::setMessageBoxAnswerer({});
}

// b.txt, folder and a.txt are selected in that order, and c.txt is left unselected; the expected
// result has the two files in name order, so it follows the listing and not the order of
// selection.
void TestFileUtilDialogs::selectionListsFilesOnlyInOrder()
{
    TempTree t;
    t.file("b.txt", 3);
    t.file("a.txt", 5);
    t.file("c.txt");
    t.dir("folder");
    ExplorerWindow w;
    w.resize(600, 400);
    w.show();
    w.navigateTo(t.root());
    // Rows exist only after the listing for this folder has finished filling, so the test waits
    // for that (up to 10 s) before it selects anything.
    QVERIFY(QTest::qWaitFor([&] { return w.list()->folder() == t.root() && !w.isFilling(); }, 10000));
    explorer::FileListView *list = w.list();
    for (const char *name : {"b.txt", "folder", "a.txt"})
        list->setSelected(list->model()->rowOfName(QLatin1String(name)), true);
    // selectedFiles reads the window's list, so it sees the three rows just selected.
    const QList<SelectedFile> files = selectedFiles(&w);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].path, t.path("a.txt")); // display order (by name), the folder left out
    QCOMPARE(files[1].path, t.path("b.txt"));
    QCOMPARE(files[0].caption, QStringLiteral("a.txt"));
    // Size and date text come from the listing itself; only their presence is checked, not their
    // format.
    QVERIFY(!files[0].sizeText.isEmpty() && !files[0].dateText.isEmpty());
}

void TestFileUtilDialogs::groupRename()
{
    TempTree t;
    const QString doc = t.file("a.doc", 0, "doc"), xls = t.file("a.xls", 0, "xls"), rtf = t.file("b.rtf");
    const QList<SelectedFile> files = {
        {doc, "a.doc", {}, {}}, {xls, "a.xls", {}, {}}, {rtf, "b.rtf", {}, {}}};
    GroupRenameDialog dialog(t.root(), files);
    dialog.show();
    auto *list = dialog.findChild<QListWidget *>("lstFiles");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(1)->text(), QStringLiteral("a.xls"));
    QVERIFY(dialog.findChild<QRadioButton *>()->isChecked()); // Replace comes first, preselected
    auto *ext = dialog.findChild<QLineEdit *>("txtExt");
    auto *rename = dialog.findChild<QPushButton *>("cmdRename");

    // Blanks count as no extension: an error box appears, the dialog stays open and a.doc is not
    // touched.
    ext->setText(QStringLiteral("  "));
    rename->click();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].text, QStringLiteral("No new extension specified"));
    QCOMPARE(m_shown[0].title, QStringLiteral("Error"));
    QVERIFY(dialog.isVisible());
    QVERIFY(QFile::exists(doc));

    m_shown.clear();
    // The leading dot is stripped, and the box shows the stripped form ("bak").
    ext->setText(QStringLiteral(".bak"));
    rename->click();
    // The dialog is accepted even though one file failed; the failure arrives as one message box,
    // and the status bar counts the two renames that worked (a.doc and b.rtf).
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(ext->text(), QStringLiteral("bak"));
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].text, QStringLiteral("Unable to rename file a.xls: a file named a.bak exists"));
    QCOMPARE(dialog.findChild<QStatusBar *>("Status1")->currentMessage(), QStringLiteral("Files renamed: 2"));
    // a.xls keeps its name because a.bak already existed when its turn came.
    QVERIFY(QFile::exists(t.path("a.bak")) && QFile::exists(xls) && QFile::exists(t.path("b.bak")));
}

void TestFileUtilDialogs::fileDateOkAndCancel()
{
    // Berlin is UTC+1 in January and February, so a local time entered in the dialog maps to UTC
    // one hour earlier; tzset makes the C library read the new TZ now.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    TempTree t;
    const QString a = t.file("a"), b = t.file("b");
    // Both files get one fixed mtime first, so the Cancel check below can see that nothing
    // changed.
    QVERIFY(TempTree::setMTime(a, 1000000000) && TempTree::setMTime(b, 1000000000));
    const QList<SelectedFile> files = {{a, "a", "0 KB", "x"}, {b, "b", "0 KB", "y"}};
    {
        FileDateDialog dialog(t.root(), files);
        dialog.show();
        auto *rows = dialog.findChild<QTreeWidget *>("lstFiles");
        QCOMPARE(rows->topLevelItemCount(), 2);
        // Column 2 shows the dateText passed in ("y" for b), not a date read from disk.
        QCOMPARE(rows->topLevelItem(1)->text(2), QStringLiteral("y"));
        dialog.findChild<QPushButton *>("cmdCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(qint64(QFileInfo(a).lastModified().toSecsSinceEpoch()), qint64(1000000000));

    FileDateDialog dialog(t.root(), files);
    dialog.show();
    dialog.findChild<QDateEdit *>("txtDate")->setDate(QDate(2024, 1, 15));
    dialog.findChild<QTimeEdit *>("txtTime")->setTime(QTime(8, 30, 1));
    dialog.findChild<QPushButton *>("cmdOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(m_shown.isEmpty());
    // Local 2024-01-15 08:30:01 in Berlin is 07:30:01 UTC, but the expected value has 07:30:00, so
    // the test requires the typed seconds to be dropped.
    const qint64 expected = QDateTime(QDate(2024, 1, 15), QTime(7, 30, 0), Qt::UTC).toSecsSinceEpoch();
    for (const QString &f : {a, b}) {
        struct stat st;
        // stat reads st_mtime in whole seconds for each file, showing that every listed file, not
        // only the first, got the new time.
        QCOMPARE(::stat(QFile::encodeName(f).constData(), &st), 0);
        QCOMPARE(qint64(st.st_mtime), expected);
    }
}

// Answers the next modal dialog of `objectName` once it is up.
static void whenShown(const char *objectName, std::function<void(QWidget *)> act)
{
    // The poll lives in a shared_ptr so that later timer callbacks can call the same function
    // again.
    auto poll = std::make_shared<std::function<void()>>();
    // The poll holds itself weakly: a strong hold would be a cycle that never goes away.
    *poll = [objectName, act, self = std::weak_ptr<std::function<void()>>(poll)] {
        QWidget *w = QApplication::activeModalWidget();
        // While no modal widget is up, or a different one is, the poll tries again every 20 ms.
        if (!w || w->objectName() != QLatin1String(objectName)) {
            if (auto next = self.lock())
                QTimer::singleShot(20, [next] { (*next)(); });
            return;
        }
        act(w);
    };
    // The first check is queued before the caller triggers the command; the modal dialog's own
    // event loop then runs it.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

void TestFileUtilDialogs::commandsOfTheMainWindow()
{
    // The commands take the active window's folder and selected files (folders left out), and
    // Change Date/Time refreshes the list so that the new date shows.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    TempTree t;
    t.file("a.doc");
    t.file("b.doc");
    t.dir("sub.doc");
    // The main window starts from empty settings.
    writeMainSettings({});
    auto m = startMain();
    ExplorerWindow *w = m->activeExplorer();
    w->navigateTo(t.root());
    QVERIFY(QTest::qWaitFor([&] { return w->list()->folder() == t.root() && !w->isFilling(); }, 10000));
    explorer::FileListView *list = w->list();
    list->setFocus();
    // sub.doc is a folder; it is selected on purpose, so the test can check that the command
    // leaves it out.
    for (const char *name : {"a.doc", "b.doc", "sub.doc"})
        list->setSelected(list->model()->rowOfName(QLatin1String(name)), true);

    QStringList listed;
    // The handler must be registered before trigger(), because trigger() blocks in the modal
    // dialog until the dialog closes.
    whenShown("frmGroupRename", [&listed](QWidget *d) {
        auto *files = d->findChild<QListWidget *>("lstFiles");
        for (int i = 0; i < files->count(); ++i)
            listed << files->item(i)->text();
        d->findChild<QLineEdit *>("txtExt")->setText(QStringLiteral("txt"));
        d->findChild<QPushButton *>("cmdRename")->click();
    });
    m->command("GroupRename1")->trigger();
    // Only the two files reach the dialog, in display order.
    QCOMPARE(listed, (QStringList{"a.doc", "b.doc"}));
    QVERIFY(QFile::exists(t.path("a.txt")) && QFile::exists(t.path("b.txt")));
    QVERIFY(QFileInfo(t.path("sub.doc")).isDir());
    // The selection stays on the same items under their new names (not on whatever took the
    // renamed ones' rows).
    const auto selectedSorted = [list] {
        // The order of selectedPaths is not under test, so the paths are sorted before comparing.
        QStringList paths = list->selectedPaths();
        paths.sort();
        return paths;
    };
    // QTRY because the list refreshes after the renames, not within trigger().
    QTRY_COMPARE(selectedSorted(), (QStringList{t.path("a.txt"), t.path("b.txt"), t.path("sub.doc")}));

    // The renamed row appears only once the list has refreshed.
    QTRY_VERIFY(list->model()->rowOfName(QStringLiteral("a.txt")) >= 0);
    const int row = list->model()->rowOfName(QStringLiteral("a.txt"));
    list->setSelected(row, true);
    list->setFocus();
    // The command's enabled state may lag behind the new selection and focus, so the test waits
    // for it.
    QTRY_VERIFY(m->command("ChangeDateTime1")->isEnabled());
    whenShown("frmFileDate", [](QWidget *d) {
        d->findChild<QDateEdit *>("txtDate")->setDate(QDate(2001, 2, 3));
        d->findChild<QTimeEdit *>("txtTime")->setTime(QTime(4, 5, 6));
        d->findChild<QPushButton *>("cmdOK")->click();
    });
    m->command("ChangeDateTime1")->trigger();
    // 2001-02-03 04:05:06 in Berlin is 03:05:06 UTC.
    const qint64 expected = QDateTime(QDate(2001, 2, 3), QTime(3, 5, 6), Qt::UTC).toSecsSinceEpoch();
    QCOMPARE(QFileInfo(t.path("a.txt")).lastModified().toSecsSinceEpoch(), expected);
    // The model keeps mtime in milliseconds, hence /1000; QTRY waits for the refresh that shows
    // the new date.
    QTRY_COMPARE(list->model()->entry(list->model()->rowOfName(QStringLiteral("a.txt"))).mtime / 1000,
                 expected);
}

QTEST_MAIN(TestFileUtilDialogs)
#include "test_fileutildialogs.moc"
