// The archive windows driven offscreen: the listing in the preview, Extract From Zip File and
// Create Zip File, with the message boxes, the password box and the file operations' questions
// answered by the test.
#include "archive/ui/unzipdialog.h"
#include "archive/ui/zipdialog.h"
#include "archive/ui/zippreview.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "core/text/utility.h"
#include "fileops/ui/conflictdialog.h"
#include "preview/ui/previewwindow.h"
#include "widgets/appmessagebox.h"
#include "widgets/runningjobs.h"

#include "tempfixture.h"
#include "zipfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

using namespace zipfixture;

namespace {

// One message box seen by the test's answerer, recorded instead of shown.
struct Box
{
    QString message, caption;
};

// An archive made by Info-ZIP from a small tree: docs/a.txt, b.txt, "a*.txt".
QString peerArchive(const TempTree &t, const QStringList &extraArgs = {})
{
    // The 600 bytes of repeated text give an entry that compresses; unzipAsksPasswordMasked checks
    // its ending.
    t.file(QStringLiteral("src/docs/a.txt"), 0, QByteArray("alpha ").repeated(100));
    t.file(QStringLiteral("src/b.txt"), 0, "bravo");
    t.file(QStringLiteral("src/a*.txt"), 0, "star");
    const QString zip = t.path(QStringLiteral("peer.zip"));
    // Zipping "." from inside src stores relative names: docs/, docs/a.txt, b.txt and a*.txt.
    // extraArgs come before the archive name, so options such as a password apply to it.
    run(QStringLiteral("zip"),
        QStringList{QStringLiteral("-q"), QStringLiteral("-r")} + extraArgs +
            QStringList{zip, QStringLiteral(".")},
        t.path(QStringLiteral("src")));
    return zip;
}

// The file operations' question on top, if any.
fileops::ConflictDialog *visibleQuestion()
{
    // Null when no modal window is up, or when the modal one is another kind, such as the password
    // box or a message box.
    return qobject_cast<fileops::ConflictDialog *>(QApplication::activeModalWidget());
}

// Answers a question as a person would: "skip", "skipAll" (Skip with "for all") or "cancel".
// Returns its message.
QString answerQuestion(fileops::ConflictDialog *d, const QString &how)
{
    // The text is read before any button is clicked.
    const QString message = d->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
    // Any `how` other than "cancel" ends in Skip; "skipAll" also ticks the apply-to-all box first.
    if (how == QLatin1String("skipAll"))
        d->findChild<QCheckBox *>(QStringLiteral("chkApplyToAll"))->setChecked(true);
    d->findChild<QPushButton *>(how == QLatin1String("cancel") ? QStringLiteral("cmdCancel")
                                                               : QStringLiteral("cmdSkip"))
        ->click();
    return message;
}

// Four files to zip, the named ones made unreadable (mode 000).
QStringList zipSources(const TempTree &t, const QStringList &unreadable)
{
    QStringList paths;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        paths << t.file(QStringLiteral("src/") + QLatin1String(name), 0, QByteArray(name).repeated(50));
    for (const QString &name : unreadable)
        TempTree::chmod(t.path(QStringLiteral("src/") + name), 0);
    return paths;
}

} // namespace

class TestArchiveUi : public QObject
{
    Q_OBJECT
    QList<Box> boxes;

private slots:
    void init()
    {
        boxes.clear();
        // Every box is recorded and answered with 1, and none is shown.
        widgets::setMessageBoxAnswerer([this](const QString &m, const QString &c, int) {
            boxes.append({m, c});
            return 1;
        });
    }
    // Removes the answerer, whose lambda writes into this object's list, once the test is over.
    void cleanup() { widgets::setMessageBoxAnswerer({}); }

