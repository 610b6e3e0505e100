/*
 * Runs one shown main window through all of its tests and works in its first explorer window,
 * using go to navigate and to wait for the listing before checking. The checks cover status-panel
 * totals, selection and the commands it enables, focus in the tree, odd and undecodable names,
 * unreadable and vanished folders, history by command and by key, sorting, popup menus from the
 * keyboard, and Delete and F2 keeping the keyboard in the list. Because the window lives through
 * the whole run, tests put back what they change, such as sort mode, view style and the
 * message-box answerer, while history entries pile up from earlier tests.
 */
#include "mainfixture.h"

#include "app/ui/application.h"
#include "core/fs/pathcodec.h"
#include "core/text/utility.h"
#include "desktop/engine/trash.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/statuspanels.h"
#include "fileops/ui/filecommands_core.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <fcntl.h>
#include <unistd.h>

class TestExplorer : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> m;
    // The first explorer window, the one the main window starts with; every test works in it.
    ExplorerWindow *child() { return m->explorerWindows().first(); }
    // True only when every window finished listing within the default ten seconds.
    bool go(const QString &path)
    {
        child()->navigateTo(path);
        return waitForListings(m.get());
    }
    // Names in model row order, which the sort checks compare as the shown order.
    QStringList listed()
    {
        QStringList names;
        auto *model = child()->list()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->entry(r).name;
        return names;
    }

