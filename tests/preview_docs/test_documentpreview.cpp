// The preview window with the views of outside components, driven offscreen on real files:
// PDF files made by Qt's PDF writer (one locked by qpdf), workbooks written by xlwt, sound and
// video made by GStreamer, and documents converted by LibreOffice (stand-ins for what it does
// rarely or slowly).
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "fakeoffice.h"
#include "officefixture.h"
#include "preview/ui/previewprovider.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/documentprovider.h"
#include "preview/ui/views/documentproviders.h"
#include "preview/ui/views/gridview.h"
#include "preview/ui/views/mediaprovider.h"
#include "preview/ui/views/ownproviders.h"
#include "preview/ui/views/pdfprovider.h"
#include "preview/ui/views/spreadsheetprovider.h"
#include "preview/ui/views/textview.h"
#include "tempfixture.h"
#include "widgets/gridprinter.h"
#include "xlsfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Runs the program, waits up to 60 s and returns only its standard output, read as UTF-8. Neither
// the exit status nor the wait's result is checked, so a tool that is missing or fails gives empty
// or short text, and the caller's comparison on that text is what fails.
QString toolOutput(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// True only when the program started, ended within 120 s without crashing, and exited with code 0.
// A program that cannot be started makes waitForFinished return false at once, so it counts as a
// failure.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A PDF of `pages` pages, each saying "Page N" in large letters.
bool writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    // begin() fails when the writer cannot open `path`; no file is then finished, so the caller's
    // QVERIFY stops the test.
    if (!painter.begin(&writer))
        return false;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(40);
    painter.setFont(f);
    // newPage() is called only between pages: the writer's first page already exists, so N pages
    // give N pages, with no blank page before or after them.
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        // The text is centred in the upper half of the page, in device units of the writer. Its
        // 40-point size makes enough dark pixels for pdfViewIsKept's check on a rendered page.
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 2), Qt::AlignCenter,
                         QStringLiteral("Page %1").arg(i));
    }
    // end() finishes and writes the PDF; its result is the function's result.
    return painter.end();
}

// Names of the watched widgets that exist and are not explicitly hidden, in the fixed order of
// this list. Tests compare against lists in the same order, e.g. RichEdit1 before toolText.
// isHidden() looks only at the widget's own flag, not at its parents.
QStringList shown(PreviewWindow &w)
{
    QStringList names;
    for (const char *name : {"RichEdit1", "Grid1", "PdfView", "pnlMedia", "toolText", "toolMedia"}) {
        const QWidget *p = w.findChild<QWidget *>(QLatin1String(name));
        if (p && !p->isHidden())
            names << p->objectName();
    }
    return names;
}

// The providers of the window itself plus the document ones, so the shared window can show PDFs,
// workbooks, media and office documents.
PreviewProviderList documentProviders()
{
    PreviewProviderList list;
    addPreviewProviders(list);
    addDocumentProviders(list);
    return list;
}

} // namespace

// Most tests drive the one window `w`, made in initTestCase. What one test leaves shown is
// therefore what the next test starts from. Files go into the temporary tree `t`.
class TestDocumentPreview : public QObject
{
    Q_OBJECT
    TempTree t;
    std::unique_ptr<core::SettingsStore> main;
    std::unique_ptr<PreviewWindow> w;

