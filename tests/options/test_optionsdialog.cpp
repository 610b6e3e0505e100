// The Options dialog in a real main window offscreen: the first-start labels, Save reaching
// every explorer window and the preview window, where the font dialogs start, the folder
// exclusion refilling only on a change, the preview limit with the preview closed, and Cancel.
#include "../mainwindow/mainfixture.h"

#include "explorer/engine/filelistmodel.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "options/ui/optionsdialog.h"
#include "preview/ui/previewwindow.h"
#include "tempfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>

namespace {

// Reads a label's text by object name; unlike child below it does not check the lookup, so the
// name must match a QLabel in the dialog.
QString labelText(const OptionsDialog &d, const char *name)
{
    return d.findChild<QLabel *>(QLatin1String(name))->text();
}

// Looks a widget up by type and object name and stops the whole run through qFatal when there is
// none, so a renamed widget shows up by its name instead of as a null pointer later.
template <typename T> T *child(const QWidget &d, const char *name)
{
    T *w = d.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}

// Builds the reply of a fake font dialog, for example font("DejaVu Serif", 13, true) for a
// 13-point bold face.
QFont font(const QString &family, int points, bool bold = false)
{
    QFont f(family);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// Gives the whole file, or an empty array when it cannot be opened; cancelChangesNothing compares
// the settings file through it.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Closes the main window and lets its closed children go before the window itself does.
void closeMain(std::unique_ptr<MainWindow> &m)
{
    m->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window goes only after the deferred deletions queued by its close have run.
    m.reset();
}

// Two explorer windows on a folder with a sub-folder and a file.
struct Listing
{
    TempTree tree;
    std::unique_ptr<MainWindow> main;
    // The files exist before startMain, and a second explorer window is opened so that Save has
    // more than one window to reach; each window then lists the root, which holds two rows, "sub"
    // and "a.txt".
    Listing()
    {
        tree.dir(QStringLiteral("sub"));
        tree.file(QStringLiteral("a.txt"), 10);
        main = startMain();
        main->openExplorerWindow();
        for (ExplorerWindow *w : main->explorerWindows())
            w->navigateTo(tree.root());
        waitForListings(main.get());
    }
    // The body closes the main window while the temporary tree still exists; the tree is declared
    // first, so it is removed afterwards.
    ~Listing() { closeMain(main); }
};

} // namespace

class TestOptionsDialog : public QObject
{
    Q_OBJECT
private slots:
    // Test mode moves QStandardPaths to test locations, so the settings files these tests write
    // and read are not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test starts from empty main settings, and so from the defaults.
    void init() { writeMainSettings({}); }

    void firstStart()
    {
        auto m = startMain();
        OptionsDialog d(m.get());
        // With no stored settings, both font labels show the default face in "family, N points"
        // form.
        QCOMPARE(labelText(d, "lblPrevFont"), QStringLiteral("MS Sans Serif, 8 points"));
        QCOMPARE(labelText(d, "lblExpFont"), QStringLiteral("MS Sans Serif, 8 points"));
        QCOMPARE(labelText(d, "Label1"), QStringLiteral("File & folder listings"));
        QVERIFY(!child<QCheckBox>(d, "chkGridLines")->isChecked());
        QVERIFY(!child<QCheckBox>(d, "chkExcludeFolders")->isChecked());
        // The preview limit box counts in steps of 100 between 100 and 100000 and starts at 1000.
        auto *spin = child<QSpinBox>(d, "txtMaxPreview");
        QCOMPARE(spin->value(), 1000);
        QCOMPARE(spin->minimum(), 100);
        QCOMPARE(spin->maximum(), 100000);
        QCOMPARE(spin->singleStep(), 100);

        // Saving untouched stores the default preview font.
        child<QPushButton>(d, "cmdSave")->click();
        // Read back from the main window's own store, the one the dialog saves into; the colour 0
        // and bold off are the stored defaults.
        core::SettingsStore *s = m->settings();
        QCOMPARE(s->readString(QStringLiteral("PreviewFontName")), QStringLiteral("MS Sans Serif"));
        QCOMPARE(s->readInteger(QStringLiteral("PreviewFontSize")), 8);
        QCOMPARE(s->readInteger(QStringLiteral("PreviewFontColor")), 0);
        QVERIFY(!s->readBoolean(QStringLiteral("PreviewFontBold")));
        closeMain(m);
    }

