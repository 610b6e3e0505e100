// The Preview Window command in a real main window offscreen: F12 and the close box, the check
// mark, the arrangement, the explorer's hand-off, the window's own settings and the reopening
// at start-up.
#include "../mainwindow/mainfixture.h"

#include "explorer/engine/filelistmodel.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/statuspanels.h"
#include "preview/ui/previewwindow.h"
#include "tempfixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTextEdit>
#include <QToolBar>

namespace {

QString previewSettingsPath()
{
    // Builds a throwaway store for the preview's own settings just to learn its file path.
    return core::SettingsStore(QStringLiteral("frmPreview"), core::previewFormSettings()).filePath();
}

QJsonObject readJson(const QString &path)
{
    // An unreadable or missing file reads as an empty object.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void writeJson(const QString &path, const QJsonObject &o)
{
    // Creates the folder first, since the preview's settings file may not exist yet; a failed open
    // ends the function through QVERIFY.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
}

QMdiSubWindow *previewSub(MainWindow *m)
{
    // The preview sits inside an MDI sub-window, its parent; null while the preview is closed.
    return m->previewWindow() ? qobject_cast<QMdiSubWindow *>(m->previewWindow()->parentWidget()) : nullptr;
}

// Closes the main window and lets its closed children go before the window itself does.
void closeMain(std::unique_ptr<MainWindow> &m)
{
    m->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window is destroyed only after the deferred deletions its close queued have run.
    m.reset();
}

} // namespace

class TestPreviewCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        writeMainSettings({});
        // With its settings file removed, the preview starts from its own defaults.
        QFile::remove(previewSettingsPath());
    }
    void init() { writeMainSettings({}); } // each test starts with the preview window closed

    void toggleAndCloseBox()
    {
        auto m = startMain();
        QVERIFY(m->command("actPreview")->isEnabled());
        QVERIFY(!m->previewWindow() && !m->command("actPreview")->isChecked());

        // F12 toggles the preview and the check mark together.
        QTest::keyClick(m.get(), Qt::Key_F12);
        QVERIFY(m->previewWindow());
        QVERIFY(m->command("actPreview")->isChecked());
        QCOMPARE(m->explorerWindowCount(), 1);
        // One explorer window and the preview, each in its own sub-window.
        QCOMPARE(m->mdiArea->subWindowList().size(), 2);
        QCOMPARE(m->previewWindow()->windowTitle(), QStringLiteral("Preview"));
        QVERIFY(!previewSub(m.get())->isMaximized() && !previewSub(m.get())->isMinimized());

        QTest::keyClick(m.get(), Qt::Key_F12);
        QVERIFY(!m->previewWindow());
        QVERIFY(!m->command("actPreview")->isChecked());
        // The sub-window leaves the list only once its deletion has run, so the count is awaited.
        QTRY_COMPARE(m->mdiArea->subWindowList().size(), 1);

        m->command("actPreview")->trigger();
        QVERIFY(m->previewWindow());
        QPointer<QMdiSubWindow> sub = previewSub(m.get());
        sub->close(); // the window's own close box
        QVERIFY(!m->previewWindow());
        QVERIFY(!m->command("actPreview")->isChecked());
        // The QPointer becomes null once the sub-window is deleted.
        QTRY_VERIFY(!sub);
        m->command("actPreview")->trigger();
        QVERIFY(m->previewWindow() && m->command("actPreview")->isChecked());
        closeMain(m);
    }

    void arrangedByLastArrangement()
    {
        auto m = startMain();
        // The preview is placed by the last arrangement chosen: tiled vertically it stands beside
        // the explorer, with the same top and height and the explorer to its left.
        m->command("actTileVert")->trigger();
        m->command("actPreview")->trigger();
        QVERIFY(m->previewWindow());
        QMdiSubWindow *explorer = qobject_cast<QMdiSubWindow *>(m->explorerWindows().first()->parentWidget());
        const QRect a = explorer->geometry(), b = previewSub(m.get())->geometry();
        QCOMPARE(a.top(), b.top());
        QCOMPARE(a.height(), b.height());
        QVERIFY(a.right() < b.left()); // side by side
        // Closed again so the next trigger places it afresh under the horizontal tiling.
        m->command("actPreview")->trigger();

        m->command("actTileHoriz")->trigger();
        m->command("actPreview")->trigger();
        const QRect c = explorer->geometry(), d = previewSub(m.get())->geometry();
        QCOMPARE(c.left(), d.left());
        QVERIFY(c.bottom() < d.top()); // one above the other
        closeMain(m);
    }

    // The explorer hands the selected file over; the list losing the focus clears the preview.
    void explorerHandOff()
    {
        TempTree t;
        const QString note = t.file(QStringLiteral("note.txt"), 0, "from the explorer");
        t.dir(QStringLiteral("folder"));
        auto m = startMain();
        m->command("actPreview")->trigger();
        ExplorerWindow *child = m->explorerWindows().first();
        // The explorer's sub-window is made active before it lists and selects.
        m->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(child->parentWidget()));
        child->navigateTo(t.root());
        QVERIFY(waitForListings(m.get()));
        explorer::FileListView *list = child->list();
        list->setFocus();
        list->setSelected(list->model()->rowOfName(QStringLiteral("note.txt")), true);
        // The hand-off is asynchronous, so the title is awaited; it names the full path of the
        // file.
        QTRY_COMPARE(m->previewWindow()->windowTitle(), QStringLiteral("Preview - ") + note);
        QCOMPARE(m->previewWindow()->textView()->toPlainText(), QStringLiteral("from the explorer"));
        QVERIFY(!m->previewWindow()->toolText->isHidden());

        // Moving the focus from the list to the tree empties the preview and hides the text view.
        child->tree()->setFocus();
        QTRY_COMPARE(m->previewWindow()->windowTitle(), QStringLiteral("Preview"));
        QVERIFY(m->previewWindow()->textView()->isHidden());
        closeMain(m);
    }

    void openedOnASelectedItemShowsIt()
    {
        TempTree t;
        const QString note = t.file(QStringLiteral("note.txt"), 0, "picked before");
        t.file(QStringLiteral("other.txt"), 0, "not this one");
        auto m = startMain();
        ExplorerWindow *child = m->explorerWindows().first();
        child->navigateTo(t.root());
        QVERIFY(waitForListings(m.get()));
        explorer::FileListView *list = child->list();
        list->setFocus();
        list->setSelected(list->model()->rowOfName(QStringLiteral("note.txt")), true);
        // The selection is handled before the preview opens, so the preview must pick it up at
        // opening.
        QCoreApplication::processEvents();
        m->command("actPreview")->trigger();
        QTRY_COMPARE(m->previewWindow()->windowTitle(), QStringLiteral("Preview - ") + note);
        QCOMPARE(m->previewWindow()->textView()->toPlainText(), QStringLiteral("picked before"));
        // Status panel 1 reports the one selected item.
        QTRY_VERIFY(child->statusPanels()->text(1).startsWith(QLatin1String(" Selected: 1 item")));
        // The list keeps the focus, so the arrow keys go on walking through the files.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && (focus == list || list->isAncestorOf(focus)));
        closeMain(m);
    }

    void f12FromEveryPartOfTheWindow_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("list") << "list";
        QTest::newRow("tree") << "tree";
        QTest::newRow("location box") << "location";
    }

    void f12FromEveryPartOfTheWindow()
    {
        QFETCH(QString, part);
        auto m = startMain();
        // Activated first, so the focus set below takes effect.
        m->activateWindow();
        ExplorerWindow *child = m->explorerWindows().first();
        QVERIFY(waitForListings(m.get()));
        QWidget *target =
            part == QLatin1String("list") ? static_cast<QWidget *>(child->list())
            : part == QLatin1String("tree")
                ? static_cast<QWidget *>(child->tree())
                : static_cast<QWidget *>(child->findChild<QComboBox *>(QStringLiteral("Combo1")));
        target->setFocus();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The key is sent to whatever widget holds the focus, so F12 must reach the command from
        // each part.
        QTest::keyClick(focus, Qt::Key_F12);
        QTRY_VERIFY(m->previewWindow());
        closeMain(m);
    }

    void ownSettingsSavedOnClose()
    {
        // A stored Zoom of -1 must show as index 0; the line width starts at 3.0.
        writeJson(previewSettingsPath(), {{QStringLiteral("Zoom"), -1}});
        auto m = startMain();
        m->command("actPreview")->trigger();
        QCOMPARE(m->previewWindow()->cboZoom->currentIndex(), 0); // "Fit"
        QCOMPARE(m->previewWindow()->spinWidth->value(), 3.0);
        m->previewWindow()->cboZoom->setCurrentIndex(4);
        m->previewWindow()->spinWidth->setValue(5.5);
        // Closing the preview writes its settings file.
        m->command("actPreview")->trigger();
        const QJsonObject saved = readJson(previewSettingsPath());
        QCOMPARE(saved.value(QStringLiteral("Zoom")).toInt(), 4);
        QCOMPARE(saved.value(QStringLiteral("spinWidth.Value")).toDouble(), 5.5);
        QVERIFY(!saved.contains(QStringLiteral("frmPreview.Font.Name"))); // the design font is not stored

        m->command("actPreview")->trigger();
        // Index 4 reopens as the text "100".
        QCOMPARE(m->previewWindow()->cboZoom->currentText(), QStringLiteral("100"));
        QCOMPARE(m->previewWindow()->spinWidth->value(), 5.5);
        closeMain(m);
    }

    void reopenedAtStart()
    {
        {
            auto m = startMain();
            m->command("actPreview")->trigger();
            closeMain(m);
        }
        QCOMPARE(readMainSettings().value(QStringLiteral("PreviewOpen")).toBool(), true);
        // The next start reopens the preview with the single explorer window.
        auto m = startMain();
        QVERIFY(m->previewWindow());
        QVERIFY(m->command("actPreview")->isChecked());
        QCOMPARE(m->explorerWindowCount(), 1);
        m->command("actPreview")->trigger();
        closeMain(m);
        // The default true makes a missing key fail too: closing after the preview was shut must
        // store false.
        QCOMPARE(readMainSettings().value(QStringLiteral("PreviewOpen")).toBool(true), false);
    }
};

QTEST_MAIN(TestPreviewCommands)
#include "test_previewcommands.moc"
