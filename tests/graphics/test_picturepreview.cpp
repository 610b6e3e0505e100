// The picture view in a real preview window, offscreen: the size text, Fit and the zoom steps,
// decoding at the size shown, a failed load, a newer file overtaking an older one, and printing
// (read back from the PDF), and a conversion started from the preview being one of the running
// jobs its opener asks about when it closes.
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "core/text/utility.h"
#include "graphics/ui/convertdialog.h"
#include "graphics/ui/picturepreview.h"
#include "graphics/ui/pictureview.h"
#include "picturefixtures.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/ownproviders.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"
#include "widgets/gridprinter.h"
#include "widgets/runningjobs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

using graphics::PictureView;

class TestPicturePreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<core::SettingsStore> main;
    std::unique_ptr<PreviewWindow> w;
    graphics::PicturePreviewProvider *provider = nullptr;
    TempTree t;

    PictureView *view() const { return provider->view(); }
    void show(const QString &path)
    {
        w->ShowPreview(path, false, QFileInfo(path).size());
        QTRY_VERIFY(!provider->isLoading());
    }
    void chooseZoom(int index)
    {
        w->cboZoom->setCurrentIndex(index);
        Q_EMIT w->cboZoom->activated(index);
    }
    QString picture(const QString &name, int width, int height, QColor fill = QColor())
    {
        QImage img = fixtures::colourful(width, height);
        if (fill.isValid())
            img.fill(fill);
        const QString p = t.path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        img.save(p);
        return p;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(
            core::SettingsStore(QStringLiteral("frmPreview"), core::previewFormSettings()).filePath());
        main = std::make_unique<core::SettingsStore>(QStringLiteral("frmMain"), core::mainFormSettings());
        PreviewProviderList providers;
        addPreviewProviders(providers);
        graphics::addPictureProviders(providers);
        w = std::make_unique<PreviewWindow>(main.get(), providers);
        w->resize(640, 400);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        provider =
            dynamic_cast<graphics::PicturePreviewProvider *>(w->provider(preview::PreviewKind::Picture));
        QVERIFY(provider);
    }
    void cleanupTestCase()
    {
        w.reset();
        widgets::setPrinterChooser({});
    }

    // The described cases of the Fit rule.
    void fitArithmetic_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("zoom");
        QTest::newRow("small picture enlarged") << QSize(400, 400) << QSize(100, 50) << 400.0;
        QTest::newRow("large picture reduced") << QSize(400, 300) << QSize(2000, 1000) << 20.0;
        QTest::newRow("no picture") << QSize(400, 300) << QSize(0, 0) << 0.0;
    }
    void fitArithmetic()
    {
        QFETCH(QSize, view);
        QFETCH(QSize, picture);
        QFETCH(double, zoom);
        QCOMPARE(PictureView::fitZoom(view, picture), zoom);
    }

    // Fit on a real picture: the stored size in the text, the whole picture in sight, and a
    // picture decoded no larger than it is shown. A chosen zoom stays for the next picture.
    void sizeTextFitAndZoomSteps()
    {
        chooseZoom(0);
        show(picture(QStringLiteral("a.png"), 800, 600));
        QVERIFY(view()->isVisible());
        QVERIFY(w->toolGraphics->isVisible());
        QCOMPARE(w->pnlImageSize->text(), QStringLiteral("Size: 800 x 600"));
        QCOMPARE(view()->pictureSize(), QSize(800, 600));
        QCOMPARE(view()->zoom(), PictureView::fitZoom(view()->size(), QSize(800, 600)));
        const QSize zoomed = view()->zoomedSize();
        QVERIFY(zoomed.width() <= view()->width() && zoomed.height() <= view()->height());
        QVERIFY(view()->shownImage().width() <= view()->width() * view()->devicePixelRatioF() + 1);

        // The window grows: Fit again.
        const double before = view()->zoom();
        w->resize(900, 700);
        QTRY_VERIFY(view()->zoom() > before);
        w->resize(640, 400);

        chooseZoom(6); // "200"
        QCOMPARE(view()->zoom(), 200.0);
        show(picture(QStringLiteral("b.png"), 300, 200));
        QCOMPARE(view()->zoom(), 200.0);
        QCOMPARE(w->pnlImageSize->text(), QStringLiteral("Size: 300 x 200"));
        // Shown larger than stored: decoded whole.
        QCOMPARE(view()->shownImage().size(), QSize(300, 200));
        chooseZoom(1); // "25"
        QCOMPARE(view()->zoom(), 25.0);
        chooseZoom(0);
    }

    void failedLoadClearsViewAndSize()
    {
        show(picture(QStringLiteral("good.png"), 120, 90));
        QVERIFY(view()->hasPicture());
        show(t.file(QStringLiteral("bad.png"), 0, "this is text"));
        QVERIFY(!view()->hasPicture());
        QCOMPARE(w->pnlImageSize->text(), QString());
        QVERIFY(w->toolGraphics->isVisible());
    }

    // Selections in quick succession, as a held arrow key gives them: the last one is shown.
    void newerFileOvertakesOlder()
    {
        QStringList files;
        for (int i = 0; i < 6; ++i)
            files << picture(QStringLiteral("walk%1.jpg").arg(i), 1000 + i * 10, 700);
        for (const QString &f : files)
            w->ShowPreview(f, false, QFileInfo(f).size());
        QTRY_VERIFY(!provider->isLoading());
        QTest::qWait(100); // any late answer of an older decode would land now
        QCOMPARE(view()->pictureSize(), QSize(1050, 700));
        QCOMPARE(w->pnlImageSize->text(), QStringLiteral("Size: 1050 x 700"));
    }

    void printGeometry()
    {
        const QString pdf = t.path(QStringLiteral("picture.pdf"));
        int asked = 0;
        widgets::setPrinterChooser([&](QPrinter *p) {
            ++asked;
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            p->setPageMargins(QMarginsF(0, 0, 0, 0)); // the printable area is the page
            return true;
        });
        const QString file = picture(QStringLiteral("print/red.png"), 600, 400, Qt::red);
        show(file);
        w->spinWidth->setValue(3);
        w->cmdGraphicPrint->click();
        QCOMPARE(asked, 1);
        QTRY_VERIFY(!provider->isPrinting());

        // One picture of the file's own pixels.
        const QString images = fixtures::tool(QStringLiteral("pdfimages"), {"-list", pdf});
        QVERIFY2(
            images.contains(QRegularExpression(QStringLiteral("\\n\\s*1\\s+\\d+\\s+image\\s+600\\s+400\\s"))),
            qPrintable(images));
        // The path at (0.5, 0.5) inches: 36 points.
        const QString bbox = fixtures::tool(QStringLiteral("pdftotext"), {"-bbox", pdf, "-"});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"")).match(bbox);
        QVERIFY2(m.hasMatch(), qPrintable(bbox));
        QVERIFY(qAbs(m.captured(1).toDouble() - 36) < 2);
        QVERIFY(qAbs(m.captured(2).toDouble() - 36) < 4);
        QVERIFY(bbox.contains(QLatin1String("red.png")));
        // The picture 3 x 2 inches at (0.5, 0.8): rendered at 72 dots an inch, 216 x 144.
        fixtures::tool(QStringLiteral("pdftoppm"), {"-r", "72", "-png", "-singlefile", pdf, t.path("page")});
        const QImage page(t.path(QStringLiteral("page.png")));
        QVERIFY(!page.isNull());
        QRect red;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    red |= QRect(x, y, 1, 1);
            }
        QVERIFY2(qAbs(red.left() - 36) <= 1 && qAbs(red.top() - 58) <= 1,
                 qPrintable(QString::number(red.top())));
        QVERIFY2(qAbs(red.width() - 216) <= 2 && qAbs(red.height() - 144) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(red.width()).arg(red.height())));

        // Without a picture no print job is started.
        show(t.file(QStringLiteral("print/broken.png"), 0, "broken"));
        w->cmdGraphicPrint->click();
        QCOMPARE(asked, 1);
    }

    // A large picture is decoded for printing beside the window: Print returns at once after
    // the dialog, the window's loop turns while the picture decodes, and the page comes after,
    // with the picture no larger than it lands on paper (3 inches at the printer's resolution).
    void printDecodesBesideTheWindow()
    {
        const QString pdf = t.path(QStringLiteral("large.pdf"));
        int dpi = 0;
        widgets::setPrinterChooser([&](QPrinter *p) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            dpi = p->logicalDpiX();
            return true;
        });
        const QString file = t.path(QStringLiteral("print/large.jpg"));
        QVERIFY(fixtures::colourful(6000, 4000).save(file, "jpeg"));
        show(file);
        w->spinWidth->setValue(3);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ticks += provider->isPrinting(); });
        tick.start(0);
        w->cmdGraphicPrint->click();
        QVERIFY(dpi > 0);
        QVERIFY(provider->isPrinting());
        QVERIFY(!QFileInfo::exists(pdf));
        QTRY_VERIFY_WITH_TIMEOUT(!provider->isPrinting(), 30000);
        tick.stop();
        QVERIFY(ticks > 0);
        const int printed = dpi * 3;
        const QString images = fixtures::tool(QStringLiteral("pdfimages"), {"-list", pdf});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\n\\s*1\\s+\\d+\\s+image\\s+(\\d+)\\s+(\\d+)\\s"))
                .match(images);
        QVERIFY2(m.hasMatch(), qPrintable(images));
        QCOMPARE(m.captured(1).toInt(), printed);
        QCOMPARE(m.captured(2).toInt(), printed * 2 / 3);
    }

    // Convert from the preview runs as a job of the window that opened the preview: closing
    // that window while it runs asks, and Yes cancels the run and waits for it.
    void convertFromPreviewIsARunningJob()
    {
        const QString file = t.path(QStringLiteral("convert/big.jpg"));
        QDir().mkpath(t.path(QStringLiteral("convert/out")));
        QVERIFY(fixtures::colourful(3000, 2000).save(file, "jpeg"));
        show(file);
        QWidget owner;
        widgets::RunningJobs jobs(&owner);
        w->setRunningJobs(&jobs);

        QStringList asked;
        widgets::setMessageBoxAnswerer([&](const QString &message, const QString &, int) {
            asked << message;
            return int(core::IdYes);
        });
        QPointer<ConvertDialog> dialog;
        bool started = false, ended = false;
        int countWhileRunning = -1;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!dialog) {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<ConvertDialog *>(top); d && d->isVisible())
                        dialog = d;
                return;
            }
            if (!started) {
                started = true;
                auto *folders = static_cast<QFileSystemModel *>(dialog->treeDest->model());
                dialog->treeDest->setCurrentIndex(folders->index(t.path(QStringLiteral("convert/out"))));
                dialog->m_formats->button(5)->click(); // TIFF
                dialog->optColors256->click();
                QTimer::singleShot(0, dialog->cmdConvert, &QPushButton::click);
            } else if (dialog->isRunning() && !ended) {
                poll.stop();
                countWhileRunning = jobs.count();
                ended = jobs.endAll();
            }
        });
        poll.start(5);
        w->cmdConvert->click(); // returns when the dialog has closed
        poll.stop();
        widgets::setMessageBoxAnswerer({});
        w->setRunningJobs(nullptr);

        QVERIFY(started);
        QCOMPARE(countWhileRunning, 1);
        QVERIFY(ended);
        QCOMPARE(asked, QStringList{QStringLiteral(
                            "A picture conversion is still running. Do you want to cancel it?")});
        QCOMPARE(jobs.count(), 0);
        // Cancelled: nothing half-written is left behind.
        const QStringList left =
            QDir(t.path(QStringLiteral("convert/out"))).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty() || left == QStringList{QStringLiteral("big.TIF")},
                 qPrintable(left.join(u' ')));
    }
};

QTEST_MAIN(TestPicturePreview)
#include "test_picturepreview.moc"
