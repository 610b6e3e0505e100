// The Trash in the explorer windows: the tree's node, the list's columns and values, Restore
// (into deleted folders, and a taken name asked, never replaced), Empty Trash after one
// question, items trashed meanwhile, and trashed folders opened read-only. Real items in a
// home trash under a temporary XDG_DATA_HOME, put there by the trash writer.
#include "mainfixture.h"

#include "core/fs/pathcodec.h"
#include "desktop/engine/fileclipboard.h"
#include "desktop/engine/trash.h"
#include "desktop/engine/trashplace.h"
#include "explorer/engine/trashlistmodel.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/statuspanels.h"
#include "fileops/ui/conflictdialog.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <unistd.h>

using explorer::TrashListModel;

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a failed
// comparison prints a readable value and an absent file never matches an expected empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Looks only at top-level widgets for one of type T that is shown and has the given object name;
// nullptr means none is up yet, which the polling answerer treats as "try again on the next tick".
template <typename T> T *visible(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && t->objectName() == objectName)
            return t;
    return nullptr;
}

} // namespace

class TestTrashWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Set once in initTestCase from the temporary data home, and deleted after every test by
    // cleanup.
    QString m_home; // the home trash
    // Created by startMain once for the whole test case and destroyed in cleanupTestCase, after
    // the answerer is removed.
    std::unique_ptr<MainWindow> m;
    // Texts of every message box shown, appended by the answerer and cleared in init, so each test
    // counts only the questions it caused.
    QStringList m_messages;

    // The tests drive the first explorer window of the main window.
    ExplorerWindow *child() { return m->explorerWindows().first(); }
    TrashListModel *model() { return child()->list()->trashModel(); }
    // Finds an action anywhere below the main window by its object name.
    QAction *command(const char *name) { return m->findChild<QAction *>(QLatin1String(name)); }

    // Trashes through the same trash writer the application uses, so the item and its record look
    // exactly as a real deletion would; returns the item's path under files/, or an empty string
    // with the error logged, which callers check.
    QString trash(const QString &path)
    {
        QString error;
        const desktop::TrashEntry e = desktop::Trash(m_home).moveToTrash(path, &error);
        if (e.name.isEmpty())
            qWarning() << "cannot trash" << path << error;
        return e.name.isEmpty() ? QString() : e.filesPath();
    }
    // True only when the window really shows the Trash and its listings have finished; either
    // failing makes the calling test fail at once.
    bool showTrash()
    {
        child()->navigateTo(explorer::FolderTreeModel::trashLocation());
        return child()->showsTrash() && waitForListings(m.get());
    }
    // Linear search of the name column; -1 when absent, which gives an invalid index, so cell()
    // then returns an empty string.
    int rowOf(const QString &name)
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->index(r, TrashListModel::NameColumn).data().toString() == name)
                return r;
        return -1;
    }
    QString cell(const QString &name, int column)
    {
        return model()->index(rowOf(name), column).data().toString();
    }
    // Focus goes to the trash view first, and ClearAndSelect with Rows replaces any earlier
    // selection by the whole row, so the commands checked afterwards see exactly this one item.
    void selectOnly(const QString &name)
    {
        QTreeView *view = child()->list()->trashView();
        view->setFocus();
        view->selectionModel()->setCurrentIndex(
            model()->index(rowOf(name), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Names in the model's current row order, so after a sort it shows that sort's order.
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->index(r, TrashListModel::NameColumn).data().toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        // The home trash lives under the data home of this test only; the list shows it alone,
        // so that no other trash of the machine is read or emptied.
        QVERIFY(m_data.isValid());
        // Both variables are set before startMain, so the trash, the settings and anything the
        // window reads resolve under the temporary folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_data.path() + QStringLiteral("/config")));
        m_home = m_data.path() + QStringLiteral("/data/Trash");
        // The trash code must derive the home trash from XDG_DATA_HOME; otherwise trash() would
        // write outside the folder this test reads and cleans.
        QCOMPARE(desktop::Trash::defaultHomeTrash(), m_home);
        // An empty settings object starts the main window from its defaults.
        writeMainSettings({});
        m = startMain();
        const QByteArray home = core::encodePath(m_home);
        // The lambda keeps a copy of the encoded path, so the model can ask for the trash folders
        // at any later time; it is given only the home trash.
        model()->setFolderSource([home] { return desktop::TrashDirectories::list(home, {}, ::getuid()); });
        // Answers Yes to every question while recording its text, so confirmations go ahead;
        // emptyTrashAfterOneQuestion swaps in a No answerer and puts a Yes answerer back.
        widgets::setMessageBoxAnswerer([this](const QString &text, const QString &, int) {
            m_messages << text;
            return int(core::IdYes);
        });
    }
    void cleanupTestCase()
    {
        widgets::setMessageBoxAnswerer({});
        m.reset();
    }
    void init()
    {
        m_messages.clear();
        // Each test starts outside the Trash, so showTrash really navigates into it.
        child()->navigateTo(QDir::homePath());
        waitForListings(m.get());
    }
    void cleanup()
    {
        // Every test starts from an empty trash.
        removeTreeAt(core::encodePath(m_home));
    }

    void nodeColumnsAndValues()
    {
        TempTree t;
        t.file(QStringLiteral("docs/report.txt"), 5000);
        t.file(QStringLiteral("my notes.txt"), 10);
        // The 100000 bytes make the folder's disk usage at least that large, as checked below.
        t.file(QStringLiteral("proj/big.bin"), 0, QByteArray(100000, 'x'));
        QVERIFY(!trash(t.path(QStringLiteral("docs/report.txt"))).isEmpty());
        QVERIFY(!trash(t.path(QStringLiteral("my notes.txt"))).isEmpty());
        const QString proj = trash(t.path(QStringLiteral("proj")));
        QVERIFY(!proj.isEmpty());
        // A record with a known date, a damaged record (never restorable) with its item, and a
        // record without its item (only counted).
        QFile record(m_home + QStringLiteral("/info/report.txt.trashinfo"));
        // Truncate overwrites the record the writer made for report.txt, giving it a fixed
        // deletion date the Deleted column can be compared with.
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write("[Trash Info]\nPath=" +
                     desktop::Trash::encodeInfoPath(core::encodePath(t.path("docs/report.txt"))) +
                     "\nDeletionDate=2001-02-03T04:05:06\n");
        record.close();
        t.file(QStringLiteral("x"));
        // The item is moved straight into files/, bypassing the writer, so its only record is the
        // damaged one written next.
        QVERIFY(QFile::rename(t.path(QStringLiteral("x")), m_home + QStringLiteral("/files/escape")));
        QFile bad(m_home + QStringLiteral("/info/escape.trashinfo"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // A relative Path and an unreadable date make the record damaged: the row shows "Unknown"
        // values and cannot be restored.
        bad.write("[Trash Info]\nPath=../escape\nDeletionDate=yesterday\n");
        bad.close();
        QFile ghost(m_home + QStringLiteral("/info/ghost.trashinfo"));
        QVERIFY(ghost.open(QIODevice::WriteOnly));
        // A record whose item was never put in files/ gives no row; it only adds to the "not
        // listed" count in the status panel.
        ghost.write("[Trash Info]\nPath=/ghost\nDeletionDate=2020-01-01T00:00:00\n");
        ghost.close();

        QVERIFY(showTrash());
        explorer::FolderTreeView *tree = child()->tree();
        const QModelIndex computer = tree->folderModel()->rootIndex();
        // The Trash node is expected as the last child of the tree's root.
        const QModelIndex node =
            tree->folderModel()->index(tree->folderModel()->rowCount(computer) - 1, 0, computer);
        QCOMPARE(node.data().toString(), QStringLiteral("Trash"));
        QCOMPARE(tree->currentIndex(), node);
        QVERIFY(child()->folder().isEmpty()); // nothing is pasted or made "in" the Trash

        QHeaderView *header = child()->list()->trashView()->header();
        QStringList columns;
        for (int c = 0; c < header->count(); ++c)
            columns << model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(columns, (QStringList{"Name", "Original Location", "Deleted", "Size", "Type"}));

        // Four rows: report.txt, my notes.txt, proj and escape; ghost is not among them.
        QCOMPARE(model()->rowCount(), 4);
        // The location column shows the folder the item was trashed from, not its full path.
        QCOMPARE(cell("report.txt", TrashListModel::LocationColumn), t.path("docs"));
        QCOMPARE(cell("report.txt", TrashListModel::DeletedColumn),
                 QLocale().toString(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QLocale::ShortFormat));
        QCOMPARE(cell("my notes.txt", TrashListModel::LocationColumn), t.root());
        QVERIFY(!cell("my notes.txt", TrashListModel::TypeColumn).isEmpty());
        QCOMPARE(cell("escape", TrashListModel::LocationColumn), QStringLiteral("Unknown (damaged record)"));
        QCOMPARE(cell("escape", TrashListModel::DeletedColumn), QStringLiteral("Unknown"));
        QVERIFY(!model()->index(rowOf("escape"), 0).data(TrashListModel::RestorableRole).toBool());
        // A folder's size comes later, as du counts it, and so does the total.
        const qint64 du = desktop::diskUsage(core::encodePath(proj));
        QVERIFY(du >= 100000);
        // Size is shown in whole KB, rounded up: a du of 102400 bytes gives (102400 + 1023) / 1024
        // = 100, "100 KB", while 102401 gives 101; QTRY waits because the folder's size arrives
        // later.
        QTRY_COMPARE(cell("proj", TrashListModel::SizeColumn),
                     QLocale().toString((du + 1023) / 1024) + QStringLiteral(" KB"));
        QTRY_VERIFY(child()->statusPanels()->text(0).startsWith(QStringLiteral("Total: 4 items, ")));
        QVERIFY(child()->statusPanels()->text(0).endsWith(
            QStringLiteral("; 1 not listed (record or item missing)")));

        // Every column sorts, either way.
        QTreeView *view = child()->list()->trashView();
        view->sortByColumn(TrashListModel::SizeColumn, Qt::DescendingOrder);
        // proj holds the 100000-byte file, larger than the other items.
        QCOMPARE(names().first(), QStringLiteral("proj"));
        view->sortByColumn(TrashListModel::DeletedColumn, Qt::AscendingOrder);
        // The damaged record's unknown date sorts first, then report.txt's 2001 date, before the
        // items trashed during this run.
        QCOMPARE(names().mid(0, 2), (QStringList{"escape", "report.txt"}));
        view->sortByColumn(TrashListModel::NameColumn, Qt::AscendingOrder);
        QCOMPARE(names(), (QStringList{"escape", "my notes.txt", "proj", "report.txt"}));
        // Descending must be the exact reverse of ascending in every column, which holds only if
        // ties are always broken the same way.
        for (int column = 0; column < TrashListModel::ColumnCount; ++column) {
            view->sortByColumn(column, Qt::AscendingOrder);
            QStringList up = names();
            view->sortByColumn(column, Qt::DescendingOrder);
            std::reverse(up.begin(), up.end());
            QCOMPARE(names(), up);
        }
        view->sortByColumn(TrashListModel::LocationColumn, Qt::AscendingOrder);
        // Both were trashed from t.root(), so their tie on location is broken by name.
        QCOMPARE(names().mid(0, 2), (QStringList{"my notes.txt", "proj"})); // the same folder, by name

        // The commands follow the Trash and its selection; a damaged item is never restorable.
        QVERIFY(command("actEmptyTrash")->isEnabled());
        // Restore needs a selection, so with nothing selected only Empty Trash is on.
        QVERIFY(!command("actRestore")->isEnabled());
        selectOnly("escape");
        // The damaged item can still be deleted permanently, though not restored.
        QVERIFY(!command("actRestore")->isEnabled());
        QVERIFY(command("actDeletePermanently")->isEnabled());
        selectOnly("report.txt");
        QVERIFY(command("actRestore")->isEnabled());
        // The commands for files and folders have nothing to take here.
        for (const char *name :
             {"Encrypt1", "actUnzip", "actZip", "OpenWithAssociate1", "Rename1", "CreateShortcut1"})
            QVERIFY2(!command(name)->isEnabled(), name);
        QVERIFY(child()->statusPanels()->text(1).startsWith(QStringLiteral(" Selected: 1 item")));
        // Outside the Trash the trash commands switch off and the file commands come back.
        child()->navigateTo(t.root());
        QVERIFY(waitForListings(m.get()));
        for (const char *name : {"actRestore", "actDeletePermanently", "actEmptyTrash"})
            QVERIFY2(!command(name)->isEnabled(), name);
        for (const char *name : {"Rename1", "CreateShortcut1"})
            QVERIFY2(command(name)->isEnabled(), name);
        // Back leads to the Trash again, and so does its typed location.
        child()->goBack();
        // The history keeps the Trash as a place, so Back returns to it.
        QVERIFY(child()->showsTrash());
        child()->navigateTo(t.root());
        // The Trash location typed as a folder is accepted.
        QVERIFY(child()->goToTypedFolder(explorer::FolderTreeModel::trashLocation()));
        QVERIFY(child()->showsTrash());
        // A folder typed wrong leaves the Trash shown.
        QVERIFY(!child()->goToTypedFolder(t.path(QStringLiteral("no such folder"))));
        QVERIFY(child()->showsTrash());
    }

    void restoreRecreatesDeletedFolders()
    {
        TempTree t;
        t.file(QStringLiteral("gone/deep/x.txt"), 0, "content");
        t.file(QStringLiteral("y.txt"), 0, "stays");
        QVERIFY(!trash(t.path(QStringLiteral("gone/deep/x.txt"))).isEmpty());
        QVERIFY(!trash(t.path(QStringLiteral("y.txt"))).isEmpty());
        // The original folders are removed, so restoring x.txt must create gone/deep again.
        QVERIFY(removeTreeAt(core::encodePath(t.path(QStringLiteral("gone")))));
        QVERIFY(showTrash());
        selectOnly("x.txt");
        command("actRestore")->trigger();
        // Restore has finished writing the file by the time trigger() returns; only the list's
        // update below is waited for.
        QCOMPARE(readAll(t.path(QStringLiteral("gone/deep/x.txt"))), QByteArray("content"));
        QTRY_COMPARE(model()->rowCount(), 1);
        // No conflict, so no question was asked.
        QVERIFY(m_messages.isEmpty());
        // The keyboard goes on in the list: what took the restored item's place is picked.
        const QItemSelectionModel *picked = child()->list()->trashView()->selectionModel();
        // y.txt, the only row left, becomes current and selected.
        QCOMPARE(picked->currentIndex().row(), 0);
        QVERIFY(picked->isRowSelected(0, {}));
    }

    void restoreAsksForATakenName()
    {
        TempTree t;
        t.file(QStringLiteral("c.txt"), 0, "trashed");
        QVERIFY(!trash(t.path(QStringLiteral("c.txt"))).isEmpty());
        // A new file takes the original name, so restoring collides with it.
        t.file(QStringLiteral("c.txt"), 0, "existing");
        QVERIFY(showTrash());
        // Skip first, then Keep Both; both must leave the existing file untouched.
        for (const char *button : {"cmdSkip", "cmdKeepBoth"}) {
            QStringList offered;
            // The dialog is answered while trigger() is still running, so the click comes from
            // this timer, polling every 20 ms until the dialog is up.
            QTimer answerer;
            connect(&answerer, &QTimer::timeout, this, [&] {
                auto *d = visible<fileops::ConflictDialog>(QStringLiteral("ConflictDialog"));
                if (!d)
                    return;
                // Stopping first makes sure the dialog is clicked only once.
                answerer.stop();
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    offered << b->objectName();
                d->findChild<QPushButton *>(QLatin1String(button))->click();
            });
            answerer.start(20);
            selectOnly("c.txt");
            command("actRestore")->trigger();
            // The buttons offered, in the order findChildren returns them.
            QCOMPARE(offered, (QStringList{"cmdKeepBoth", "cmdSkip", "cmdCancel"})); // never Replace
            QCOMPARE(readAll(t.path(QStringLiteral("c.txt"))), QByteArray("existing"));
        }
        // Keep Both restored the trashed copy under the next free name.
        QCOMPARE(readAll(t.path(QStringLiteral("c (2).txt"))), QByteArray("trashed"));
        // After Skip the item stayed in the Trash; after Keep Both nothing is left.
        QTRY_COMPARE(model()->rowCount(), 0);
    }

    void emptyTrashAfterOneQuestion()
    {
        TempTree t;
        t.file(QStringLiteral("a"));
        t.file(QStringLiteral("b/c"));
        QVERIFY(!trash(t.path(QStringLiteral("a"))).isEmpty());
        QVERIFY(!trash(t.path(QStringLiteral("b"))).isEmpty());
        QVERIFY(showTrash());
        QCOMPARE(model()->rowCount(), 2);
        // This answerer says No, so emptying must leave both items.
        widgets::setMessageBoxAnswerer([this](const QString &text, const QString &, int) {
            m_messages << text;
            return int(core::IdNo);
        });
        command("actEmptyTrash")->trigger();
        QCOMPARE(m_messages.size(), 1);
        // The count includes . and .., so 4 means both items are still there.
        QCOMPARE(QDir(m_home + QStringLiteral("/files")).count(), 4u); // . and .. and two items
        widgets::setMessageBoxAnswerer([this](const QString &text, const QString &, int) {
            m_messages << text;
            return int(core::IdYes);
        });
        command("actEmptyTrash")->trigger();
        QCOMPARE(m_messages.size(), 2);
        // The single question names how many items will go.
        QVERIFY(m_messages.last().contains(QStringLiteral("2 items")));
        // Both the items and their records are gone, hidden entries included.
        QCOMPARE(QDir(m_home + QStringLiteral("/files"))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QCOMPARE(QDir(m_home + QStringLiteral("/info"))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QTRY_COMPARE(model()->rowCount(), 0);
        QTRY_VERIFY(child()->statusPanels()->text(0).startsWith(QStringLiteral("Total: 0 items")));
    }

    void itemsTrashedLaterShowUp()
    {
        TempTree t;
        t.file(QStringLiteral("first"));
        t.file(QStringLiteral("later"));
        QVERIFY(!trash(t.path(QStringLiteral("first"))).isEmpty());
        QVERIFY(showTrash());
        QCOMPARE(names(), QStringList{"first"});
        // Another program's trashing: only the files and the record appear.
        QVERIFY(!trash(t.path(QStringLiteral("later"))).isEmpty());
        // QTRY because the list notices the new item by itself, without navigating.
        QTRY_COMPARE(names(), (QStringList{"first", "later"}));
    }

    void trashedFolderOpensReadOnly()
    {
        TempTree t;
        t.file(QStringLiteral("box/inside.txt"), 0, "in");
        t.file(QStringLiteral("other.txt"), 0, "other");
        const QString box = trash(t.path(QStringLiteral("box")));
        QVERIFY(!box.isEmpty());
        QVERIFY(showTrash());
        // Before a trashed folder is opened, read-only is only allowed while the Trash itself is
        // shown.
        QVERIFY(!child()->isReadOnlyPlace() || child()->showsTrash());
        // Emitting activated opens the row as a double click or Enter would.
        Q_EMIT child()->list()->trashView()->activated(model()->index(rowOf("box"), 0));
        QVERIFY(waitForListings(m.get()));
        // The opened folder is the item's path inside the trash's files folder.
        QCOMPARE(child()->folder(), box);
        QVERIFY(child()->isReadOnlyPlace());
        QCOMPARE(child()->list()->count(), 1);
        QVERIFY(!command("Folder1")->isEnabled());

        // Snapshot of the folder's contents, compared after every change below was attempted.
        const QStringList before = QDir(box).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QApplication::clipboard()->setMimeData(desktop::encodeFileClipboard({t.path("other.txt")}, false));
        child()->pasteAction()->trigger();
        child()->newFolderAction()->trigger();
        child()->list()->setFocus();
        child()->list()->setSelected(0, true);
        for (const char *name : {"Destroy1", "Encrypt1", "ChangeDateTime1", "GroupRename1"})
            QVERIFY2(!command(name)->isEnabled(), name);
        command("actDelete")->trigger();
        command("Rename1")->trigger();
        QCOMPARE(QDir(box).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
        QCOMPARE(readAll(box + QStringLiteral("/inside.txt")), QByteArray("in"));
        // One message each for paste, new folder, delete and rename, every one refused.
        QCOMPARE(m_messages.size(), 4);
        for (const QString &text : std::as_const(m_messages))
            QVERIFY2(text.contains(QStringLiteral("is in the Trash")), qPrintable(text));
        // Rename opened no editor on the item.
        QVERIFY(
            !child()->list()->currentView()->isPersistentEditorOpen(child()->list()->model()->index(0, 0)));

        // Up leads back to the Trash.
        child()->goUp();
        QVERIFY(child()->showsTrash());
        // Emptied so the file put on the clipboard here reaches no later test.
        QApplication::clipboard()->clear();
    }
};

QTEST_MAIN(TestTrashWindow)
#include "test_trashwindow.moc"
