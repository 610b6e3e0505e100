#include "preview/ui/previewcommands.h"
#include "core/settings/settingsstore.h"
#include "app/ui/commandwiring.h"
#include "app/ui/globals.h"
#include "app/ui/mainwindow.h"
#include "preview/ui/previewwindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

// Makes the preview window an MDI child of the main window, at its saved place when it has one.
static PreviewWindow *createPreview(MainWindow *main)
{
    auto *w = new PreviewWindow(main->PFormSettings1);
    QMdiSubWindow *sub = main->mdiArea->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(QIcon::fromTheme(QStringLiteral("document-preview")));
    frmPreview = w;
    QObject::connect(w, &PreviewWindow::closed, main, [w] {
        if (frmPreview == w) {
            frmPreview = nullptr;
            if (frmMain)
                frmMain->actPreview->setChecked(false);
        }
    });
    const core::WindowPlacement p = w->PSetting1->placement();
    if (p.left && p.top && p.width && p.height && *p.width > 0 && *p.height > 0) {
        QRect g(*p.left, *p.top, *p.width, *p.height);
        const QRect area = main->mdiArea->viewport()->rect();
        if (!area.isEmpty() && !area.intersects(g))
            g.moveTopLeft(QPoint(0, 0)); // back into the frame
        sub->setGeometry(g);
    }
    return w;
}

PreviewWindow *openPreviewWindow(MainWindow *main, bool arrange)
{
    if (frmPreview)
        return frmPreview;
    main->actPreview->setChecked(true);
    PreviewWindow *w = createPreview(main);
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    sub->showNormal();
    if (arrange)
        main->arrange();
    return w;
}

void actPreviewExecute(MainWindow *main)
{
    if (frmPreview) {
        PreviewWindow *w = frmPreview;
        if (QWidget *sub = w->parentWidget())
            sub->close();
        else
            w->close();
        frmPreview = nullptr;
        main->actPreview->setChecked(false);
        return;
    }
    openPreviewWindow(main, true);
}

void wirePreviewCommands(MainWindow *main)
{
    PreviewShowHook = [](const QString &path, bool isFolder, qint64 size) {
        if (frmPreview)
            frmPreview->ShowPreview(path, isFolder, size);
    };
    PreviewClearHook = [] {
        if (frmPreview)
            frmPreview->ClearPreview();
    };
    QObject::connect(main->actPreview, &QAction::triggered, main, [main] { actPreviewExecute(main); });
    main->setAvailable(main->actPreview, true);

    // Reopen at start-up when the window was open at the last exit: once, when the first
    // showing of the main window has restored its explorer windows.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(main, &MainWindow::explorerWindowsChanged, main, [main, once] {
        if (!main->isVisible())
            return;
        QObject::disconnect(*once);
        if (main->PFormSettings1->readBoolean(QStringLiteral("PreviewOpen")))
            openPreviewWindow(main, false);
    });
}
