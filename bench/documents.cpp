// Documents and spreadsheets in the preview window, as a user walking a folder sees them.
//   bench_documents doc FILE...  opens the window and previews each .doc in turn, the first as
//                                soon as the window is up; prints the seconds from the window's
//                                opening to the first document shown (the office starts with the
//                                window) and the mean of the others
//   bench_documents docready FILE
//                                opens the window, waits until its office is ready, then prints
//                                the seconds that took and those from selecting FILE to its text
//   bench_documents xls FILE     prints the seconds from selecting the workbook to its grid shown
#include "preview/ui/previewprovider.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/documentprovider.h"
#include "preview/ui/views/documentproviders.h"
#include "preview/ui/views/spreadsheetprovider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

// Waits in the event loop, as the program does, until the provider has shown its file; a
// short poll keeps the measuring close without taking the processor from the reader.
template <class P> static void waitIdle(P *p)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!p->busy())
            loop.quit();
    });
    poll.start(2);
    if (p->busy())
        loop.exec();
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_documents doc FILE... | docready FILE | xls FILE\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The kinds measured only: the text view and the grid are the window's own, and the web
    // engine starting beside would take the processor from what is measured.
    PreviewProviderList list;
    // The workbook alone: an office starting beside it is no part of what is measured.
    if (args[1] == QLatin1String("xls"))
        list.add<SpreadsheetProvider>();
    else
        addDocumentProviders(list);
    QElapsedTimer timer;
    timer.start();
    PreviewWindow w(nullptr, list);
    w.resize(1000, 700);
    w.show();
    QCoreApplication::processEvents();
    const auto show = [&](const QString &path) { w.ShowPreview(path, false, QFileInfo(path).size()); };

    if (args[1] == QLatin1String("docready")) {
        auto *p = dynamic_cast<DocumentProvider *>(w.provider(preview::PreviewKind::Document));
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (p->converter() && !p->converter()->preparing())
                loop.quit();
        });
        poll.start(2);
        loop.exec();
        const double ready = timer.nsecsElapsed() / 1e9;
        timer.start();
        show(args[2]);
        waitIdle(p);
        if (w.textView()->isHidden() || !w.toolText->isVisible()) {
            std::fprintf(stderr, "not shown: %s\n", qPrintable(args[2]));
            return 1;
        }
        QCoreApplication::processEvents();
        std::printf("%.4f %.4f\n", ready, timer.nsecsElapsed() / 1e9);
    } else if (args[1] == QLatin1String("doc")) {
        auto *p = dynamic_cast<DocumentProvider *>(w.provider(preview::PreviewKind::Document));
        double first = 0, rest = 0;
        for (int i = 2; i < args.size(); ++i) {
            if (i > 2)
                timer.start(); // the first counts from the window's opening
            show(args[i]);
            waitIdle(p);
            // The text toolbar comes with the document, not with the text saying it is prepared.
            if (w.textView()->isHidden() || !w.toolText->isVisible()) {
                std::fprintf(stderr, "not shown: %s\n", qPrintable(args[i]));
                return 1;
            }
            QCoreApplication::processEvents();
            (i == 2 ? first : rest) += timer.nsecsElapsed() / 1e9;
        }
        std::printf("%.4f %.4f\n", first, args.size() > 3 ? rest / (args.size() - 3) : 0.0);
    } else if (args[1] == QLatin1String("xls")) {
        auto *p = dynamic_cast<SpreadsheetProvider *>(w.provider(preview::PreviewKind::Spreadsheet));
        timer.start();
        show(args[2]);
        waitIdle(p);
        if (w.grid()->isHidden()) {
            std::fprintf(stderr, "not shown\n");
            return 1;
        }
        w.grid()->repaint();
        std::printf("%.4f\n", timer.nsecsElapsed() / 1e9);
    } else {
        return 2;
    }
    return 0;
}