    // isDir and size come from QFileInfo; a path that does not exist is passed as a file of size
    // 0.
    void show(const QString &path)
    {
        const QFileInfo fi(path);
        w->ShowPreview(path, fi.isDir(), fi.size());
    }
    // dynamic_cast yields null when no provider is registered for `kind` or when it is not of type
    // P. Tests that depend on it QVERIFY the pointer before use.
    template <class P> P *provider(preview::PreviewKind kind) { return dynamic_cast<P *>(w->provider(kind)); }

private slots:
    void initTestCase()
    {
        MediaProvider::pinBackend();
        // Qt's test mode points the writable standard locations at test-only directories, so the
        // settings written by the window stay apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        main = std::make_unique<core::SettingsStore>(QStringLiteral("frmMain"), core::mainFormSettings());
        w = std::make_unique<PreviewWindow>(main.get(), documentProviders());
        // The window gets a fixed size and is exposed before any test runs, because the tests grab
        // its pixels, open popups and compare scroll ranges.
        w->resize(640, 400);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanupTestCase()
    {
        // The window goes first, and the printer chooser is then reset to empty, so no test's
        // chooser outlives the test case.
        w.reset();
        widgets::setPrinterChooser({});
    }

    // Every page in one scrolled column; PDF, then text, then PDF again reuses the one view.
    void pdfViewIsKept()
    {
        const QString pdf = t.path(QStringLiteral("three.pdf"));
        QVERIFY(writePdf(pdf, 3));
        const QString txt = t.file(QStringLiteral("notes.txt"), 0, "plain words");
        show(pdf);
        QCOMPARE(shown(*w), QStringList{"PdfView"});
        auto *view = w->findChild<QPdfView *>(QStringLiteral("PdfView"));
        QVERIFY(view);
        QCOMPARE(view->document()->pageCount(), 3);
        QCOMPARE(view->pageMode(), QPdfView::PageMode::MultiPage);
        // Layout happens after the document loads, hence QTRY. With three pages in one column, the
        // scroll range must exceed two viewport heights.
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 2 * view->viewport()->height());
        // The first page's text is drawn (pages render in the background).
        const auto darkPixels = [view] {
            const QImage shot = view->viewport()->grab().toImage();
            int dark = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    dark += qGray(shot.pixel(x, y)) < 100;
            return dark;
        };
        // More than 50 dark samples means glyphs were drawn, not just a blank page. QTRY waits for
        // the background rendering to finish.
        QTRY_VERIFY(darkPixels() > 50);

        show(txt);
        QCOMPARE(shown(*w), (QStringList{"RichEdit1", "toolText"}));
        show(pdf);
        QCOMPARE(shown(*w), QStringList{"PdfView"});
        // Going back to the PDF must not create a second QPdfView: exactly one exists, and it is
        // the same object as before.
        QCOMPARE(w->findChildren<QPdfView *>().size(), 1);
        QCOMPARE(w->findChild<QPdfView *>(QStringLiteral("PdfView")), view);
    }