    void saveReachesEveryWindowAndThePreview()
    {
        Listing l;
        MainWindow *m = l.main.get();
        // The preview is opened before the dialog so that Save has a preview window to update.
        m->command("actPreview")->trigger();
        QVERIFY(m->previewWindow());

        // Through the Tools menu, as a user would.
        bool accepted = false;
        // Triggering Options1 blocks in the dialog's own loop until it closes, so the dialog is
        // driven from a zero timer that fires inside that loop and finds it as the active modal
        // widget; a failed QVERIFY here only leaves the lambda, and `accepted` then stays false.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<OptionsDialog *>(QApplication::activeModalWidget());
            QVERIFY(d);
            int asked = 0;
            // The answer depends on the call count, and the clicks below ask for the listing font
            // first: call 1 gives DejaVu Serif 13 bold, call 2 gives DejaVu Sans Mono 11. Both
            // colour buttons get red.
            d->setFontAsker([&](const QFont &, QWidget *) -> std::optional<QFont> {
                return ++asked == 1 ? font(QStringLiteral("DejaVu Serif"), 13, true)
                                    : font(QStringLiteral("DejaVu Sans Mono"), 11);
            });
            d->setColorAsker(
                [](const QColor &, QWidget *) -> std::optional<QColor> { return QColor(Qt::red); });
            for (const char *b : {"cmdChildFont", "cmdChildColor", "cmdPrevFont", "cmdPrevColor"})
                child<QPushButton>(*d, b)->click();
            QCOMPARE(labelText(*d, "lblExpFont"), QStringLiteral("DejaVu Serif, 13 points"));
            QCOMPARE(labelText(*d, "lblPrevFont"), QStringLiteral("DejaVu Sans Mono, 11 points"));
            child<QCheckBox>(*d, "chkGridLines")->setChecked(true);
            child<QPushButton>(*d, "cmdSave")->click();
            accepted = d->result() == QDialog::Accepted;
        });
        // A disabled action ignores trigger, and the dialog would then never open.
        QVERIFY(m->command("Options1")->isEnabled());
        m->command("Options1")->trigger();
        QVERIFY(accepted);

        // The font and the text colour must reach the tree, both list views and the location box
        // of every window.
        for (ExplorerWindow *w : m->explorerWindows()) {
            for (QWidget *part :
                 {static_cast<QWidget *>(w->tree()), static_cast<QWidget *>(w->list()->detailsView()),
                  static_cast<QWidget *>(w->list()->iconView()), static_cast<QWidget *>(w->location())}) {
                QCOMPARE(part->font().family(), QStringLiteral("DejaVu Serif"));
                QVERIFY(part->font().bold());
                QCOMPARE(part->palette().color(QPalette::Text), QColor(Qt::red));
            }
            QVERIFY(w->list()->gridLines());
        }
        PreviewWindow *p = m->previewWindow();
        QCOMPARE(p->previewFont().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(p->previewFont().pointSize(), 11);
        QCOMPARE(p->previewColor(), QColor(Qt::red));
        QCOMPARE(p->textView()->font().family(), QStringLiteral("DejaVu Sans Mono"));

        // Written at once, under the settings' own names: a session that ends without the main
        // window's close keeps them.
        const QJsonObject saved = readMainSettings();
        QCOMPARE(saved.value(QStringLiteral("frmMain.Font.Name")).toString(), QStringLiteral("DejaVu Serif"));
        // Red is stored as the integer 0x0000ff, with red in the low byte.
        QCOMPARE(saved.value(QStringLiteral("frmMain.Font.Color")).toInt(), 0x0000ff);
        QCOMPARE(saved.value(QStringLiteral("PreviewFontName")).toString(),
                 QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(saved.value(QStringLiteral("PreviewFontColor")).toInt(), 0x0000ff);
        QCOMPARE(saved.value(QStringLiteral("GridLines")).toBool(), true);

        // A window opened afterwards takes them too.
        ExplorerWindow *later = m->openExplorerWindow();
        QVERIFY(later);
        QCOMPARE(later->tree()->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(later->list()->detailsView()->palette().color(QPalette::Text), QColor(Qt::red));
    }

    // The listing font dialog starts from the font in effect, not from one chosen before; the
    // preview font dialog from the stored font, without underline.
    void fontDialogsStartFromTheFontsInEffect()
    {
        auto m = startMain();
        const QFont before = m->listingFont();
        OptionsDialog d(m.get());
        QList<QFont> starts;
        // The returned font is underlined, which shows whether underline is kept on the label and
        // in the stored font.
        QFont underlined = font(QStringLiteral("DejaVu Sans"), 15);
        underlined.setUnderline(true);
        d.setFontAsker([&](const QFont &initial, QWidget *) -> std::optional<QFont> {
            starts << initial;
            return underlined;
        });
        child<QPushButton>(d, "cmdChildFont")->click();
        child<QPushButton>(d, "cmdChildFont")->click();
        // Two clicks, each starting from the listing font in effect: the second start equals
        // `before`, not the underlined font the first click returned.
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1], before);

        child<QPushButton>(d, "cmdPrevFont")->click();
        // The third start, at index 2, comes from the preview font stored by default.
        QCOMPARE(starts[2].family(), QStringLiteral("MS Sans Serif"));
        QVERIFY(child<QLabel>(d, "lblPrevFont")->font().underline());
        child<QPushButton>(d, "cmdSave")->click();

        // A fresh dialog reads what Save stored: the family and size stay, the underline does not.
        OptionsDialog again(m.get());
        QCOMPARE(labelText(again, "lblPrevFont"), QStringLiteral("DejaVu Sans, 15 points"));
        QVERIFY(!child<QLabel>(again, "lblPrevFont")->font().underline());
        closeMain(m);
    }