    void previewListsArchiveOffTheUiThread()
    {
        TempTree t;
        const QString zip = peerArchive(t);
        auto main =
            std::make_unique<core::SettingsStore>(QStringLiteral("frmMain"), core::mainFormSettings());
        PreviewProviderList providers;
        addArchivePreviewProviders(providers);
        PreviewWindow window(main.get(), providers);
        window.show();
        window.ShowPreview(zip, false, 100);
        // The listing is read off the UI thread, so the test waits for the grid to appear.
        QTRY_VERIFY(!window.grid()->isHidden());
        const preview::GridModel *m = window.grid()->gridModel();
        QCOMPARE(m->rowCount(), 4); // docs/, docs/a.txt, b.txt, a*.txt
        QCOMPARE(m->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Ratio"));
        QStringList names;
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->cell(r, 0);
        // The docs/ folder row has an empty name and sorts first. "a*.txt" precedes "a.txt"
        // because '*' sorts before '.'.
        QCOMPARE(names, (QStringList{"", "a*.txt", "a.txt", "b.txt"})); // by name, case ignored
        // Listed in order already (sorted while read); header clicks still sort both ways.
        const auto namesNow = [m] {
            QStringList n;
            for (int r = 0; r < m->rowCount(); ++r)
                n << m->cell(r, 0);
            return n;
        };
        window.grid()->sortByColumn(0, Qt::DescendingOrder);
        // Descending order is the exact reverse of the ascending list.
        QCOMPARE(namesNow(), (QStringList{"b.txt", "a.txt", "a*.txt", ""}));
        window.grid()->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(namesNow(), names);
        QVERIFY(!window.findChild<QToolBar *>(QStringLiteral("toolZip"))->isHidden());

        // A file named .zip that is none shows nothing and says nothing.
        const QString fake = t.file(QStringLiteral("fake.zip"), 0, "plain words");
        window.ShowPreview(fake, false, 11);
        auto *provider = static_cast<ZipListingProvider *>(window.provider(preview::PreviewKind::ZipListing));
        // The hidden grid is checked only after the provider has finished loading the fake file.
        QTRY_VERIFY(!provider->isLoading());
        QVERIFY(window.grid()->isHidden());
        QVERIFY(boxes.isEmpty());
    }

    void unzipTreeShowsArchiveFolder()
    {
        // The archive's folder is selected and stays in sight while the folders above it
        // (the temporary folder with its many neighbours) fill in.
        TempTree t;
        const QString zip = peerArchive(t);
        UnzipDialog dialog(zip);
        dialog.show();
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeDest"));
        // The default destination is the folder holding the archive, which is the temporary tree's
        // root.
        QTRY_COMPARE(dialog.destinationFolder(), t.root());
        QTRY_VERIFY(tree->isExpanded(tree->currentIndex()));
        const auto inSight = [tree] {
            return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()));
        };
        QTRY_VERIFY(inSight());
        // Gives the later folder rows time to be inserted before checking again that the row is
        // still in view.
        QTest::qWait(300); // later rows no longer push it away for good
        QTRY_VERIFY(inSight());
    }

    void unzipNotAZipIsRefused()
    {
        TempTree t;
        const QString fake = t.file(QStringLiteral("fake.zip"), 0, "plain words");
        QCOMPARE(UnzipDialog::execute(fake, false, nullptr), int(QDialog::Rejected));
        // The refusal comes as exactly one message box with this text and caption.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].message, QStringLiteral("The selected file is not a Zip file"));
        QCOMPARE(boxes[0].caption, QStringLiteral("Zip Error"));
    }

    void unzipTickedEntriesOnly()
    {
        TempTree t;
        const QString zip = peerArchive(t);
        const QString dest = t.dir(QStringLiteral("dest"));
        UnzipDialog dialog(zip);
        QVERIFY(dialog.waitForListing());
        // The group title names the archive and the count its listing found.
        QCOMPARE(dialog.findChild<QGroupBox *>(QStringLiteral("grpZipFile"))->title(),
                 QStringLiteral(" Contents of peer.zip (4 files) "));
        dialog.setDestinationFolder(dest);
        QTRY_COMPARE(dialog.destinationFolder(), dest);
        // The radio buttons are picked by index, so this depends on the order the dialog creates
        // them.
        dialog.findChildren<QRadioButton *>().at(1)->setChecked(true); // Selected files only

        // Nothing ticked: refused with a message, nothing extracted.
        dialog.cmdExtractClick();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(snapshot(dest).isEmpty());

        QTableWidget *grid = dialog.grid();
        // Column 1 holds the entry name and column 0 its check box. Only a*.txt is ticked, so the
        // star must not act as a pattern that would also match a.txt or docs/a.txt.
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->item(r, 1)->text() == QLatin1String("a*.txt"))
                grid->item(r, 0)->setCheckState(Qt::Checked);
        }
        dialog.cmdExtractClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const auto snap = snapshot(dest);
        // snapshot keys are paths under dest with a leading slash.
        QCOMPARE(snap.keys(), QList<QByteArray>{"/a*.txt"});
    }

    void unzipAsksPasswordMasked()
    {
        TempTree t;
        const QString zip = peerArchive(t, {QStringLiteral("-P"), QStringLiteral("s3cret")});
        const QString dest = t.dir(QStringLiteral("dest"));
        UnzipDialog dialog(zip);
        QVERIFY(dialog.waitForListing());
        dialog.setDestinationFolder(dest);
        QTRY_COMPARE(dialog.destinationFolder(), dest);
        int asked = 0;
        bool masked = false;
        QTimer answer;
        // Polls for the password box every 20 ms. The first answer is wrong and the second is
        // right, so a wrong password must lead to a second prompt. masked records the echo mode of
        // the latest prompt.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!ask)
                return;
            ++asked;
            masked = ask->textEchoMode() == QLineEdit::Password;
            ask->setTextValue(asked == 1 ? QStringLiteral("wrong") : QStringLiteral("s3cret"));
            ask->accept();
        });
        answer.start(20);
        dialog.cmdExtractClick();
        // A wrong password brings the prompt back rather than a message box.
        QVERIFY(boxes.isEmpty());
        QCOMPARE(asked, 2);
        QVERIFY(masked);
        QVERIFY(snapshot(dest).value("/docs/a.txt").endsWith("alpha alpha "));
    }

    void zipFromTreeFolder()
    {
        TempTree t;
        const QString src = t.dir(QStringLiteral("src"));
        t.file(QStringLiteral("src/one.txt"), 0, "one");
        t.file(QStringLiteral("src/sub/two.txt"), 0, "two");
        // With no selection the folder itself is the single source, listed with a " (Folder)"
        // suffix.
        ZipDialog dialog(src, {}, false);
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lstFiles"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), src + QStringLiteral(" (Folder)"));
        QVERIFY(!dialog.findChild<QCheckBox *>(QStringLiteral("chkPaths"))->isEnabled());
        dialog.findChild<QCheckBox *>(QStringLiteral("chkSubdirs"))->setChecked(true);
        // A name without an extension gets .zip appended, and the archive goes into the source
        // folder.
        dialog.findChild<QLineEdit *>(QStringLiteral("txtZipFile"))->setText(QStringLiteral("backup"));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("   "));
        dialog.cmdOKClick();
        QVERIFY(boxes.isEmpty());
        const QString zip = src + QStringLiteral("/backup.zip");
        QByteArray out;
        // unzip -Z1 prints one entry name per line. two.txt is stored without its sub/ folder.
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}, {}, &out), 0);
        QCOMPARE(out, QByteArray("one.txt\ntwo.txt\n")); // spaces only: not encrypted, no prompt
        // unzip -tq tests every entry; exit code 0 means all of them passed.
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
    }

    // A file that cannot be read is asked about as the file operations ask; the archive is made
    // of the rest and the end names what was left out.
    void zipAsksAboutUnreadableFiles_data()
    {
        QTest::addColumn<QStringList>("unreadable");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("entries"); // empty: no archive
        // Under "skip all", b.txt is asked about and the tick covers c.txt unasked, so only a.txt
        // and d.txt remain.
        QTest::newRow("skip") << QStringList{"c.txt"} << "skip" << QByteArray("a.txt\nb.txt\nd.txt\n");
        QTest::newRow("skip all") << QStringList{"b.txt", "c.txt"} << "skipAll"
                                  << QByteArray("a.txt\nd.txt\n");
        QTest::newRow("cancel") << QStringList{"c.txt"} << "cancel" << QByteArray();
    }

    void zipAsksAboutUnreadableFiles()
    {
        QFETCH(QStringList, unreadable);
        QFETCH(QString, answer);
        QFETCH(QByteArray, entries);
        TempTree t;
        const QStringList paths = zipSources(t, unreadable);
        ZipDialog dialog(t.path(QStringLiteral("src")), paths, true);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtZipFile"))->setText(QStringLiteral("out"));
        QStringList asked;
        QTimer poll;
        // cmdOKClick does not return until the job ends, so questions are answered from this timer
        // inside its event processing.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *d = visibleQuestion())
                asked << answerQuestion(d, answer);
        });
        poll.start(10);
        dialog.cmdOKClick();
        poll.stop();

        // One question in every row: after "skipAll" the second unreadable file is skipped without
        // asking.
        QCOMPARE(asked.size(), 1);
        // The question names the full path of the first unreadable file.
        QVERIFY2(asked[0].contains(t.path(QStringLiteral("src/")) + unreadable[0]), qPrintable(asked[0]));
        const QString zip = t.path(QStringLiteral("src/out.zip"));
        if (entries.isEmpty()) {
            // Cancelling leaves no archive and shows no end message.
            QVERIFY(boxes.isEmpty());
            QVERIFY(!QFile::exists(zip));
            return;
        }
        QByteArray out;
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}, {}, &out), 0);
        QCOMPARE(out, entries);
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
        // One message at the end, naming every file left out.
        QCOMPARE(boxes.size(), 1);
        // The count plus " item" matches both "1 item" and "2 items".
        QVERIFY2(boxes[0].message.contains(QString::number(unreadable.size()) + QStringLiteral(" item")),
                 qPrintable(boxes[0].message));
        for (const QString &name : unreadable)
            QVERIFY2(boxes[0].message.contains(t.path(QStringLiteral("src/")) + name),
                     qPrintable(boxes[0].message));
    }

    // While an archive is being made, Create cannot start another run.
    void zipOneRunAtATime()
    {
        TempTree t;
        const QStringList paths = zipSources(t, {QStringLiteral("c.txt")});
        ZipDialog dialog(t.path(QStringLiteral("src")), paths, true);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtZipFile"))->setText(QStringLiteral("out"));
        auto *create = dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"));
        int questions = 0;
        bool enabledWhileRunning = true;
        fileops::ConflictDialog *seen = nullptr;
        QTimer poll;
        // On the first question a second Create is queued and nothing is answered. The queued
        // click runs while the job still waits. A later tick sees the same dialog as already seen
        // and answers Skip.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *d = visibleQuestion();
            if (!d)
                return;
            if (d != seen) {
                seen = d;
                // Records whether Create was enabled while a question was up.
                enabledWhileRunning = enabledWhileRunning && create->isEnabled();
                // The job waits on the question: a second Create now, before it is answered.
                if (++questions == 1) {
                    QMetaObject::invokeMethod(&dialog, &ZipDialog::cmdOKClick, Qt::QueuedConnection);
                    return;
                }
            }
            answerQuestion(d, QStringLiteral("skip"));
        });
        poll.start(10);
        dialog.cmdOKClick();
        poll.stop();
        // A single question shows the queued second Create started no run of its own, since such a
        // run would ask about c.txt again.
        QCOMPARE(questions, 1);
        QVERIFY(!enabledWhileRunning);
        // The single box is the end message of the one run.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), t.path(QStringLiteral("src/out.zip"))}),
                 0);
    }

    // A span smaller than a volume can be is refused in the dialog, before anything is written.
    void zipSpanSizeCheckedFirst()
    {
        TempTree t;
        const QStringList paths = zipSources(t, {});
        ZipDialog dialog(t.path(QStringLiteral("src")), paths, true);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtZipFile"))->setText(QStringLiteral("out"));
        dialog.findChild<QCheckBox *>(QStringLiteral("chkSpan"))->setChecked(true);
        auto *span = dialog.findChild<QSpinBox *>(QStringLiteral("spinSpanSize"));
        // 63 is one below the 64 KB minimum named in the message.
        span->setValue(63);
        dialog.cmdOKClick();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].message, QStringLiteral("The span size must be at least 64 KB"));
        QCOMPARE(boxes[0].caption, QStringLiteral("Zip Error"));
        QVERIFY(!QFile::exists(t.path(QStringLiteral("src/out.zip"))));
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open for a better size

        span->setValue(64);
        dialog.cmdOKClick();
        // Still one box: the valid size adds no message.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), t.path(QStringLiteral("src/out.zip"))}),
                 0);
    }

    // Five files into a folder that cannot be written: the file operations' question instead of
    // a box per file, and one message at the end saying what was not done.
    void unzipAsksAboutFailedEntries_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("endBoxes");
        QTest::newRow("skip, then skip all") << QStringList{"skip", "skipAll"} << 1;
        QTest::newRow("cancel") << QStringList{"cancel"} << 0;
    }

    void unzipAsksAboutFailedEntries()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, endBoxes);
        TempTree t;
        for (int i = 1; i <= 5; ++i)
            t.file(QStringLiteral("src/f%1.txt").arg(i), 0, QByteArray("file ").repeated(i));
        const QString zip = t.path(QStringLiteral("five.zip"));
        QCOMPARE(run(QStringLiteral("zip"),
                     {QStringLiteral("-q"), zip, QStringLiteral("-r"), QStringLiteral(".")},
                     t.path(QStringLiteral("src"))),
                 0);
        const QString dest = t.dir(QStringLiteral("dest"));
        UnzipDialog dialog(zip);
        QVERIFY(dialog.waitForListing());
        dialog.setDestinationFolder(dest);
        QTRY_COMPARE(dialog.destinationFolder(), dest);
        // 0555 makes dest read-only, so writing each entry fails. It is restored afterwards so the
        // tree can be removed.
        TempTree::chmod(dest, 0555);
        QStringList asked;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *d = visibleQuestion())
                asked << answerQuestion(d, answers.value(asked.size(), QStringLiteral("skip")));
        });
        poll.start(10);
        dialog.cmdExtractClick();
        poll.stop();
        TempTree::chmod(dest, 0755);

        QCOMPARE(asked.size(), answers.size());
        QVERIFY2(asked[0].startsWith(QStringLiteral("Cannot extract f")), qPrintable(asked[0]));
        // Cancelling shows no end message; the skip row shows one naming all five entries.
        QCOMPARE(boxes.size(), endBoxes);
        if (endBoxes)
            QVERIFY2(
                boxes[0].message.startsWith(QStringLiteral("Extracting ended, but 5 items were not done:")),
                qPrintable(boxes[0].message));
        // Nothing reached the read-only folder under either answer.
        QVERIFY(snapshot(dest).isEmpty());
    }

    // The archive is read on a worker: the window's events go on meanwhile, and the dialog shows
    // what that one reading found.
    void unzipReadsArchiveOffTheWindowThread()
    {
        TempTree t;
        const QString zip = peerArchive(t);
        bool dialogUpWhenEventRan = true;
        QString title;
        // This event is queued before execute starts. It finds no visible UnzipDialog only if it
        // ran while the archive was still being read. It starts as true, so an event that never
        // ran fails the check.
        QTimer::singleShot(0, this, [&] {
            dialogUpWhenEventRan = false;
            for (QWidget *w : QApplication::topLevelWidgets())
                dialogUpWhenEventRan =
                    dialogUpWhenEventRan || (qobject_cast<UnzipDialog *>(w) && w->isVisible());
        });
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<UnzipDialog *>(w); d && d->isVisible()) {
                    title = d->findChild<QGroupBox *>(QStringLiteral("grpZipFile"))->title();
                    // Escape rejects the dialog, so execute returns Rejected.
                    QTest::keyClick(d, Qt::Key_Escape);
                }
        });
        poll.start(10);
        QCOMPARE(UnzipDialog::execute(zip, false, nullptr), int(QDialog::Rejected));
        poll.stop();
        QVERIFY(!dialogUpWhenEventRan);
        // The title captured from the dialog is the one produced by that single reading.
        QCOMPARE(title, QStringLiteral(" Contents of peer.zip (4 files) "));
        QVERIFY(boxes.isEmpty());
    }

    // The extraction takes the archive as the dialog read it, without reading it again: an
    // archive put in its place meanwhile is not what gets extracted.
    void unzipExtractsWhatItListed()
    {
        TempTree t;
        const QString zip = peerArchive(t);
        const QString dest = t.dir(QStringLiteral("dest"));
        UnzipDialog dialog(zip);
        QVERIFY(dialog.waitForListing());
        dialog.setDestinationFolder(dest);
        QTRY_COMPARE(dialog.destinationFolder(), dest);

        t.file(QStringLiteral("other/replacement.txt"), 0, "new");
        const QString other = t.path(QStringLiteral("other.zip"));
        run(QStringLiteral("zip"), {QStringLiteral("-q"), other, QStringLiteral("replacement.txt")},
            t.path(QStringLiteral("other")));
        // Swaps in a different archive under the same name after the listing; extraction must
        // still produce the listed entries.
        QVERIFY(QFile::remove(zip) && QFile::rename(other, zip));

        dialog.cmdExtractClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const auto snap = snapshot(dest);
        QVERIFY2(snap.contains("/b.txt") && snap.contains("/a*.txt") && !snap.contains("/replacement.txt"),
                 snap.keys().join(' ').constData());
    }

    // Unzip from the preview runs as a job of the window that opened the preview: closing that
    // window while it runs asks, and Yes cancels it.
    void previewUnzipIsARunningJob()
    {
        TempTree t;
        // The password makes the job stop at the password box, so the job is known to be running
        // when the timer finds that box.
        const QString zip = peerArchive(t, {QStringLiteral("-P"), QStringLiteral("s3cret")});
        auto main =
            std::make_unique<core::SettingsStore>(QStringLiteral("frmMain"), core::mainFormSettings());
        PreviewProviderList providers;
        addArchivePreviewProviders(providers);
        PreviewWindow window(main.get(), providers);
        QWidget owner;
        // owner plays the part of the window that opened the preview; the preview reports its jobs
        // here.
        widgets::RunningJobs jobs(&owner);
        window.setRunningJobs(&jobs);
        window.show();
        window.ShowPreview(zip, false, 100);
        QTRY_VERIFY(!window.grid()->isHidden());

        QStringList asked;
        // Answers Yes to the endAll question and records its text.
        widgets::setMessageBoxAnswerer([&](const QString &message, const QString &, int) {
            asked << message;
            return int(core::IdYes);
        });
        int countWhileRunning = -1;
        bool ended = false, started = false;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *password = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                // The job waits for the password: it is running.
                countWhileRunning = jobs.count();
                ended = jobs.endAll();
                password->reject();
                return;
            }
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<UnzipDialog *>(w);
                // started makes sure extraction is triggered only once, whatever later ticks see.
                if (!d || !d->isVisible() || started)
                    continue;
                // The click waits until the default destination has filled in, and is queued so
                // that it runs outside this tick.
                if (d->destinationFolder() == t.root()) {
                    started = true;
                    QTimer::singleShot(0, d, &UnzipDialog::cmdExtractClick);
                } else if (clock.elapsed() > 20000) {
                    // After 20 seconds without a usable destination the dialog is closed, so the
                    // test fails instead of hanging.
                    QTest::keyClick(d, Qt::Key_Escape); // never there: end the test, not hang it
                }
            }
        });
        poll.start(10);
        window.findChild<QPushButton *>(QStringLiteral("cmdUnzip"))
            ->click(); // returns when the dialog closed
        poll.stop();
        // jobs is declared after window, so it is destroyed first; the window drops its pointer
        // beforehand.
        window.setRunningJobs(nullptr);

        QVERIFY(started);
        QCOMPARE(countWhileRunning, 1);
        QVERIFY(ended);
        // With one job running, endAll uses the singular sentence and the job's own description.
        QCOMPARE(asked,
                 QStringList{QStringLiteral("A zip extraction is still running. Do you want to cancel it?")});
        // After Yes, endAll's cancelAll leaves no running job behind.
        QCOMPARE(jobs.count(), 0);
    }

    void zipOptionsFollowFirstSelected_data()
    {
        QTest::addColumn<bool>("folderFirst");
        QTest::newRow("file first") << false;
        QTest::newRow("folder first") << true;
    }

    void zipOptionsFollowFirstSelected()
    {
        QFETCH(bool, folderFirst);
        TempTree t;
        const QString folder = t.dir(QStringLiteral("src/dir"));
        const QString file = t.file(QStringLiteral("src/f.txt"), 0, "f");
        const QStringList selection = folderFirst ? QStringList{folder, file} : QStringList{file, folder};
        ZipDialog dialog(t.path(QStringLiteral("src")), selection, true);
        // Both options are enabled only when the first selected item is a folder.
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("chkSubdirs"))->isEnabled(), folderFirst);
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("chkPaths"))->isEnabled(), folderFirst);
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lstFiles"));
        // The folder is listed by its name with " (Folder)", at its place in the selection.
        QCOMPARE(list->item(folderFirst ? 0 : 1)->text(), QStringLiteral("dir (Folder)"));
        // An existing .zip extension is kept in any letter case; any other name gets .zip
        // appended, inside the dialog's folder.
        QCOMPARE(dialog.archivePathFor(QStringLiteral("data.ZIP")), t.path(QStringLiteral("src/data.ZIP")));
        QCOMPARE(dialog.archivePathFor(QStringLiteral("data.zap")),
                 t.path(QStringLiteral("src/data.zap.zip")));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->echoMode(),
                 QLineEdit::Password);
        // The password box masks its text and accepts at most 255 characters.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->maxLength(), 255);
    }
};

QTEST_MAIN(TestArchiveUi)
#include "test_archiveui.moc"
