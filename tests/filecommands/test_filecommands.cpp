// The file commands driven through the real main window offscreen, on real files; the
// message boxes are answered through the answerer seam.
#include "../mainwindow/mainfixture.h"

#include "../fileops/fileopstest.h"
#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "desktop/engine/fileclipboard.h"
#include "desktop/engine/trash.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "fileops/ui/conflictdialog.h"
#include "fileops/ui/filecommands_core.h"
#include "fileops/ui/filecommands_dnd.h"
#include "fileops/ui/findwindow.h"
#include "fileops/ui/newlinkdialog.h"
#include "fileops/ui/progressdialog.h"
#include "fileops/ui/propertiesdialog.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"
#include "widgets/jobprogressdialog.h"
#include "widgets/runningjobs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Drives the file commands (copy, cut, paste, delete, destroy, new folder, rename, undo, links,
// drops, properties, find) through a real main window on real temporary trees, then checks what
// ended up on disk. One MainWindow, started in initTestCase, serves most tests. Each test builds a
// TempTree, navigates with go, selects rows with select, triggers commands by object name and
// waits for file operations through runOperation. Every message box reaches an answerer that
// records it as a Box and replies with answer, which init resets to Yes. Box keeps one recorded
// box's text, title and flags.
struct Box
{
    QString text, title;
    int flags;
};

class TestFileCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> m;
    // Every message box shown since the last init, in the order shown; tests compare its size and
    // the text, title or flags of particular entries.
    QList<Box> boxes;
    // The reply given to any box whose low flag bits do not equal core::MbOk; tests set it before
    // a command that asks, and init puts it back to Yes.
    int answer = core::IdYes;

    // All list, tree and command helpers go through the active explorer, so they follow whichever
    // explorer window is active at the time of the call.
    ExplorerWindow *child() { return m->activeExplorer(); }
    explorer::FileListView *list() { return child()->list(); }
    FileCommands *fc() { return m->fileCommands(); }
    // Navigates, then waits for both the listings and the list to report exactly this path as its
    // folder, up to 3 seconds; returns false on timeout so callers can wrap it in QVERIFY.
    bool go(const QString &path)
    {
        child()->navigateTo(path);
        return waitForListings(m.get()) && QTest::qWaitFor([&] { return list()->folder() == path; }, 3000);
    }
    void focusList()
    {
        // A failing QTRY_VERIFY in this helper marks the test failed but returns only from the
        // helper, so the caller's next line still runs.
        activate();
        list()->currentView()->setFocus();
        QTRY_VERIFY(list()->currentView()->hasFocus());
    }
    void focusTree()
    {
        activate();
        child()->tree()->setFocus();
        QTRY_VERIFY(child()->tree()->hasFocus());
    }
    void activate()
    {
        // A popup or another window may have taken the activation.
        QApplication::setActiveWindow(m.get());
        // Polls until the main window reports itself active, up to the default QTRY timeout.
        QTRY_VERIFY(m->isActiveWindow());
    }
    // Selects exactly the named items once the list shows them.
    bool select(const QStringList &names)
    {
        // Waits up to 3 seconds for every name to have a row, since the listing fills in after
        // navigation; if a name is still missing, select returns false without touching the
        // selection.
        if (!QTest::qWaitFor(
                [&] {
                    for (const QString &n : names)
                        if (list()->model()->rowOfName(n) < 0)
                            return false;
                    return true;
                },
                3000))
            return false;
        // Clearing first makes the selection exactly the given names rather than an addition to an
        // earlier one.
        list()->deselectAll();
        for (const QString &n : names)
            list()->setSelected(list()->model()->rowOfName(n), true);
        // The count confirms that each name reached its own row; a repeated name, as in {"a",
        // "a"}, selects one row, gives 1 against 2 and returns false.
        return list()->selectedCount() == names.size();
    }
    // Runs a command that starts a file operation and waits for its end.
    bool runOperation(const std::function<void()> &command)
    {
        // The spy is attached before the command runs. The result is false when no
        // operationFinished arrives within 10 seconds, and tests use this even for commands that
        // end without work, such as a No answer, expecting the signal then too.
        QSignalSpy done(fc(), &FileCommands::operationFinished);
        command();
        return done.wait(10000);
    }
    // A file that cannot be opened yields the marker <missing>, so a comparison with expected
    // content shows a readable value when it fails.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // readlink fails (n < 0) for a path that is not a symbolic link or does not exist, and isLink
    // is then false; otherwise target gets the stored link text, unresolved.
    static bool isLink(const QString &path, QString *target)
    {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
        if (n < 0)
            return false;
        *target = QFile::decodeName(QByteArray(buf, int(n)));
        return true;
    }
    QLineEdit *inlineEditor()
    {
        // The in-place rename editor is taken to be whatever line edit holds application focus;
        // the result is null when nothing has focus or the focus is another kind of widget, which
        // tests use to see the editor close.
        return qApp->focusWidget() ? qobject_cast<QLineEdit *>(qApp->focusWidget()) : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Test mode points the standard locations at test directories, so the settings written
        // next stay apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        writeMainSettings({});
        // The answerer is installed before the window starts, so no box the window shows waits on
        // a real dialog. Boxes whose low four flag bits equal core::MbOk always get IdOk; every
        // other box gets answer.
        widgets::setMessageBoxAnswerer([this](const QString &text, const QString &title, int flags) {
            boxes << Box{text, title, flags};
            return (flags & 0x0f) == core::MbOk ? int(core::IdOk) : answer;
        });
        m = startMain();
        QVERIFY(m->activeExplorer());
        QVERIFY(fc());
    }
    void init()
    {
        // Each test starts with no recorded boxes and a Yes answer, whatever the previous test
        // left.
        boxes.clear();
        answer = core::IdYes;
    }
    void cleanupTestCase()
    {
        // The window goes before the answerer is removed, so any box shown while it is destroyed
        // is still answered.
        m.reset();
        widgets::setMessageBoxAnswerer({});
    }

    void copyCutAndPaste()
    {
        TempTree t;
        t.file(QStringLiteral("src/a.txt"), 0, "alpha");
        t.file(QStringLiteral("src/b.txt"), 0, "beta");
        t.dir(QStringLiteral("dst/inner"));
        t.dir(QStringLiteral("moved"));
        QVERIFY(go(t.path(QStringLiteral("src"))));
        QVERIFY(select({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        // Turning Paste off by hand makes the next check show that the Copy command itself turns
        // Paste on.
        m->command("actPaste")->setEnabled(false);
        m->command("actCopy")->trigger();
        QVERIFY(m->command("actPaste")->isEnabled()); // before the clipboard is looked at again
        const QMimeData *md = QApplication::clipboard()->mimeData();
        // The clipboard carries the GNOME file list: the word copy, then one file URI per line,
        // with no newline after the last.
        QCOMPARE(md->data(QStringLiteral("x-special/gnome-copied-files")),
                 "copy\n" + desktop::fileUri(t.path(QStringLiteral("src/a.txt"))) + '\n' +
                     desktop::fileUri(t.path(QStringLiteral("src/b.txt"))));

        // Paste goes into the tree's folder, not into the folder selected in the list.
        QVERIFY(go(t.path(QStringLiteral("dst"))));
        // Selecting inner sets a trap: a paste into the selected folder would create
        // dst/inner/a.txt, which is checked to be absent.
        QVERIFY(select({QStringLiteral("inner")}));
        QVERIFY(runOperation([&] { m->command("actPaste")->trigger(); }));
        QCOMPARE(read(t.path(QStringLiteral("dst/a.txt"))), QByteArray("alpha"));
        QCOMPARE(read(t.path(QStringLiteral("dst/b.txt"))), QByteArray("beta"));
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("dst/inner/a.txt"))));
        // The source keeps its content, because a copy leaves the original in place.
        QCOMPARE(read(t.path(QStringLiteral("src/a.txt"))), QByteArray("alpha"));

        // A cut ends as a move and clears the clipboard.
        QVERIFY(go(t.path(QStringLiteral("src"))));
        QVERIFY(select({QStringLiteral("a.txt")}));
        m->command("actCut")->trigger();
        // The decoded clipboard carries the cut flag that the Cut command set.
        QVERIFY(desktop::decodeFileClipboard(QApplication::clipboard()->mimeData()).cut);
        QVERIFY(go(t.path(QStringLiteral("moved"))));
        QVERIFY(runOperation([&] { m->command("actPaste")->trigger(); }));
        QCOMPARE(read(t.path(QStringLiteral("moved/a.txt"))), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("src/a.txt"))));
        // After the move the clipboard no longer holds file URIs, so a second paste cannot repeat
        // the move.
        QVERIFY(!desktop::hasFileUris(QApplication::clipboard()->mimeData()));
        // None of the copy, cut or paste steps showed a box.
        QVERIFY(boxes.isEmpty());

        // Text from another program: opening the Edit menu turns Paste off.
        QApplication::clipboard()->setText(QStringLiteral("hello"));
        // Paste is enabled by hand so that the check after the menu shows the menu's aboutToShow
        // itself turned it off for plain text.
        m->command("actPaste")->setEnabled(true);
        // Emitting aboutToShow runs the Edit menu's update without showing the menu; the menu is
        // found by its object name Edit1.
        Q_EMIT m->findChild<QMenu *>(QStringLiteral("Edit1"))->aboutToShow();
        QVERIFY(!m->command("actPaste")->isEnabled());
    }

    void popupPasteIntoItselfIsRefused()
    {
        TempTree t;
        t.file(QStringLiteral("top/f.txt"), 0, "x");
        QVERIFY(go(t.root()));
        QVERIFY(select({QStringLiteral("top")}));
        // The copied item is the folder top itself.
        m->command("actCopy")->trigger();
        // The popup's Paste targets the folder the list shows: here the copied folder itself.
        QVERIFY(go(t.path(QStringLiteral("top"))));
        // runOperation still expects operationFinished, although nothing is copied.
        QVERIFY(runOperation([&] { child()->pasteAction()->trigger(); }));
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("top/top"))));
        // Exactly one box, and its text names the into-itself refusal; QVERIFY2 prints the text if
        // it does not.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.contains(QLatin1String("into itself")), qPrintable(boxes.first().text));
    }

    // The tree's menu (here by the Menu key) names the tree's folder in each command: its
    // Delete takes that folder, whatever the list has selected, and Properties show the folder.
    void treeMenuActsOnItsFolder()
    {
        TempTree t;
        t.file(QStringLiteral("f/a.txt"), 0, "a");
        // other lies outside f, so it shows that Delete took only the tree's folder. Its path also
        // picks the trash directory for the volume.
        const QString other = t.file(QStringLiteral("f2/b.txt"), 0, "b");
        const QString trashDir = desktop::Trash().trashDirFor(other);
        QVERIFY(go(t.path(QStringLiteral("f"))));
        QVERIFY(select({QStringLiteral("a.txt")}));
        // Yes answers the delete confirmation.
        answer = core::IdYes;
        // Opens the tree's context menu with the Menu key while the tree has focus, then waits for
        // it to become the active popup; returns null when none appears.
        auto openMenu = [&]() -> QMenu * {
            focusTree();
            QTest::keyClick(child()->tree(), Qt::Key_Menu);
            QMenu *menu = nullptr;
            // The QTRY_VERIFY sits in a lambda that is called at once, because the macro returns
            // nothing on failure, and that does not fit a function returning QMenu *. A failure
            // leaves menu null, which the caller then checks.
            [&] { QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))); }();
            return menu;
        };
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("mnuTree"));
        QStringList names;
        // Only the commands are compared, by object name and in menu order, without separators.
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        QCOMPARE(names, (QStringList{"treeOpen", "treePaste", "treeDelete", "treeProperties"}));
        QAction *remove = menu->findChild<QAction *>(QStringLiteral("treeDelete"));
        // The menu is hidden before its Delete is triggered, so the command runs with no popup
        // open.
        menu->hide();
        QVERIFY(runOperation([&] { remove->trigger(); }));
        // The whole folder f went, although the list had a.txt inside it selected.
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("f"))));
        QVERIFY(QFileInfo::exists(other));
        bool trashed = false;
        // Finds f's entry among the volume's trash entries and removes both its files part and its
        // info part, so the trash keeps nothing of this test.
        for (const desktop::TrashEntry &e : desktop::Trash::entries(trashDir))
            if (e.originalPath == t.path(QStringLiteral("f"))) {
                trashed = true;
                QDir(e.filesPath()).removeRecursively();
                QFile::remove(e.infoPath());
            }
        QVERIFY(trashed);

        // Properties of the folder the tree shows now.
        QVERIFY(go(t.path(QStringLiteral("f2"))));
        menu = openMenu();
        QVERIFY(menu);
        QAction *props = menu->findChild<QAction *>(QStringLiteral("treeProperties"));
        menu->hide();
        // Properties open a separate top-level window, found below by its object name among the
        // visible top-level widgets.
        props->trigger();
        auto shown = []() -> QWidget * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("PropertiesDialog") && w->isVisible())
                    return w;
            return nullptr;
        };
        QTRY_VERIFY(shown());
        QWidget *dialog = shown();
        auto *name = dialog->findChild<QWidget *>(QStringLiteral("txtName"));
        QVERIFY(name);
        // txtName is read through the generic text property, which needs no cast to its widget
        // class.
        QCOMPARE(name->property("text").toString(), QStringLiteral("f2"));
        dialog->close();
    }

    void deleteToTrashAndForGood()
    {
        TempTree t;
        const QString x = t.file(QStringLiteral("f/x.txt"), 0, "x"),
                      y = t.file(QStringLiteral("f/y.txt"), 0, "y");
        const QString z = t.file(QStringLiteral("f/z.txt"), 0, "z");
        t.dir(QStringLiteral("f/sub"));
        // The trash directory for x's volume. An empty result would leave nothing to check, so the
        // test stops there.
        const QString trashDir = desktop::Trash().trashDirFor(x);
        QVERIFY(!trashDir.isEmpty());
        QVERIFY(go(t.path(QStringLiteral("f"))));

        // The list's selection wins over the tree's focus.
        QVERIFY(select({QStringLiteral("x.txt"), QStringLiteral("y.txt")}));
        // Focus moves to the tree after selecting, so the command sees both a list selection and
        // tree focus.
        focusTree();
        QVERIFY(runOperation([&] { m->command("actDelete")->trigger(); }));
        // A single confirmation covers both items, titled Confirm.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("Confirm"));
        QVERIFY(!QFileInfo::exists(x) && !QFileInfo::exists(y));
        QStringList trashed;
        // The trash entries now record both originals by their original paths.
        for (const desktop::TrashEntry &e : desktop::Trash::entries(trashDir))
            trashed << e.originalPath;
        QVERIFY(trashed.contains(x) && trashed.contains(y));

        // No: nothing happens.
        answer = core::IdNo;
        QVERIFY(select({QStringLiteral("z.txt")}));
        // With No the delete ends without a change, yet operationFinished is still reported.
        QVERIFY(runOperation([&] { m->command("actDelete")->trigger(); }));
        QVERIFY(QFileInfo::exists(z));

        // Shift+Delete deletes for good.
        answer = core::IdYes;
        // The list needs focus for the key press to reach its view.
        focusList();
        QVERIFY(select({QStringLiteral("z.txt")}));
        // Shift+Delete goes to the view as a key event, not through the menu command.
        QVERIFY(
            runOperation([&] { QTest::keyClick(list()->currentView(), Qt::Key_Delete, Qt::ShiftModifier); }));
        QVERIFY(!QFileInfo::exists(z));
        // No trash entry points at z: it was removed, not moved to the trash.
        for (const desktop::TrashEntry &e : desktop::Trash::entries(trashDir))
            QVERIFY(e.originalPath != z);

        // A volume's root is refused before anything is asked (No answers, should it be asked).
        answer = core::IdNo;
        boxes.clear();
        // deleteItems is called directly with the root path, with no selection involved; a count
        // of one means the refusal was the only box.
        fc()->deleteItems({QStringLiteral("/")}, true);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, QStringLiteral("\"/\" is the root of a volume and cannot be deleted."));
        // answer goes back to Yes for the tree delete below.
        answer = core::IdYes;

        // Nothing selected, the keyboard in the tree: the tree's folder goes.
        QVERIFY(go(t.path(QStringLiteral("f/sub"))));
        // An empty selection leaves the tree's folder as the target, because the tree has focus.
        list()->deselectAll();
        focusTree();
        QVERIFY(runOperation([&] { m->command("actDelete")->trigger(); }));
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("f/sub"))));

        // The trash keeps nothing of this test.
        for (const desktop::TrashEntry &e : desktop::Trash::entries(trashDir))
            if (e.originalPath.startsWith(t.root() + QLatin1Char('/'))) {
                // Only entries under this test's root are touched; the slash in the prefix keeps a
                // sibling folder whose name starts with the root's name from matching. Folders and
                // files in the trash need different removal calls.
                QFileInfo(e.filesPath()).isDir() ? (void)QDir(e.filesPath()).removeRecursively()
                                                 : (void)QFile::remove(e.filesPath());
                QFile::remove(e.infoPath());
            }
    }

    void newFolderNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("created");
        // newFolderNames gives the candidate names in the order they are tried; the rows below
        // rely on that order.
        QStringList all = FileCommands::newFolderNames();
        QTest::newRow("first") << QStringList{} << "New Folder";
        QTest::newRow("second") << QStringList{"New Folder"} << "New Folder (2)";
        QTest::newRow("a gap is filled") << QStringList{"New Folder", "New Folder (3)"} << "New Folder (2)";
        // With the first 50 candidates taken, the next one tried is fldr; with 51 taken, fldr
        // itself among them, the result is fldr2.
        QTest::newRow("after fifty") << all.mid(0, 50) << "fldr";
        QTest::newRow("fldr numbered") << all.mid(0, 51) << "fldr2";
        // The file: prefix marks an item to be made as a file, not a folder; a file of that name
        // blocks the name as well.
        QTest::newRow("a file takes the name") << QStringList{"file:New Folder"} << "New Folder (2)";
    }
    void newFolderNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, created);
        TempTree t;
        for (const QString &e : existing)
            e.startsWith(QLatin1String("file:")) ? (void)t.file(e.mid(5)) : (void)t.dir(e);
        QString tried, error;
        // On success createNewFolder returns the full path of the folder it made; tried and error
        // are not looked at here.
        QCOMPARE(FileCommands::createNewFolder(t.root(), &tried, &error), t.path(created));
        QVERIFY(QFileInfo(t.path(created)).isDir());
    }

    void newFolderFromMenuAndPopup()
    {
        TempTree t;
        // An existing New Folder makes the next one New Folder (2).
        t.dir(QStringLiteral("New Folder"));
        QVERIFY(go(t.root()));
        // Tree focus makes Folder1 create the folder in the tree's folder and open its name editor
        // in the tree.
        focusTree();
        m->command("Folder1")->trigger();
        QVERIFY(QFileInfo(t.path(QStringLiteral("New Folder (2)"))).isDir());
        // Its name is being edited in the tree.
        QTRY_VERIFY(inlineEditor());
        QCOMPARE(inlineEditor()->text(), QStringLiteral("New Folder (2)"));
        // Return commits the edited name, which renames the new folder on disk.
        inlineEditor()->setText(QStringLiteral("Projects"));
        QTest::keyClick(inlineEditor(), Qt::Key_Return);
        QTRY_VERIFY(QFileInfo(t.path(QStringLiteral("Projects"))).isDir());
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("New Folder (2)"))));

        // The list's popup makes it in the list's folder and edits it there; Escape keeps the name.
        child()->newFolderAction()->trigger();
        // The rename to Projects freed the name, so the popup's new folder is again New Folder
        // (2).
        QVERIFY(QFileInfo(t.path(QStringLiteral("New Folder (2)"))).isDir());
        QTRY_VERIFY(inlineEditor());
        // The editor's parent is the list view's viewport, which shows that the editing happens in
        // the list, not in the tree.
        QCOMPARE(inlineEditor()->parentWidget(), list()->currentView()->viewport());
        QTest::keyClick(inlineEditor(), Qt::Key_Escape);
        // After Escape the editor closes and the folder keeps the name it was created with.
        QTRY_VERIFY(!inlineEditor());
        QVERIFY(QFileInfo(t.path(QStringLiteral("New Folder (2)"))).isDir());
        QVERIFY(boxes.isEmpty());
    }

    void newFolderError()
    {
        // A folder that cannot hold one: the system's reason in the described text.
        TempTree t;
        const QString file = t.file(QStringLiteral("plain"));
        QString tried, error;
        // A folder inside a plain file cannot be made: the result is empty, tried holds the
        // attempted path and error holds the system's text for ENOTDIR.
        QVERIFY(FileCommands::createNewFolder(file, &tried, &error).isEmpty());
        QCOMPARE(tried, file + QStringLiteral("/New Folder"));
        QCOMPARE(error, QString::fromLocal8Bit(strerror(ENOTDIR)));
        // Skipped as root, because root may write into a folder without write permission.
        if (::geteuid() != 0) {
            const QString ro = t.dir(QStringLiteral("ro"));
            // 0555 removes write permission, so creating inside the folder fails with EACCES.
            TempTree::chmod(ro, 0555);
            QVERIFY(go(ro));
            focusTree();
            m->command("Folder1")->trigger();
            // Write permission comes back before any check, so the TempTree can remove the folder
            // even if a check fails.
            TempTree::chmod(ro, 0755);
            QCOMPARE(boxes.size(), 1);
            // The box joins the attempted path and the system's reason with a blank line between
            // them.
            QCOMPARE(boxes.first().text, QStringLiteral("Unable to create the folder '%1/New Folder'\n\n%2")
                                             .arg(ro, QString::fromLocal8Bit(strerror(EACCES))));
        }
    }

    void renameInPlaceNeverOverwrites()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 0, "A");
        t.file(QStringLiteral("b.txt"), 0, "B");
        QVERIFY(go(t.root()));
        focusList();
        QVERIFY(select({QStringLiteral("a.txt")}));
        // Rename1 opens the in-place editor on the selected item.
        m->command("Rename1")->trigger();
        QTRY_VERIFY(inlineEditor());
        QCOMPARE(inlineEditor()->selectedText(), QStringLiteral("a")); // the extension is kept aside
        // Return commits the new name, and the file's content follows the rename to c.txt.
        inlineEditor()->setText(QStringLiteral("c.txt"));
        QTest::keyClick(inlineEditor(), Qt::Key_Return);
        QCOMPARE(read(t.path(QStringLiteral("c.txt"))), QByteArray("A"));
        // The selection goes with the item to its new place, not to b.txt that took its row.
        QTRY_COMPARE(list()->selectedPaths(), QStringList{t.path(QStringLiteral("c.txt"))});

        QVERIFY(select({QStringLiteral("c.txt")}));
        m->command("Rename1")->trigger();
        QTRY_VERIFY(inlineEditor());
        // b.txt is already taken, so this rename must be refused.
        inlineEditor()->setText(QStringLiteral("b.txt"));
        QTest::keyClick(inlineEditor(), Qt::Key_Return);
        // The refusal is the only box, and both files keep their content, so nothing was
        // overwritten.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.contains(QLatin1String("already exists")),
                 qPrintable(boxes.first().text));
        QCOMPARE(read(t.path(QStringLiteral("b.txt"))), QByteArray("B"));
        QCOMPARE(read(t.path(QStringLiteral("c.txt"))), QByteArray("A"));
    }

    // Edit > Undo names the last operation and Alt+Backspace undoes it, but while the rename
    // editor is open the key undoes the editor's text and touches no file.
    void undoRenameAndTheEditorsKey()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 0, "A");
        QVERIFY(go(t.root()));
        // Clearing the history gives a known start: Undo disabled and showing its plain text.
        m->undoHistory()->clear();
        QAction *undo = m->command("Undo1");
        QVERIFY(!undo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        QCOMPARE(undo->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Backspace));
        // Ctrl+Z belongs to actZip, which is why Undo uses Alt+Backspace.
        QCOMPARE(m->command("actZip")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));

        focusList();
        QVERIFY(select({QStringLiteral("a.txt")}));
        m->command("Rename1")->trigger();
        QTRY_VERIFY(inlineEditor());
        inlineEditor()->setText(QStringLiteral("c.txt"));
        QTest::keyClick(inlineEditor(), Qt::Key_Return);
        QCOMPARE(read(t.path(QStringLiteral("c.txt"))), QByteArray("A"));
        // After the rename, the action's text names the operation and its status tip names the new
        // file.
        QCOMPARE(undo->text(), QStringLiteral("Undo Rename"));
        QVERIFY(undo->isEnabled());
        QVERIFY2(undo->statusTip().contains(QLatin1String("c.txt")), qPrintable(undo->statusTip()));

        // Waits for the renamed item to become the selection before the editor is opened on it
        // again.
        QTRY_COMPARE(list()->selectedPaths(), QStringList{t.path(QStringLiteral("c.txt"))});
        m->command("Rename1")->trigger();
        QTRY_VERIFY(inlineEditor());
        QLineEdit *editor = inlineEditor();
        // The editor opens with the base name selected, so typing zz replaces c and keeps the
        // extension: c.txt becomes zz.txt.
        QTest::keyClicks(editor, QStringLiteral("zz"));
        QCOMPARE(editor->text(), QStringLiteral("zz.txt"));
        // Inside the editor, Alt+Backspace restores c.txt in the text only; the file on disk and
        // the Undo command stay as they were.
        QTest::keyClick(editor, Qt::Key_Backspace, Qt::AltModifier);
        QCOMPARE(editor->text(), QStringLiteral("c.txt"));
        QCOMPARE(read(t.path(QStringLiteral("c.txt"))), QByteArray("A"));
        QVERIFY(!fot::exists(t.path(QStringLiteral("a.txt"))));
        QCOMPARE(undo->text(), QStringLiteral("Undo Rename"));
        // Qt's line edit takes Alt+Backspace as its own undo only under the Windows key scheme
        // (the offscreen platform's), not under the X11, GNOME and KDE ones: a command key the
        // editor does not know itself must still undo only its text.
        undo->setShortcut(QKeySequence(Qt::META | Qt::Key_Backspace));
        // With Undo moved to Meta+Backspace, a key the editor does not handle itself, the editor's
        // text must still return to c.txt.
        QTest::keyClicks(editor, QStringLiteral("yy"));
        QTest::keyClick(editor, Qt::Key_Backspace, Qt::MetaModifier);
        // The shortcut is set back before the checks, so a failing check cannot leave the shared
        // window's Undo on Meta+Backspace for the tests that follow.
        undo->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
        QCOMPARE(editor->text(), QStringLiteral("c.txt"));
        QCOMPARE(read(t.path(QStringLiteral("c.txt"))), QByteArray("A"));
        QCOMPARE(undo->text(), QStringLiteral("Undo Rename"));
        // Escape closes the editor without renaming.
        QTest::keyClick(editor, Qt::Key_Escape);

        // In the list the key undoes the rename.
        focusList();
        // With the list focused, Alt+Backspace reaches the Undo command, which renames c.txt back
        // to a.txt.
        QTest::keyClick(list()->currentView(), Qt::Key_Backspace, Qt::AltModifier);
        QTRY_COMPARE(read(t.path(QStringLiteral("a.txt"))), QByteArray("A"));
        QVERIFY(!fot::exists(t.path(QStringLiteral("c.txt"))));
        // Once the history is empty again, Undo returns to its plain, disabled state.
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        QVERIFY(!undo->isEnabled());
        QVERIFY(boxes.isEmpty());
    }

    void shortcuts()
    {
        TempTree t;
        const QString a = t.file(QStringLiteral("dir/a.txt"), 0, "A");
        QVERIFY(go(t.path(QStringLiteral("dir"))));
        focusList();
        QVERIFY(select({QStringLiteral("a.txt")}));
        // Triggered twice: the second link finds Link to a.txt taken and gets a number before the
        // extension, Link to a (2).txt.
        m->command("CreateShortcut1")->trigger();
        m->command("CreateShortcut1")->trigger();
        QString target;
        QVERIFY(isLink(t.path(QStringLiteral("dir/Link to a.txt")), &target));
        // The link's target is the absolute path of a.txt.
        QCOMPARE(target, a);
        QVERIFY(isLink(t.path(QStringLiteral("dir/Link to a (2).txt")), &target));
        // From the tree: a link to the folder beside it.
        focusTree();
        // With the tree focused and dir as its folder, the link goes into dir's parent and is
        // named Link to dir.
        m->command("CreateShortcut1")->trigger();
        QVERIFY(isLink(t.path(QStringLiteral("Link to dir")), &target));
        QCOMPARE(target, t.path(QStringLiteral("dir")));

        // The New Link dialog never replaces an item.
        QString error;
        // makeLink refuses the name dir because an item already has it, returns empty and explains
        // why in error; dir stays a folder.
        QVERIFY(fileops::NewLinkDialog::makeLink(t.root(), a, QStringLiteral("dir"), &error).isEmpty());
        QVERIFY(error.contains(QLatin1String("already exists")));
        QVERIFY(QFileInfo(t.path(QStringLiteral("dir"))).isDir());
        // With a free name, makeLink returns the link's path, and reading through the link gives
        // a.txt's content.
        QCOMPARE(fileops::NewLinkDialog::makeLink(t.root(), a, QStringLiteral("mine"), &error),
                 t.path(QStringLiteral("mine")));
        QCOMPARE(read(t.path(QStringLiteral("mine"))), QByteArray("A"));
        QVERIFY(boxes.isEmpty());
    }

    void destroyFiles()
    {
        TempTree t;
        const QString a = t.file(QStringLiteral("a.bin"), 0, "secret-a");
        const QString b = t.file(QStringLiteral("b.bin"), 0, "secret-b");
        const QString c = t.file(QStringLiteral("c.bin"), 0, "secret-c");
        t.file(QStringLiteral("keep/inside"), 0, "k");
        QVERIFY(go(t.root()));
        focusList();
        // keep is a folder, selected together with the three files.
        QVERIFY(select({QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin"),
                        QStringLiteral("keep")}));

        // No to the confirmation leaves everything in place.
        answer = core::IdNo;
        m->command("Destroy1")->trigger();
        QCOMPARE(boxes.size(), 1);
        // The box counts 3 files although four items are selected: the folder keep is not counted,
        // and its content survives below.
        QVERIFY(boxes.first().text.startsWith(QLatin1String("You have selected 3 files to destroy.\n")));
        QCOMPARE(boxes.first().title, QStringLiteral("Confirm"));
        QCOMPARE(boxes.first().flags, 0x34);
        QCOMPARE(read(a), QByteArray("secret-a"));

        // A file another program holds locked is reported and left whole; the others go.
        const int fd = ::open(QFile::encodeName(b).constData(), O_RDONLY);
        // An exclusive flock taken here on b keeps it locked while Destroy runs.
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
        boxes.clear();
        answer = core::IdYes;
        // The lock is dropped on the next line and the results are checked right after, which
        // relies on Destroy1 having ended by the time trigger returns.
        m->command("Destroy1")->trigger();
        ::close(fd);
        // Two boxes: the confirmation, then the error naming b.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].text, QStringLiteral("Unable to delete file ") + b);
        QCOMPARE(boxes[1].title, QStringLiteral("Error"));
        QVERIFY(!QFileInfo::exists(a) && !QFileInfo::exists(c));
        QCOMPARE(read(b), QByteArray("secret-b"));
        QCOMPARE(read(t.path(QStringLiteral("keep/inside"))), QByteArray("k"));
    }

    void itemsMenuOnSelectedItems()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"));
        QVERIFY(go(t.root()));
        QVERIFY(select({QStringLiteral("a.txt")}));
        // Emitting the list's itemsMenuRequested with a global point opens the FileCommands items
        // menu there.
        Q_EMIT list()->itemsMenuRequested(list()->mapToGlobal(QPoint(20, 20)));
        QMenu *menu = fc()->itemsMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList names;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        // Object names in menu order, without separators.
        QCOMPARE(names, (QStringList{"Open1", "OpenWithAssociate1", "actCut", "actCopy", "CreateShortcut1",
                                     "mnuItemsDelete", "Rename1", "Destroy1", "Properties1"}));
        menu->hide();
        // After the menu hides, focus is back on the list view.
        QVERIFY(list()->currentView()->hasFocus());
    }

    void openFolders()
    {
        TempTree t;
        t.dir(QStringLiteral("inner/deeper"));
        QVERIFY(go(t.root()));
        focusList();
        QVERIFY(select({QStringLiteral("inner")}));
        // With the list focused, Open on a folder navigates this explorer into it.
        m->command("Open1")->trigger();
        QTRY_COMPARE(list()->folder(), t.path(QStringLiteral("inner")));

        // From the tree: a new explorer window on the folder.
        focusTree();
        // The window count before Open from the tree, so the test can show that exactly one window
        // is added.
        const int windows = m->explorerWindowCount();
        ExplorerWindow *before = child();
        m->command("Open1")->trigger();
        QCOMPARE(m->explorerWindowCount(), windows + 1);
        QVERIFY(child() != before);
        // The new window becomes active, so child() now returns it, and its tree shows inner.
        QTRY_COMPARE(child()->tree()->currentPath(), t.path(QStringLiteral("inner")));
        // Closing the new subwindow restores the count, and an active explorer must remain for the
        // helpers in later tests.
        m->mdiArea->activeSubWindow()->close();
        QTRY_COMPARE(m->explorerWindowCount(), windows);
        QTRY_VERIFY(m->activeExplorer() && m->explorerWindows().contains(m->activeExplorer()));
    }

    void dropActions_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<int>("action");
        QTest::newRow("same volume moves") << 0 << false << int(Qt::MoveAction);
        QTest::newRow("other volume copies") << 0 << true << int(Qt::CopyAction);
        QTest::newRow("ctrl copies") << int(Qt::ControlModifier) << false << int(Qt::CopyAction);
        // Shift forces a move even to another volume, and Ctrl+Shift asks for a link.
        QTest::newRow("shift moves across") << int(Qt::ShiftModifier) << true << int(Qt::MoveAction);
        QTest::newRow("ctrl+shift links")
            << int(Qt::ControlModifier | Qt::ShiftModifier) << false << int(Qt::LinkAction);
    }
    void dropActions()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, otherVolume);
        QFETCH(int, action);
        TempTree t;
        const QString src = t.file(QStringLiteral("a"));
        QString folder = t.dir(QStringLiteral("d"));
        if (otherVolume) {
            struct stat a, b;
            // /dev/shm serves as the other folder only when it exists and lies on a different
            // device from the temporary root; st_dev compares the devices.
            if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(t.root()).constData(), &a) != 0 ||
                a.st_dev == b.st_dev)
                QSKIP("no second volume at hand");
            folder = QStringLiteral("/dev/shm");
        }
        // All three actions are offered, so the chosen action depends only on the modifiers and
        // the volumes.
        QCOMPARE(int(FileDragDrop::chooseAction({src}, folder, Qt::KeyboardModifiers(modifiers),
                                                Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)),
                 action);
    }

    void dropOntoList()
    {
        TempTree t;
        const QString a = t.file(QStringLiteral("src/a.txt"), 0, "A");
        const QString b = t.file(QStringLiteral("src/b.txt"), 0, "B");
        t.dir(QStringLiteral("dst/inner"));
        QVERIFY(go(t.path(QStringLiteral("dst"))));
        // Waits for inner's row, because its rectangle gives the drop point onto the folder item.
        QVERIFY(
            QTest::qWaitFor([&] { return list()->model()->rowOfName(QStringLiteral("inner")) >= 0; }, 3000));
        QAbstractItemView *view = list()->currentView();
        auto drop = [&](const QStringList &paths, const QPoint &pos, Qt::KeyboardModifiers mods) {
            // The drag data uses the same file-list encoding the clipboard uses.
            std::unique_ptr<QMimeData> md(desktop::encodeFileClipboard(paths, false));
            // As a real drag does: an enter makes the viewport the drop target.
            QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, md.get(),
                                  Qt::LeftButton, mods);
            QApplication::sendEvent(view->viewport(), &enter);
            QDropEvent ev(QPointF(pos), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, md.get(),
                          Qt::LeftButton, mods);
            QApplication::sendEvent(view->viewport(), &ev);
            // An accepted drop reports the action taken; an ignored one gives IgnoreAction.
            return ev.isAccepted() ? ev.dropAction() : Qt::IgnoreAction;
        };
        // A point 5 pixels from the viewport's left and bottom edges, below the few rows, so it
        // falls on the background.
        const QPoint background(5, view->viewport()->height() - 5);
        const QPoint inner =
            view->visualRect(list()->model()->index(list()->model()->rowOfName(QStringLiteral("inner")), 0))
                .center();

        // Ctrl onto the background copies into the list's folder.
        Qt::DropAction done = Qt::IgnoreAction;
        // Ctrl onto the background copies into dst, the list's folder; the source stays.
        QVERIFY(runOperation([&] { done = drop({a}, background, Qt::ControlModifier); }));
        QCOMPARE(done, Qt::CopyAction);
        QCOMPARE(read(t.path(QStringLiteral("dst/a.txt"))), QByteArray("A"));
        QCOMPARE(read(a), QByteArray("A"));
        // Shift onto a folder item moves into that folder.
        QVERIFY(runOperation([&] { done = drop({b}, inner, Qt::ShiftModifier); }));
        QCOMPARE(done, Qt::MoveAction);
        QCOMPARE(read(t.path(QStringLiteral("dst/inner/b.txt"))), QByteArray("B"));
        QVERIFY(!QFileInfo::exists(b));
        // Ctrl+Shift links; the taken name gets a number.
        QVERIFY(runOperation([&] { done = drop({a}, background, Qt::ControlModifier | Qt::ShiftModifier); }));
        QString target;
        // a.txt already exists in dst from the first drop, so the link is named a (2).txt.
        QVERIFY(isLink(t.path(QStringLiteral("dst/a (2).txt")), &target));
        QCOMPARE(target, a);
        // A folder dropped onto itself is refused at once.
        QCOMPARE(drop({t.path(QStringLiteral("dst/inner"))}, inner, Qt::ControlModifier), Qt::IgnoreAction);
        // No drop showed a box, the refused one included.
        QVERIFY(boxes.isEmpty());
    }

    void properties()
    {
        TempTree t;
        t.file(QStringLiteral("p/one"), 100);
        t.file(QStringLiteral("p/two"), 200);
        t.file(QStringLiteral("p/sub/three"), 50);
        const QString f = t.file(QStringLiteral("file.txt"), 10);
        // 0644 fixes the starting mode, so the mode after the edits is known.
        TempTree::chmod(f, 0644);

        // p holds three files of 100, 200 and 50 bytes and one folder, sub, which gives 3 files, 1
        // folders and 350 bytes.
        auto *d = fileops::PropertiesDialog::showFor({t.path(QStringLiteral("p"))});
        QSignalSpy counted(d, &fileops::PropertiesDialog::countFinished);
        // The count may finish before the spy is attached, so a missed signal is accepted as long
        // as isCounting is already false.
        QVERIFY(counted.wait(5000) || !d->isCounting());
        QCOMPARE(d->lblContains->text(), QStringLiteral("3 files, 1 folders"));
        QCOMPARE(d->lblSize->text(), QStringLiteral("350 bytes"));
        QCOMPARE(d->lblType->text(), QStringLiteral("Folder"));
        d->close();

        d = fileops::PropertiesDialog::showFor({f});
        QCOMPARE(d->txtName->text(), QStringLiteral("file.txt"));
        QCOMPARE(d->lblLocation->text(), t.root());
        QCOMPARE(d->lblSize->text(), QStringLiteral("10 bytes"));
        QVERIFY(d->chkMode[0]->isEnabled()); // the owner may change them
        d->chkMode[6]->setChecked(false);    // others: read
        d->chkMode[2]->setChecked(true);     // owner: execute
        // accept applies the boxes: 0644 with owner execute added gives 0744, and removing others'
        // read gives 0740.
        d->accept();
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(f).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0740);
    }

    void removingManyItemsReadsTheFreeSpaceOnce()
    {
        // Every removed row used to read the mount table again for the free space.
        TempTree t;
        // 2000 files, so removing them means many row removals in the list.
        t.dir(QStringLiteral("many"));
        QStringList paths;
        for (int i = 0; i < 2000; ++i) {
            const QString p = t.path(QStringLiteral("many/f%1").arg(i));
            QVERIFY(fot::write(p, "x"));
            paths << p;
        }
        QVERIFY(go(t.path(QStringLiteral("many"))));
        // All rows must be listed before the count of free-space reads is taken.
        QTRY_COMPARE(list()->count(), 2000);
        const int before = child()->freeSpaceReads();
        QVERIFY(runOperation([&] { fc()->deleteItems(paths, true); }));
        QTRY_COMPARE(list()->count(), 0);
        // A short pause lets any read that follows the last removal be counted too.
        QTest::qWait(50);
        const int reads = child()->freeSpaceReads() - before;
        qInfo("free space read %d times for 2000 removals", reads);
        // At least one read shows the free space was updated; at most ten allows a few batches,
        // far below one read per removed row.
        QVERIFY2(reads >= 1 && reads <= 10, qPrintable(QString::number(reads)));
    }

    void destroyRunsBesideTheWindowsAndCancels()
    {
        // A large file: the windows keep answering while it is overwritten (a timer on the
        // user interface thread keeps ticking), the progress window shows, and its Cancel
        // keeps the file and says how many passes ran; the next file is not touched.
        TempTree t;
        // 256 << 20 is 256 MiB, enough that the overwrite is still running when the progress
        // window appears.
        const qint64 size = qint64(256) << 20;
        const QString big = t.file(QStringLiteral("big.bin"), size);
        const QString next = t.file(QStringLiteral("next.bin"), 0, "next");
        QVERIFY(go(t.root()));
        focusList();
        QVERIFY(select({QStringLiteral("big.bin"), QStringLiteral("next.bin")}));
        int ticks = 0;
        bool cancelled = false;
        QTimer tick;
        tick.setInterval(20);
        // The slot runs only while the event loop turns during the destroy; the first time it sees
        // the progress window visible, it clicks Cancel, once only.
        connect(&tick, &QTimer::timeout, this, [&] {
            ++ticks;
            auto *progress = m->findChild<widgets::JobProgressDialog *>();
            if (!cancelled && progress && progress->isVisible()) {
                cancelled = true;
                QCOMPARE(progress->windowTitle(), QStringLiteral("Destroying"));
                progress->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
            }
        });
        boxes.clear();
        answer = core::IdYes;
        tick.start();
        // trigger returns after the destroy has ended, with the loop turning meanwhile; the timer
        // stops right after.
        m->command("Destroy1")->trigger();
        tick.stop();
        QVERIFY2(cancelled, "the progress window never showed");
        // The loop kept turning while the job ran (not a count tied to the delay: load lowers it).
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QCOMPARE(boxes.size(), 2); // the confirmation, then what the cancel left
        const QString said = boxes[1].text;
        QVERIFY2(said.startsWith(QStringLiteral("Destroy was cancelled. The file ") + big +
                                 QStringLiteral(" was kept: ")),
                 qPrintable(said));
        // The text names the file and ends with the passes done out of 10.
        QVERIFY2(said.endsWith(QStringLiteral(" of 10 passes had overwritten it.")), qPrintable(said));
        // The cancelled file keeps its full size, and next.bin is untouched.
        QCOMPARE(QFileInfo(big).size(), size);
        QCOMPARE(read(next), QByteArray("next"));
        // No job remains in the running list after the cancel.
        QCOMPARE(m->runningJobs()->count(), 0);
    }

    void closingAsksAboutWorkOfAnySubsystem()
    {
        // Work a subsystem started through the host (any core::JobRunner) is asked about when
        // the main window closes: No keeps both going, Yes cancels it and waits for its end.
        UntilCancelledJob job;
        // The runner's work is job.run(), which keeps going until the job is cancelled, so it is
        // still running through the first close.
        core::JobRunner runner(job, [&job] { job.run(); });
        // A separate main window is started and closed here, leaving the shared one open.
        auto w = startMain();
        widgets::CommandHost *host = w.get();
        // Registering the runner with the host's running jobs is what makes close() ask.
        host->runningJobs()->add(&runner);
        runner.start();

        boxes.clear();
        answer = core::IdNo;
        // With the No answer, close() returns false and the window stays open.
        QVERIFY(!w->close());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, QStringLiteral("A task is still running. Do you want to cancel it?"));
        QVERIFY(runner.isRunning());
        QVERIFY(!job.isCancelled());

        boxes.clear();
        answer = core::IdYes;
        QVERIFY(w->close());
        QCOMPARE(boxes.size(), 1);
        // Yes cancelled the job, and close() returned only after the runner had stopped.
        QVERIFY(!runner.isRunning());
        QCOMPARE(job.state(), core::Job::Cancelled);
    }

    void closingAsksAboutRunningOperations_data()
    {
        QTest::addColumn<bool>("onQuestion"); // the job waits on a conflict, else it copies
        QTest::addColumn<int>("reply");
        QTest::newRow("copying, cancel") << false << int(core::IdYes);
        QTest::newRow("copying, go on") << false << int(core::IdNo);
        QTest::newRow("on a question, cancel") << true << int(core::IdYes);
    }

    void closingAsksAboutRunningOperations()
    {
        QFETCH(bool, onQuestion);
        QFETCH(int, reply);
        TempTree t;
        t.dir(QStringLiteral("src"));
        t.dir(QStringLiteral("dst"));
        // 48 MiB of patterned data, big enough to still be copying when the window closes, and
        // comparable byte for byte afterwards.
        const QByteArray big = fot::pattern(48 << 20);
        QVERIFY(fot::write(t.path(QStringLiteral("src/big.bin")), big));
        QVERIFY(fot::write(t.path(QStringLiteral("src/a.txt")), "new"));
        auto w = startMain();
        // Both completion lambdas capture this shared pointer by value; it stays empty until the
        // operation reports its end.
        auto result = std::make_shared<std::optional<fileops::FileJobResult>>();
        if (onQuestion) {
            // The real Paste: the big file arrives, then a.txt waits on its conflict.
            QVERIFY(fot::write(t.path(QStringLiteral("dst/a.txt")), "old"));
            QApplication::clipboard()->setMimeData(desktop::encodeFileClipboard(
                {t.path(QStringLiteral("src/big.bin")), t.path(QStringLiteral("src/a.txt"))}, false));
            connect(w->fileCommands(), &FileCommands::operationFinished, this,
                    [result](const fileops::FileJobResult &r) { *result = r; });
            w->fileCommands()->pasteInto(t.path(QStringLiteral("dst")));
            // Waits up to 10 seconds for the conflict dialog to become the active modal widget; by
            // then big.bin has arrived and the job is waiting on the question.
            QTRY_VERIFY_WITH_TIMEOUT(
                qobject_cast<fileops::ConflictDialog *>(QApplication::activeModalWidget()), 10000);
        } else {
            // Slowed on the worker thread so that the window closes in the middle of the file.
            auto job = std::make_unique<fileops::FileJob>(
                fileops::FileOp::Copy, fileops::FileJob::intoFolder({t.path(QStringLiteral("src/big.bin"))},
                                                                    t.path(QStringLiteral("dst"))));
            // The progress hook runs on the worker thread; sleeping 100 ms on each report
            // stretches the copy.
            job->setProgressHook([](const fileops::FileProgress &) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            });
            fileops::startFileJob(std::move(job), w.get(), w->runningJobs(),
                                  [result](const fileops::FileJobResult &r) { *result = r; });
            // The first entry in dst must be a part file whose name begins .big.bin.qvpart-, which
            // shows the copy is under way and no finished big.bin exists yet.
            QTRY_VERIFY(fot::entries(t.path(QStringLiteral("dst"))).value(0).startsWith(".big.bin.qvpart-"));
        }
        answer = reply;
        boxes.clear();
        // On Yes, close() cancels the job and waits for it, as the checks after it show.
        const bool closed = w->close();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text,
                 QStringLiteral("A file operation is still running. Do you want to cancel it?"));
        // No keeps the window, and the job finishes on its own with the copy complete.
        if (reply == core::IdNo) {
            QVERIFY(!closed);
            QVERIFY(w->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 20000);
            QVERIFY((*result)->ok);
            QCOMPARE(fot::read(t.path(QStringLiteral("dst/big.bin"))), big);
            return;
        }
        // Closed, and nothing of the job runs any more: it ended before close() returned.
        QVERIFY(closed);
        // The result is already set when close() returns, without any further waiting.
        QVERIFY(result->has_value());
        QVERIFY((*result)->cancelled);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(fot::read(t.path(QStringLiteral("src/big.bin"))), big);
        if (onQuestion) {
            // big.bin was finished before the conflict and stays; a.txt keeps its old content.
            QCOMPARE(fot::entries(t.path(QStringLiteral("dst"))), (QStringList{"a.txt", "big.bin"}));
            QCOMPARE(fot::read(t.path(QStringLiteral("dst/big.bin"))), big);
            QCOMPARE(fot::read(t.path(QStringLiteral("dst/a.txt"))), QByteArray("old"));
        } else {
            // The cancelled copy leaves dst empty, with no big.bin and no part file.
            QCOMPARE(fot::entries(t.path(QStringLiteral("dst"))), QStringList());
        }
    }

    void findShowsTheItem()
    {
        TempTree t;
        t.file(QStringLiteral("logs/old/App.LOG"));
        t.file(QStringLiteral("logs/new.log"));
        t.file(QStringLiteral("logs/notes.txt"));
        QVERIFY(go(t.root()));
        m->command("Find1")->trigger();
        // The find window is looked for as the active popup, then among the visible top-level
        // widgets, and a window found there wins.
        auto *w = qobject_cast<FindWindow *>(QApplication::activePopupWidget());
        for (QWidget *tl : QApplication::topLevelWidgets())
            if (auto *fw = qobject_cast<FindWindow *>(tl); fw && fw->isVisible())
                w = fw;
        QVERIFY(w);
        QCOMPARE(w->txtFolder->text(), t.root());
        // *.log matches App.LOG as well, so the two results are App.LOG and new.log; notes.txt is
        // left out.
        w->txtName->setText(QStringLiteral("*.log"));
        QSignalSpy done(w, &FindWindow::searchFinished);
        w->cmdFind->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(w->lstResults->topLevelItemCount(), 2);

        // showItem navigates the explorer to the item's folder and selects the item.
        w->showItem(t.path(QStringLiteral("logs/old/App.LOG")));
        QTRY_COMPARE(list()->folder(), t.path(QStringLiteral("logs/old")));
        QTRY_COMPARE(list()->selectedPaths(), QStringList{t.path(QStringLiteral("logs/old/App.LOG"))});
        w->close();
    }

    // A folder that can be read but not searched: Find and Properties say that their
    // results miss something, never a plain count.
    void unsearchableFolderIsNoSilentGap()
    {
        // Skipped as root, because root can search the closed folder.
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        TempTree t;
        t.file(QStringLiteral("a/x.log"), 4);
        t.file(QStringLiteral("closed/y.log"), 5);
        // 0644 keeps the folder readable but takes away execute, so its names can be listed but
        // its entries cannot be reached.
        TempTree::chmod(t.path(QStringLiteral("closed")), 0644);
        // The guard restores 0755 however the test leaves, a failed check included, so the
        // TempTree can remove the folder.
        auto restore = qScopeGuard([&] { TempTree::chmod(t.path(QStringLiteral("closed")), 0755); });

        // A FindWindow built directly on the root, apart from the main window's Find command.
        auto *w = new FindWindow(t.root());
        w->txtName->setText(QStringLiteral("*.log"));
        QSignalSpy done(w, &FindWindow::searchFinished);
        w->cmdFind->click();
        QVERIFY(done.wait(5000));
        // One item found, x.log; y.log inside closed is the one item that could not be read.
        QCOMPARE(
            w->lblStatus->text(),
            QStringLiteral("1 item found; some folders could not be searched (1 item could not be read)."));
        w->close();

        auto *d = fileops::PropertiesDialog::showFor({t.root()});
        QSignalSpy counted(d, &fileops::PropertiesDialog::countFinished);
        QVERIFY(counted.wait(5000) || !d->isCounting());
        // Only x.log's 4 bytes could be counted, so the size is shown as a lower bound.
        QCOMPARE(d->lblSize->text(), QStringLiteral("At least 4 bytes"));
        // The 2 folders are a and closed.
        QCOMPARE(d->lblContains->text(), QStringLiteral("1 files, 2 folders; 1 item(s) could not be read"));
        d->close();
    }
};

// QTEST_MAIN creates the application and runs every private slot in declaration order, each _data
// slot feeding the test of the same name; the moc include is needed because the Q_OBJECT class is
// defined in this file.
QTEST_MAIN(TestFileCommands)
#include "test_filecommands.moc"