private slots:
    // A single window for the whole run, so each test must leave it in a state the next one can
    // use.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        writeMainSettings({});
        m = startMain();
    }
    void cleanupTestCase() { m.reset(); }

    void statusTotals()
    {
        TempTree t;
        QVERIFY(go(t.root()));
        // Panel 0 holds the folder totals, panel 1 the selection, and panel 2 the free disk space.
        QCOMPARE(child()->statusPanels()->text(0), QStringLiteral("Total: 0 items"));
        t.file(QStringLiteral("empty"));
        // The file is made after the listing; the panel must catch up within 3 s without a new
        // navigation.
        QTRY_COMPARE_WITH_TIMEOUT(child()->statusPanels()->text(0), QStringLiteral("Total: 1 item"), 3000);
        t.file(QStringLiteral("big"), 1048575);
        t.dir(QStringLiteral("sub"));
        // 0 + 1048575 bytes, one byte below 1 MiB, show as 1024KB; the folder counts as an item
        // but adds no size.
        QTRY_COMPARE_WITH_TIMEOUT(child()->statusPanels()->text(0), QStringLiteral("Total: 3 items, 1024KB"),
                                  3000);
        QVERIFY(child()->statusPanels()->text(2).startsWith(QStringLiteral(" Disk free space: ")));
        QCOMPARE(child()->windowTitle(), t.root());
    }

    void selectionTotalsAndCommands()
    {
        TempTree t;
        t.file(QStringLiteral("small.txt"), 500);
        t.file(QStringLiteral("photo.TIFF"), 3000);
        t.file(QStringLiteral("data.ZIP"), 10);
        t.dir(QStringLiteral("folder"));
        QVERIFY(go(t.root()));
        explorer::FileListView *list = child()->list();
        list->setFocus();
        // Row of a name in the model, so the test does not depend on the sort order.
        auto rowOf = [&](const char *n) { return list->model()->rowOfName(QLatin1String(n)); };

        list->setSelected(rowOf("small.txt"), true);
        // 500 bytes show as 0KB; the figures in this test fit rounding to the nearest KB, as 3010
        // bytes give 3KB below.
        QTRY_COMPARE(child()->statusPanels()->text(1), QStringLiteral(" Selected: 1 item, 0KB"));
        // A .txt file enables neither Convert nor Unzip.
        QVERIFY(!m->command("actConvert")->isEnabled() && !m->command("actUnzip")->isEnabled());
        list->setSelected(rowOf("small.txt"), false);
        QTRY_COMPARE(child()->statusPanels()->text(1), QStringLiteral(" Selected: 0 items"));

        list->setSelected(rowOf("photo.TIFF"), true);
        QTRY_VERIFY(!child()->statusPanels()->text(1).contains(QLatin1String("0 items")));
        // With the TIFF selected, Convert is enabled exactly when the main window reports it
        // available.
        QCOMPARE(m->command("actConvert")->isEnabled(), m->isAvailable(m->command("actConvert")));
        list->setSelected(rowOf("data.ZIP"), true);
        QCOMPARE(m->command("actUnzip")->isEnabled(), m->isAvailable(m->command("actUnzip")));
        list->setSelected(rowOf("folder"), true);
        // Open With is disabled once a folder is among the selected items.
        QVERIFY(!m->command("OpenWithAssociate1")->isEnabled());
        // photo, data and the folder: 3000 + 10 bytes over three items.
        QTRY_COMPARE(child()->statusPanels()->text(1), QStringLiteral(" Selected: 3 items, 3KB"));

        // Select All, Deselect All, Invert Selection.
        m->command("DeselectAll1")->trigger();
        QCOMPARE(list->selectedCount(), 0);
        // With row 1 alone selected, inverting leaves the other three of the four rows.
        list->setSelected(1, true);
        m->command("InvertSelection1")->trigger();
        QCOMPARE(list->selectedCount(), 3);
        QVERIFY(!list->isSelected(1));
        m->command("SelectAll1")->trigger();
        // Select All includes the folder row, giving 4.
        QCOMPARE(list->selectedCount(), 4);
    }

    void focusTable()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 10);
        QVERIFY(go(t.root()));
        // With the tree focused, the selection panel is empty and nothing counts as selected, so
        // the list-only commands are off.
        child()->tree()->setFocus();
        QTRY_VERIFY(child()->tree()->hasFocus());
        QVERIFY(child()->statusPanels()->text(1).isEmpty());
        QCOMPARE(child()->selectedBytes(), 0);
        QVERIFY(!m->command("actUnzip")->isEnabled() && !m->command("actConvert")->isEnabled());
        // Zip still follows isAvailable while the tree has the focus.
        QCOMPARE(m->command("actZip")->isEnabled(), m->isAvailable(m->command("actZip")));
    }

    void oddNames()
    {
        TempTree t;
        const QByteArray invalid = QFile::encodeName(t.root()) + "/bad\xff\xfe name";
        QFile f(QString::fromLocal8Bit(invalid));
        {
            // Created with POSIX calls on the raw byte path, so the name keeps exactly those
            // bytes.
            const int fd = ::open(invalid.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "12345", 5), 5);
            ::close(fd);
        }
        t.file(QStringLiteral("line\nbreak"), 1);
        t.file(QStringLiteral("back\\slash#%"), 1);
        t.file(QStringLiteral("-leading-dash"), 1);
        t.file(QString(200, QLatin1Char('x')), 1);
        QVERIFY(go(t.root()));
        // All five names must be listed, including the newline, backslash and #%, the leading dash
        // and the 200-character name.
        QCOMPARE(child()->list()->count(), 5);
        // The undecodable name keeps its bytes: its full path opens the same file.
        int row = -1;
        for (int r = 0; r < child()->list()->count(); ++r)
            if (child()->list()->model()->entry(r).name.startsWith(QLatin1String("bad")))
                row = r;
        QVERIFY(row >= 0);
        // Encoding the listed path gives back the original bytes.
        QCOMPARE(core::encodePath(child()->list()->model()->fullPath(row)), invalid);
        QCOMPARE(child()->list()->model()->entry(row).size, 5);
        // The shown name marks the undecodable bytes with the Unicode replacement character.
        QVERIFY(
            child()->list()->model()->index(row, 0).data().toString().contains(QChar::ReplacementCharacter));
    }

    void unreadableFolderListsEmpty()
    {
        TempTree t;
        t.file(QStringLiteral("locked/secret"), 1);
        // Mode 0 makes the folder unreadable to anyone but root.
        QVERIFY(TempTree::chmod(t.path(QStringLiteral("locked")), 0));
        QVERIFY(go(t.path(QStringLiteral("locked"))));
        // Root reads it anyway, so the empty list is checked only for other users.
        if (::geteuid() != 0)
            QCOMPARE(child()->list()->count(), 0);
        // Permissions are restored so the temporary tree can be removed.
        TempTree::chmod(t.path(QStringLiteral("locked")), 0755);
    }

    void vanishedFolderMovesToParent()
    {
        TempTree t;
        t.file(QStringLiteral("a/b/c.txt"), 1);
        QVERIFY(go(t.path(QStringLiteral("a/b"))));
        QVERIFY(QDir(t.path(QStringLiteral("a/b"))).removeRecursively());
        // The tree should land on a, the nearest folder that still exists, within 3 s.
        QTRY_COMPARE_WITH_TIMEOUT(child()->tree()->currentPath(), t.path(QStringLiteral("a")), 3000);
    }

    void history()
    {
        TempTree t;
        const QString a = t.dir(QStringLiteral("A")), b = t.dir(QStringLiteral("B")),
                      c = t.dir(QStringLiteral("C"));
        // Entries left by earlier tests in the shared window; only the growth is checked.
        const qsizetype base = child()->history().entries().size();
        QVERIFY(go(a));
        QVERIFY(go(b));
        QVERIFY(go(c));
        // Back is enabled because a and b precede c.
        QVERIFY(m->command("actBack")->isEnabled());
        m->command("actBack")->trigger();
        QCOMPARE(child()->tree()->currentPath(), b);
        QVERIFY(m->command("actBack")->isEnabled() && m->command("actForward")->isEnabled());
        m->command("actForward")->trigger();
        QCOMPARE(child()->tree()->currentPath(), c);
        QVERIFY(!m->command("actForward")->isEnabled());
        // The three go calls add three entries; Back and Forward add none.
        QCOMPARE(child()->history().entries().size(), base + 3); // moves are not recorded
        // The back menu: nearest first, numbered.
        m->backMenu->popup(QPoint());
        QTest::qWait(10);
        QVERIFY(m->backMenu->actions().size() >= 2);
        // Nearest first: from c the first item is b, numbered &1.
        QCOMPARE(m->backMenu->actions().first()->text(), QStringLiteral("&1 ") + b);
        // The second item, which leads to a.
        m->backMenu->actions().at(1)->trigger();
        m->backMenu->hide();
        QCOMPARE(child()->tree()->currentPath(), a);
        // Up from A goes to its parent, the temporary root.
        m->command("actUp")->trigger();
        QCOMPARE(child()->tree()->currentPath(), t.root());
    }

    void sortHeaderAndExtension()
    {
        TempTree t;
        t.file(QStringLiteral("a.TXT"), 30);
        t.file(QStringLiteral("b.txt"), 10);
        t.file(QStringLiteral("c.doc"), 20);
        t.file(QStringLiteral("file10"), 1);
        t.file(QStringLiteral("file2"), 1);
        QVERIFY(go(t.root()));
        explorer::FileListView *list = child()->list();
        // Mode 1 is name ascending; this test also sees 2 and -2 for size up and down, and 0 for
        // extension.
        list->setSortMode(1);
        // Digits in names compare as numbers: file2 comes before file10.
        QTRY_COMPARE(listed(), (QStringList{"a.TXT", "b.txt", "c.doc", "file2", "file10"}));
        // Header section 1 sorts by size; the first click sorts ascending, the second descending.
        Q_EMIT list->header()->sectionClicked(1); // size ascending
        QTRY_COMPARE(list->sortMode(), 2);
        // file2 and file10 tie at 1 byte and keep name order; b.txt at 10 bytes comes next.
        QTRY_COMPARE(listed().mid(0, 3), (QStringList{"file2", "file10", "b.txt"})); // ties by name
        Q_EMIT list->header()->sectionClicked(1);                                    // descending
        QTRY_COMPARE(list->sortMode(), -2);
        // Descending, a.TXT at 30 bytes leads.
        QTRY_COMPARE(listed().first(), QStringLiteral("a.TXT"));
        // A right click on header 0 sorts by extension: names without one come first, then c.doc
        // ahead of the .txt files.
        Q_EMIT list->columnRightClicked(0); // by extension
        QTRY_COMPARE(list->sortMode(), 0);
        QTRY_COMPARE(listed().mid(0, 2), (QStringList{"file2", "file10"}));
        QCOMPARE(listed().at(2), QStringLiteral("c.doc"));
        // Name order is put back for later tests.
        list->setSortMode(1);
    }

    // Alt+Up goes to the parent, Alt+Left and Alt+Right go back and forward, from the list and
    // from the tree.
    void historyKeys_data()
    {
        QTest::addColumn<bool>("fromTree");
        QTest::newRow("list") << false;
        QTest::newRow("tree") << true;
    }
    void historyKeys()
    {
        QFETCH(bool, fromTree);
        TempTree t;
        const QString a = t.dir(QStringLiteral("a")), b = t.dir(QStringLiteral("a/b"));
        QVERIFY(go(a));
        QVERIFY(go(b));
        QApplication::setActiveWindow(m.get());
        // currentView is the list's view for the present style; the tree row sends the keys to the
        // folder tree instead.
        QWidget *target = fromTree ? static_cast<QWidget *>(child()->tree()) : child()->list()->currentView();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        // Alt+Up from b goes to its parent, a.
        QTest::keyClick(target, Qt::Key_Up, Qt::AltModifier);
        QTRY_COMPARE(child()->folder(), a);
        // Sent to whatever has the focus now, since the move may have moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(child()->folder(), b);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
        QTRY_COMPARE(child()->folder(), a);
        // Waits out the last listing so the next test does not start while a listing is still
        // filling.
        QVERIFY(waitForListings(m.get()));
    }

    // Shift+F10 and the Menu key open the popup menu of the focused list or tree at its current
    // item: the selected items' menu on a selected item, the list's own menu elsewhere.
    void menuKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }
    void menuKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TempTree t;
        t.file(QStringLiteral("one.txt"), 1);
        t.file(QStringLiteral("two.txt"), 1);
        QVERIFY(go(t.root()));
        QTRY_COMPARE(listed().size(), 2);
        explorer::FileListView *list = child()->list();
        QAbstractItemView *view = list->currentView();
        QApplication::setActiveWindow(m.get());
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        auto press = [&](QWidget *w) { QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };
        // Waits for an active popup and returns it only if its object name is the expected one;
        // otherwise returns null.
        auto shownMenu = [](const char *name) -> QMenu * {
            QMenu *menu = nullptr;
            (void)QTest::qWaitFor([&] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu != nullptr;
            });
            return menu && menu->objectName() == QLatin1String(name) ? menu : nullptr;
        };

        const QModelIndex two = list->model()->index(list->model()->rowOfName(QStringLiteral("two.txt")), 0);
        view->setCurrentIndex(two);
        // The current item's rectangle in global coordinates; the menu must open inside it.
        const QRect item(view->viewport()->mapToGlobal(view->visualRect(two).topLeft()),
                         view->visualRect(two).size());
        press(view);
        QMenu *items = shownMenu("mnuItems");
        QVERIFY(items);
        QVERIFY2(item.contains(items->pos()),
                 qPrintable(QStringLiteral("menu at %1,%2").arg(items->x()).arg(items->y())));
        items->hide();
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // Nothing selected: the list's own menu.
        view->setFocus();
        // The current item stays on two.txt, so the list's own menu opens there too.
        list->deselectAll();
        press(view);
        QMenu *own = shownMenu("mnuListView");
        QVERIFY(own);
        QVERIFY(item.contains(own->pos()));
        own->hide();
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // The tree asks for its menu at its current folder.
        explorer::FolderTreeView *tree = child()->tree();
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        // The tree reports its menu request with a global point as the first argument, which is
        // checked against the current node.
        QSignalSpy asked(child(), &ExplorerWindow::treeMenuRequested);
        press(tree);
        QCOMPARE(asked.size(), 1);
        const QRect node = tree->visualRect(tree->currentIndex());
        QVERIFY(QRect(tree->viewport()->mapToGlobal(node.topLeft()), node.size())
                    .contains(asked.first().first().toPoint()));
        QMenu *treeMenu = shownMenu("mnuTree");
        QVERIFY(treeMenu);
        treeMenu->hide();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // Delete and F2 leave the keyboard in the list: after Delete on the item that took the
    // removed one's place, after F2 on the renamed item at its new place. A Delete then takes
    // that item, never the folder shown.
    void removalsKeepTheListAndItsCurrentItem_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("large icons") << int(explorer::FileListView::LargeIcons);
        QTest::newRow("small icons") << int(explorer::FileListView::SmallIcons);
        QTest::newRow("list") << int(explorer::FileListView::List);
        QTest::newRow("details") << int(explorer::FileListView::Details);
    }
    void removalsKeepTheListAndItsCurrentItem()
    {
        QFETCH(int, style);
        TempTree t;
        const QString folder = t.dir(QStringLiteral("shown"));
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            t.file(QStringLiteral("shown/") + QLatin1String(name), 1);
        QVERIFY(go(folder));
        QTRY_COMPARE(listed(), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
        // Each data row runs the same steps in one of the four view styles.
        child()->setViewStyle(style);
        // Answers every message box Yes without showing it while the test sets up.
        widgets::setMessageBoxAnswerer(
            [](const QString &, const QString &, int) { return int(core::IdYes); });
        auto *fc = m->fileCommands();
        explorer::FileListView *list = child()->list();
        QAbstractItemView *view = list->currentView();
        QApplication::setActiveWindow(m.get());
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // Making b current also makes it the only selected item.
        view->setCurrentIndex(list->model()->index(list->model()->rowOfName(QStringLiteral("b.txt")), 0));
        QCOMPARE(list->selectedPaths(), QStringList{t.path(QStringLiteral("shown/b.txt"))});

        // Spies before pressing Delete, waits up to 10 s for the operation to finish, then waits
        // for the listing.
        auto removeByKey = [&](const QStringList &left) {
            QSignalSpy done(fc, &FileCommands::operationFinished);
            QVERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            QVERIFY(done.wait(10000));
            QTRY_COMPARE(listed(), left);
        };
        // Names the focused widget for the failure message.
        auto focusName = [] {
            QWidget *w = QApplication::focusWidget();
            return w ? w->objectName() + QLatin1Char(' ') + QLatin1String(w->metaObject()->className())
                     : QStringLiteral("none");
        };
        // The named item must be current and the only one selected, shown as one item in the
        // status panel, with the keyboard in the list.
        auto expectCurrent = [&](const char *name) {
            QTRY_VERIFY2(view->hasFocus(), qPrintable(focusName()));
            QCOMPARE(child()->focusArea(), widgets::FocusArea::List);
            QTRY_COMPARE(list->model()->entry(view->currentIndex().row()).name, QLatin1String(name));
            QTRY_COMPARE(list->selectedPaths(),
                         QStringList{t.path(QStringLiteral("shown/") + QLatin1String(name))});
            QTRY_VERIFY(child()->statusPanels()->text(1).startsWith(QLatin1String(" Selected: 1 item")));
        };

        // Delete, answered in a real message box, then Delete again: b goes, then c, the item
        // that took its place.
        widgets::setMessageBoxAnswerer({});
        // With the answerer cleared a real box is shown; Alt+Y goes to the active modal widget 300
        // ms later.
        QTimer::singleShot(300, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier);
        });
        removeByKey({"a.txt", "c.txt", "d.txt", "e.txt"});
        // The window manager gives the activation back to the frame when the box goes.
        QApplication::setActiveWindow(m.get());
        // Boxes are answered Yes again for the remaining deletes.
        widgets::setMessageBoxAnswerer(
            [](const QString &, const QString &, int) { return int(core::IdYes); });
        // c.txt took b's place.
        expectCurrent("c.txt");
        removeByKey({"a.txt", "d.txt", "e.txt"});
        expectCurrent("d.txt");

        // F2, a new name, Enter; then Delete takes an item of the list, not the folder.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        // F2 opens a line editor that takes the focus.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        editor->setText(QStringLiteral("z.txt"));
        QTest::keyClick(editor, Qt::Key_Return);
        // d.txt, renamed to z.txt, now sorts last.
        QTRY_COMPARE(listed(), (QStringList{"a.txt", "e.txt", "z.txt"}));
        expectCurrent("z.txt");
        // The last row removed: the one above it takes the place.
        removeByKey({"a.txt", "e.txt"});
        expectCurrent("e.txt");
        removeByKey({"a.txt"});
        expectCurrent("a.txt");
        // The list emptied with the keyboard still in it: one Delete too many has nothing to
        // take; the folder shown goes only from the tree.
        removeByKey({});
        // The keyboard stays in the emptied list.
        QTRY_VERIFY(view->hasFocus());
        QSignalSpy none(fc, &FileCommands::operationFinished);
        QTest::keyClick(view, Qt::Key_Delete);
        // No operation within 1.5 s: with nothing in the list, Delete does nothing.
        QVERIFY(!none.wait(1500));
        // The folder shown is still there.
        QVERIFY(QFileInfo(folder).isDir());
        // The answerer and the Details style are put back for later tests.
        widgets::setMessageBoxAnswerer({});
        child()->setViewStyle(explorer::FileListView::Details);

        // The trash keeps nothing of this test.
        const QString trashDir = desktop::Trash().trashDirFor(folder);
        for (const desktop::TrashEntry &e : desktop::Trash::entries(trashDir))
            if (e.originalPath.startsWith(t.root() + QLatin1Char('/'))) {
                QFile::remove(e.filesPath());
                QFile::remove(e.infoPath());
            }
    }
};

int main(int argc, char **argv)
{
    // Tests run under the program's own Application object.
    Application app(argc, argv);
    TestExplorer t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_explorer.moc"