    // Saving refills the lists only when the folder exclusion changed.
    void exclusionRefillsOnlyWhenChanged_data()
    {
        // Each row gives the stored exclusion, the box's state at Save, and whether any list must
        // start a new fill.
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::addColumn<bool>("refilled");
        QTest::newRow("switched on") << false << true << true;
        QTest::newRow("switched off") << true << false << true;
        QTest::newRow("left on") << true << true << false;
        QTest::newRow("left off") << false << false << false;
    }
    void exclusionRefillsOnlyWhenChanged()
    {
        QFETCH(bool, before);
        QFETCH(bool, after);
        QFETCH(bool, refilled);
        // Written before Listing starts, so the windows list under the `before` setting.
        writeMainSettings({{QStringLiteral("ExcludeFolders"), before}});
        Listing l;
        // One spy per window, made after the first listings are done, so only fills started by
        // Save are counted; QSignalSpy cannot be copied, so the list holds shared pointers.
        QList<std::shared_ptr<QSignalSpy>> fills;
        for (ExplorerWindow *w : l.main->explorerWindows())
            fills << std::make_shared<QSignalSpy>(w->list()->model(), &explorer::FileListModel::fillStarted);

        OptionsDialog d(l.main.get());
        child<QCheckBox>(d, "chkExcludeFolders")->setChecked(after);
        child<QPushButton>(d, "cmdSave")->click();
        waitForListings(l.main.get());
        for (int i = 0; i < fills.size(); ++i) {
            // The spy at index i belongs to the window at index i, taken in the order
            // explorerWindows gives.
            QCOMPARE(fills[i]->isEmpty(), !refilled);
            explorer::FileListView *list = l.main->explorerWindows().at(i)->list();
            QCOMPARE(list->hideFolders(), after);
            // The folder holds one sub-folder and one file: "switched on" goes from 2 rows to 1,
            // "switched off" from 1 back to 2.
            QCOMPARE(list->model()->rowCount(), after ? 1 : 2);
        }
    }

    void previewLimitWithThePreviewClosed()
    {
        auto m = startMain();
        QVERIFY(!m->previewWindow());
        OptionsDialog d(m.get());
        child<QSpinBox>(d, "txtMaxPreview")->setValue(100);
        child<QPushButton>(d, "cmdSave")->click();
        // The box counts in kilobytes: 100 becomes 100 × 1024 = 102400 bytes.
        QCOMPARE(UpdatePreviewLimit(m->settings()), qint64(102400));
        // Opened only after Save, the preview takes the stored limit when it is made.
        m->command("actPreview")->trigger();
        QVERIFY(m->previewWindow());
        QCOMPARE(m->previewWindow()->sizeLimit(), qint64(102400));
        closeMain(m);
    }

    // Through the Tools menu: Cancel after every kind of change leaves the lists and the
    // settings (and so the file the next save writes) as they were.
    void cancelChangesNothing()
    {
        // The stored values differ from what the dialog sets below, so any leak of the changes
        // would show.
        writeMainSettings({{QStringLiteral("GridLines"), false}, {QStringLiteral("MaxPreviewSize"), 500}});
        Listing l;
        MainWindow *m = l.main.get();
        // Saved first, so the file holds exactly the current settings; a second save after Cancel
        // would write any change made in memory.
        QVERIFY(m->settings()->save());
        const QByteArray saved = fileBytes(mainSettingsPath());
        const QFont listing = m->listingFont();

        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<OptionsDialog *>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            d->setFontAsker(
                [](const QFont &, QWidget *) { return std::optional<QFont>(font("DejaVu Serif", 20)); });
            d->setColorAsker([](const QColor &, QWidget *) { return std::optional<QColor>(Qt::blue); });
            for (const char *b : {"cmdChildFont", "cmdChildColor", "cmdPrevFont", "cmdPrevColor"})
                child<QPushButton>(*d, b)->click();
            child<QCheckBox>(*d, "chkGridLines")->setChecked(true);
            child<QCheckBox>(*d, "chkExcludeFolders")->setChecked(true);
            child<QSpinBox>(*d, "txtMaxPreview")->setValue(100);
            // Escape rejects the dialog; nothing else closes it here.
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QVERIFY(m->command("Options1")->isEnabled());
        m->command("Options1")->trigger();
        QVERIFY(seen);

        // Cancel wrote nothing to the file.
        QCOMPARE(fileBytes(mainSettingsPath()), saved);
        // Nor changed the settings in memory: a fresh save writes the same bytes.
        QVERIFY(m->settings()->save());
        QCOMPARE(fileBytes(mainSettingsPath()), saved);
        QCOMPARE(m->listingFont(), listing);
        for (ExplorerWindow *w : m->explorerWindows()) {
            QVERIFY(!w->list()->gridLines());
            QVERIFY(!w->list()->hideFolders());
            QCOMPARE(w->tree()->font(), listing);
        }
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "test_optionsdialog.moc"