    void pdfCtrlWheelZooms()
    {
        const QString pdf = t.path(QStringLiteral("zoom.pdf"));
        QVERIFY(writePdf(pdf, 1));
        show(pdf);
        auto *view = w->findChild<QPdfView *>(QStringLiteral("PdfView"));
        const qreal before = view->zoomFactor();
        const QPointF at = view->viewport()->rect().center();
        const auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
            // The event has an empty pixel delta and an angle delta of {0, delta}. 120 is one
            // notch of a standard wheel, so 120 zooms in by one step and -240 zooms out by two.
            QWheelEvent e(at, view->viewport()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view->viewport(), &e);
        };
        wheel(120, Qt::ControlModifier);
        QVERIFY(view->zoomFactor() > before);
        const qreal zoomed = view->zoomFactor();
        wheel(-240, Qt::ControlModifier);
        QVERIFY(view->zoomFactor() < zoomed);
        const qreal out = view->zoomFactor();
        // Without Ctrl the same wheel must leave the zoom factor exactly as it was.
        wheel(-120, Qt::NoModifier); // a plain wheel scrolls
        QCOMPARE(view->zoomFactor(), out);
    }

    // Print in the view's context menu goes through the print dialog and prints every page.
    void pdfPrintFromContextMenu()
    {
        const QString pdf = t.path(QStringLiteral("print.pdf"));
        QVERIFY(writePdf(pdf, 3));
        show(pdf);
        const QString out = t.path(QStringLiteral("printed.pdf"));
        int asked = 0;
        // The chooser is replaced so that no dialog blocks the test: it counts its calls, sends
        // the print to a PDF file `out` and accepts.
        widgets::setPrinterChooser([&](QPrinter *printer) {
            ++asked;
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(out);
            return true;
        });
        auto *view = w->findChild<QPdfView *>(QStringLiteral("PdfView"));
        // Queued with a zero delay because sending the context-menu event below opens the menu in
        // a nested event loop and does not return while the menu is up. The action can only be
        // found and triggered from inside that loop.
        QTimer::singleShot(0, this, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            auto *print = menu->findChild<QAction *>(QStringLiteral("actPdfPrint"));
            QVERIFY(print && print->isEnabled());
            print->trigger();
            // Closing the menu ends its nested loop, so the sendEvent call below can return.
            menu->close();
        });
        const QPoint at = view->viewport()->rect().center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &e);
        // Reset at once so that later prints in this test case do not write to this test's file.
        widgets::setPrinterChooser({});
        QCOMPARE(asked, 1);
        // Pages are printed as pictures at the printer's resolution: one page and one picture
        // of a page's size for each page of the document.
        QCOMPARE(toolOutput(QStringLiteral("pdfinfo"), {out}).contains(QLatin1String("Pages:           3")),
                 true);
        // `pdfimages -list` prints two header lines before one line per image; mid(2) drops them.
        const QStringList images = toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out})
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       .mid(2);
        QCOMPARE(images.size(), 3);
        for (const QString &line : images)
            QVERIFY2(line.simplified().section(QLatin1Char(' '), 3, 3).toInt() > 1000, qPrintable(line));
    }

    // A locked or damaged PDF shows nothing, silently; a good one after it shows again.
    void pdfFailuresAreSilent_data()
    {
        // Each row names how `bad` is made: encrypted with a password, cut short, or empty.
        QTest::addColumn<QString>("kind");
        QTest::newRow("password") << "password";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("empty") << "empty";
    }
    void pdfFailuresAreSilent()
    {
        QFETCH(QString, kind);
        const QString good = t.path(QStringLiteral("good.pdf"));
        QVERIFY(writePdf(good, 1));
        const QString bad = t.path(kind + QStringLiteral(".pdf"));
        if (kind == QLatin1String("password")) {
            // qpdf encrypts `good` into `bad` with user password "user", owner password "owner"
            // and a 256-bit key. A viewer without the user password cannot open it.
            QVERIFY(run(QStringLiteral("qpdf"),
                        {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                         QStringLiteral("256"), QStringLiteral("--"), good, bad}));
        } else if (kind == QLatin1String("damaged")) {
            QFile in(good);
            QVERIFY(in.open(QIODevice::ReadOnly));
            // Only the first 300 bytes of a valid PDF, so its body and trailer are missing.
            t.file(kind + QStringLiteral(".pdf"), 0, in.read(300));
        } else {
            t.file(kind + QStringLiteral(".pdf"), 0, QByteArray());
        }
        // The good file is shown first, so a failure must actively hide a PDF view that was
        // visible.
        show(good);
        QCOMPARE(shown(*w), QStringList{"PdfView"});
        show(bad);
        QCOMPARE(shown(*w), QStringList());
        // The title still names the failed file, even though nothing is shown for it.
        QCOMPARE(w->windowTitle(), QStringLiteral("Preview - ") + bad);
        show(good);
        QCOMPARE(shown(*w), QStringList{"PdfView"});
    }

    // B3:E10 shows in the grid as rows 1..8 and columns A..D, with the text toolbar.
    void spreadsheetInGrid()
    {
        const QString path = t.path(QStringLiteral("data.xls"));
        // Each tuple is (row, column, text), counted from zero. (2, 1) is B3 and (9, 4) is E10, so
        // the used range spans rows 2..9 and columns 1..4: 8 rows and 4 columns.
        QVERIFY(writeXls(path, {QStringLiteral("[(2, 1, 'first'), (9, 4, 'last')]")}));
        show(path);
        auto *p = provider<SpreadsheetProvider>(preview::PreviewKind::Spreadsheet);
        QVERIFY(p);
        // The workbook is read in the background; the grid is checked only once the provider is no
        // longer busy.
        QTRY_VERIFY(!p->busy());
        QCOMPARE(shown(*w), (QStringList{"Grid1", "toolText"}));
        QAbstractItemModel *m = w->grid()->model();
        QCOMPARE(m->rowCount(), 8);
        QCOMPARE(m->columnCount(), 4);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("D"));
        // Rows are numbered from 1 within the used range: the eighth row, sheet row 10, is headed
        // "8".
        QCOMPARE(m->headerData(7, Qt::Vertical).toString(), QStringLiteral("8"));
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("first"));
        QCOMPARE(m->index(7, 3).data().toString(), QStringLiteral("last"));
        // The row header keeps a fixed width of 60 pixels, whatever the row numbers need.
        QCOMPARE(w->grid()->verticalHeader()->width(), 60);
    }

    // A file that is no workbook leaves the grid hidden; a newer selection drops an older read.
    void spreadsheetFailureAndNewerSelection()
    {
        const QString bad = t.file(QStringLiteral("bad.xls"), 0, "no workbook");
        show(bad);
        auto *p = provider<SpreadsheetProvider>(preview::PreviewKind::Spreadsheet);
        QTRY_VERIFY(!p->busy());
        QCOMPARE(shown(*w), QStringList());

        const QString good = t.path(QStringLiteral("late.xls"));
        QVERIFY(writeXls(good, {QStringLiteral("[(0, 0, 'late')]")}));
        const QString txt = t.file(QStringLiteral("after.txt"), 0, "after");
        // The text file is selected right after the workbook, while the workbook may still be
        // read. Half a second later the grid must still be hidden, so the late result for the
        // workbook is dropped.
        show(good);
        show(txt);
        QTest::qWait(500);
        QCOMPARE(shown(*w), (QStringList{"RichEdit1", "toolText"}));
    }

    // A sound opens without playing; Play, Pause and Stop drive it; the next selection closes it.
    void mediaWaitsForPlay()
    {
        const QString wav = t.path(QStringLiteral("tone.wav"));
        // gst-launch writes 100 buffers of a test tone as WAV into `wav`; -q keeps its output
        // quiet.
        QVERIFY(run(QStringLiteral("gst-launch-1.0"),
                    {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=100"),
                     QStringLiteral("!"), QStringLiteral("wavenc"), QStringLiteral("!"),
                     QStringLiteral("filesink"), QStringLiteral("location=") + wav}));
        show(wav);
        QCOMPARE(shown(*w), (QStringList{"pnlMedia", "toolMedia"}));
        auto *p = provider<MediaProvider>(preview::PreviewKind::Media);
        QMediaPlayer *player = p->player();
        QTRY_COMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
        QVERIFY(player->duration() > 0);
        // Waiting after loading gives any automatic playback time to start. The player must still
        // be stopped at position 0.
        QTest::qWait(300);
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(player->position(), 0);

        auto *play = w->findChild<QToolButton *>(QStringLiteral("btnPlay"));
        auto *pause = w->findChild<QToolButton *>(QStringLiteral("btnPause"));
        auto *stop = w->findChild<QToolButton *>(QStringLiteral("btnStop"));
        play->click();
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        pause->click();
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PausedState);
        stop->click();
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::StoppedState);

        play->click();
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        // Selecting another file must stop the player, clear its source and disable Play, even
        // while playing.
        show(t.file(QStringLiteral("next.txt"), 0, "next"));
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(player->source().isEmpty());
        QVERIFY(!play->isEnabled());
    }

    // A video shows on the media panel, again only from Play on.
    void mediaVideo()
    {
        const QString avi = t.path(QStringLiteral("clip.avi"));
        // 50 frames of a 160x120 test picture, JPEG-encoded and put into an AVI file.
        QVERIFY(
            run(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=50"),
                 QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120"), QStringLiteral("!"),
                 QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("avimux"),
                 QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + avi}));
        show(avi);
        QMediaPlayer *player = provider<MediaProvider>(preview::PreviewKind::Media)->player();
        QTRY_COMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
        QVERIFY(player->hasVideo());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        w->findChild<QToolButton *>(QStringLiteral("btnPlay"))->click();
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    }

    // Every listed kind opens: a kind that does not is a missing package, not a file to ignore.
    void mediaKindsOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pipeline");
        // The tone's prefix ends in "! ", so each row only appends its encoder and muxer.
        const QString tone = QStringLiteral("audiotestsrc num-buffers=100 ! audioconvert ! ");
        QTest::newRow("wav") << "k.wav" << tone + "wavenc";
        QTest::newRow("mp2") << "k.mp2" << tone + "avenc_mp2";
        // The upper-case extensions here and in "k.WebM" check that a file's kind is recognised
        // whatever the case of its extension.
        QTest::newRow("mp3") << "k.MP3" << tone + "lamemp3enc";
        QTest::newRow("avi")
            << "k.avi"
            << "videotestsrc num-buffers=25 ! video/x-raw,width=160,height=120 ! jpegenc ! avimux";
        // MPEG program streams: MPEG-2 video muxed as a program stream, MPEG-1 as a system stream.
        const QString frames =
            QStringLiteral("videotestsrc num-buffers=25 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
                           "videoconvert ! mpeg2enc ! ");
        QTest::newRow("mpg") << "k.mpg" << frames + "mpegpsmux";
        QTest::newRow("mpeg") << "k.mpeg" << frames + "mplex";
        // An empty pipeline marks the row whose file is written directly below instead of by
        // GStreamer.
        QTest::newRow("midi") << "k.mid" << QString();
        // The sound and video kinds of Linux desktops.
        const QString picture =
            QStringLiteral("videotestsrc num-buffers=25 ! video/x-raw,width=160,height=120 ! ");
        QTest::newRow("ogg") << "k.ogg" << tone + "vorbisenc ! oggmux";
        QTest::newRow("oga") << "k.oga" << tone + "vorbisenc ! oggmux";
        QTest::newRow("opus") << "k.opus" << tone + "audioresample ! opusenc ! oggmux";
        QTest::newRow("flac") << "k.flac" << tone + "flacenc";
        QTest::newRow("m4a") << "k.m4a" << tone + "avenc_aac ! mp4mux";
        QTest::newRow("mp4") << "k.mp4" << picture + "avenc_mpeg4 ! mp4mux";
        QTest::newRow("mkv") << "k.mkv" << picture + "vp8enc deadline=1 ! matroskamux";
        QTest::newRow("webm") << "k.WebM" << picture + "vp8enc deadline=1 ! webmmux";
        QTest::newRow("mov") << "k.mov" << picture + "avenc_mpeg4 ! qtmux";
    }
    void mediaKindsOpen()
    {
        QFETCH(QString, name);
        QFETCH(QString, pipeline);
        // The path is formed first; t.dir() then creates "kinds" before anything is written into
        // it.
        const QString path = t.path(QStringLiteral("kinds/") + name);
        t.dir(QStringLiteral("kinds"));
        if (pipeline.isEmpty()) {
            // One note on the piano, as a standard MIDI file of one track.
            const QByteArray track = QByteArray::fromHex("00c000"
                                                         "00903c64"
                                                         "8360803c00"
                                                         "00ff2f00");
            // A header chunk, then the track's length as 4 bytes, then the track. The length is
            // the size written as hex and padded to 8 digits: a 20-byte track gives "00000014",
            // which fromHex turns into the bytes 00 00 00 14.
            t.file(QStringLiteral("kinds/") + name, 0,
                   QByteArray::fromHex("4d546864000000060000000101e04d54726b") +
                       QByteArray::fromHex(
                           QByteArray::number(qlonglong(track.size()), 16).rightJustified(8, '0')) +
                       track);
        } else {
            // Run through sh -c because each row's pipeline is a single string that must be split
            // into words. The single quotes keep a path with spaces as one word.
            QVERIFY(run(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("gst-launch-1.0 -q ") + pipeline +
                                                   QStringLiteral(" ! filesink location='") + path + "'"}));
        }
        show(path);
        QCOMPARE(shown(*w), (QStringList{"pnlMedia", "toolMedia"}));
        QMediaPlayer *player = provider<MediaProvider>(preview::PreviewKind::Media)->player();
        QTRY_COMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
        // Loading alone is not enough: an error here fails the row.
        QCOMPARE(player->error(), QMediaPlayer::NoError);
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
    }

    // A file no device can open leaves the panel and toolbar, silently.
    void mediaUnplayable()
    {
        // 4000 'x' bytes with an .mp3 name: chosen by extension, but not decodable.
        const QString bad = t.file(QStringLiteral("noise.mp3"), 0, QByteArray(4000, 'x'));
        show(bad);
        QCOMPARE(shown(*w), (QStringList{"pnlMedia", "toolMedia"}));
        QMediaPlayer *player = provider<MediaProvider>(preview::PreviewKind::Media)->player();
        // Backends differ in how they report such a file, so either an invalid status or any error
        // is accepted.
        QTRY_VERIFY(player->mediaStatus() == QMediaPlayer::InvalidMedia ||
                    player->error() != QMediaPlayer::NoError);
        // Even after the failure, the panel and toolbar stay as they were.
        QCOMPARE(shown(*w), (QStringList{"pnlMedia", "toolMedia"}));
    }
    // The office starts as the window opens; a document being prepared says so in the text
    // view, under the busy cursor; closing the window during the conversion ends the office
    // and whatever its client had started.
    void officeReadyBeforeFirstDocument()
    {
        const QString dir = t.dir(QStringLiteral("early"));
        preview::OfficeSetup setup;
        setup.office = idleOffice(dir);
        // The client's action `tail -f "$0"` never ends by itself, so a conversion stays running
        // until it is killed.
        setup.python = fakeClient(dir, QStringLiteral("busy-client"), "tail -f \"$0\" >/dev/null");
        setup.profile = dir + QStringLiteral("/profile");
        PreviewProviderList list;
        addPreviewProviders(list);
        // The setup is captured by value, so the provider is built with it whenever the list makes
        // one.
        list.add([setup] { return std::make_unique<DocumentProvider>(setup); });
        // A second window of its own, deleted on close; the QPointer turns null once it is gone,
        // which the test waits for.
        auto *dw = new PreviewWindow(main.get(), list);
        dw->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<PreviewWindow> guard(dw);
        auto *p = dynamic_cast<DocumentProvider *>(dw->provider(preview::PreviewKind::Document));
        // Before show() no converter exists, so the office must be started by opening the window,
        // not by the provider's construction.
        QVERIFY(p && !p->converter());
        dw->show();
        QTRY_VERIFY(p->converter() && p->converter()->officePid() != 0);
        QTRY_VERIFY(!p->converter()->preparing());
        const qint64 office = p->converter()->officePid();
        QVERIFY(processAlive(office));

        const QString doc = t.file(QStringLiteral("early/letter.doc"), 0, "document bytes");
        QWidget *viewport = dw->textView()->viewport();
        // The view's normal cursor is recorded to compare with after the busy state ends.
        const Qt::CursorShape ownCursor = viewport->cursor().shape();
        QVERIFY(ownCursor != Qt::BusyCursor);
        dw->ShowPreview(doc, false, QFileInfo(doc).size());
        QVERIFY(p->busy());
        QCOMPARE(shown(*dw), QStringList{"RichEdit1"});
        QCOMPARE(dw->textView()->toPlainText(), DocumentProvider::preparingText());
        QCOMPARE(viewport->cursor().shape(), Qt::BusyCursor);
        // Three processes name `dir` in their command lines: the office, the client and the
        // conversion the client started.
        QTRY_COMPARE(processesMentioning(dir).size(), 3); // office, client, conversion
        QCOMPARE(p->converter()->officePid(), office);

        // Another file in the meantime: the view is that file's, with its own cursor.
        dw->ShowPreview(t.file(QStringLiteral("early/notes.txt"), 0, "notes"), false, 5);
        QCOMPARE(viewport->cursor().shape(), ownCursor);
        dw->ShowPreview(doc, false, QFileInfo(doc).size());
        QCOMPARE(viewport->cursor().shape(), Qt::BusyCursor);

        // Closing deletes the window. Within 15 s every process naming `dir` must be gone, and the
        // profile directory must be removed too.
        dw->close();
        QTRY_VERIFY(!guard);
        QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(dir).isEmpty(), 15000);
        QTRY_VERIFY(!QFileInfo::exists(setup.profile));
    }

    // Two documents in a row are served by one office and shown as their text; a newer
    // selection abandons an older conversion; closing the window quits the office.
    void documentsThroughOneOffice()
    {
        // Needs a working soffice; both documents are made before the window opens.
        const QStringList docs = makeDocs(t.dir(QStringLiteral("docs")),
                                          {QStringLiteral("Alpha words"), QStringLiteral("Beta words")});
        QVERIFY2(docs.size() == 2, "LibreOffice could not make the .doc fixtures");
        const QString txt = t.file(QStringLiteral("docs/plain.txt"), 0, "plain after document");
        auto *dw = new PreviewWindow(main.get(), documentProviders());
        dw->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<PreviewWindow> guard(dw);
        dw->show();
        auto *p = dynamic_cast<DocumentProvider *>(dw->provider(preview::PreviewKind::Document));
        QVERIFY(p);
        const auto showIn = [&](const QString &path) {
            dw->ShowPreview(path, false, QFileInfo(path).size());
        };
        // The office the window started serves the first document.
        QTRY_VERIFY(p->converter() && p->converter()->officePid() != 0);
        // A cold office with a fresh profile may need minutes to get ready.
        QTRY_VERIFY_WITH_TIMEOUT(!p->converter()->preparing(), 300000);
        const qint64 pid = p->converter()->officePid();

        showIn(docs[0]);
        QCOMPARE(shown(*dw), QStringList{"RichEdit1"});
        QCOMPARE(dw->textView()->toPlainText(), DocumentProvider::preparingText());
        QTRY_VERIFY_WITH_TIMEOUT(!p->busy(), 300000);
        QCOMPARE(shown(*dw), (QStringList{"RichEdit1", "toolText"}));
        QVERIFY(dw->textView()->toPlainText().contains(QLatin1String("Alpha words")));
        // After the text is shown, the busy cursor is gone.
        QCOMPARE(dw->textView()->viewport()->cursor().shape() == Qt::BusyCursor, false);
        QCOMPARE(p->converter()->officePid(), pid);
        QVERIFY(processAlive(pid));
        // (The test's other window has an office of its own beside this one.)
        const QString profile = p->converter()->officeProfile();
        // The profile lies beside the window's temporary file, so this window's office is not the
        // shared window's.
        QVERIFY(profile.startsWith(QFileInfo(dw->tempFile()).path() + QLatin1Char('/')));

        showIn(docs[1]);
        QTRY_VERIFY_WITH_TIMEOUT(!p->busy(), 60000);
        QVERIFY(dw->textView()->toPlainText().contains(QLatin1String("Beta words")));
        QCOMPARE(p->converter()->officePid(), pid);

        // Counts finished() signals from now on, to know when the abandoned conversion ends.
        QSignalSpy done(p->converter(), &preview::OfficeConverter::finished);
        // The document and then the text file are selected at once. The document's conversion
        // still finishes, but the view must keep the text file's contents.
        showIn(docs[0]);
        showIn(txt);
        QVERIFY(done.wait(60000));
        QCOMPARE(shown(*dw), (QStringList{"RichEdit1", "toolText"}));
        QCOMPARE(dw->textView()->toPlainText(), QStringLiteral("plain after document"));

        dw->close();
        QTRY_VERIFY(!guard);
        // Closing the window must end the office itself within 10 s, and then everything naming
        // its profile.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 10000);
        QTRY_VERIFY(processesMentioning(profile).isEmpty());
        QTRY_VERIFY(!QFileInfo::exists(profile));
    }

    // Through stand-ins: a .wpd goes the same way; an office that is missing or writes
    // something that is not RTF shows nothing.
    void documentStandIns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<bool>("office");
        QTest::addColumn<QString>("text");
        // The C++ literal gives the shell '{\\rtf1 From WordPerfect}'. printf turns "\\" into "\",
        // so "$out" receives "{\rtf1 From WordPerfect}".
        QTest::newRow("wpd") << "letter.wpd" << QByteArray("printf '{\\\\rtf1 From WordPerfect}' > \"$out\"")
                             << true << "From WordPerfect";
        QTest::newRow("output not rtf")
            << "letter.doc" << QByteArray("head -c 500 /dev/urandom > \"$out\"") << true << "";
        QTest::newRow("no output") << "letter.doc" << QByteArray("rm -f \"$out\"") << true << "";
        // ":" does nothing; with `office` false the office path names a file that is never
        // created.
        QTest::newRow("no office") << "letter.doc" << QByteArray(":") << false << "";
    }
    void documentStandIns()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, action);
        QFETCH(bool, office);
        QFETCH(QString, text);
        const QString dir = t.dir(QStringLiteral("fakes"));
        preview::OfficeSetup setup;
        setup.office = office ? idleOffice(dir) : dir + QStringLiteral("/none");
        setup.python = fakeClient(dir, QStringLiteral("client-") + QTest::currentDataTag(), action);
        // Replaces the shared window's document provider with one built from this row's setup.
        w->registerProvider(std::make_unique<DocumentProvider>(setup));
        const QString path = t.file(QStringLiteral("fakes/") + name, 0, "document bytes");
        // A text file is shown first, so the document's selection changes the view.
        show(t.file(QStringLiteral("fakes/before.txt"), 0, "before"));
        show(path);
        auto *p = provider<DocumentProvider>(preview::PreviewKind::Document);
        QCOMPARE(shown(*w), QStringList{"RichEdit1"});
        // Right after selection the text view shows the busy cursor; it must be gone once the
        // provider is idle.
        QCOMPARE(w->textView()->viewport()->cursor().shape(), Qt::BusyCursor);
        QTRY_VERIFY(!p->busy());
        QVERIFY(w->textView()->viewport()->cursor().shape() != Qt::BusyCursor);
        if (text.isEmpty()) {
            QCOMPARE(shown(*w), QStringList());
        } else {
            QCOMPARE(shown(*w), (QStringList{"RichEdit1", "toolText"}));
            QCOMPARE(w->textView()->toPlainText(), text);
        }
        // "document bytes" is 14 bytes; the size must be the same after the conversion.
        QCOMPARE(QFile(path).size(), qint64(14)); // the document itself is untouched
        // A default provider replaces this row's. After that, the test waits up to 10 s until no
        // process names `dir`.
        w->registerProvider(std::make_unique<DocumentProvider>());
        QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(dir).isEmpty(), 10000);
    }
};

// QTEST_MAIN builds a QApplication, which the windows and widgets need.
QTEST_MAIN(TestDocumentPreview)
#include "test_documentpreview.moc"
