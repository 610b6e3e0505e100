#include "preview/ui/previewcommands.h"

#include "core/settings/settingsstore.h"
#include "explorer/ui/explorerwindow.h"
#include "preview/ui/previewwindow.h"
#include "widgets/commandhost.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

// Makes the preview window a child of the host's window area, at its saved place when it has one.
static PreviewWindow *createPreview(widgets::CommandHost *host, QAction *actPreview)
{
    QMdiArea *area = host->windowArea();
    auto *w = new PreviewWindow(host->settings(), host->previewProviders());
    w->setRunningJobs(host->runningJobs());
    QMdiSubWindow *sub = area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(QIcon::fromTheme(QStringLiteral("document-preview")));
    host->setPreviewWindow(w);
    QPointer<PreviewWindow> self(w);
    QObject::connect(w, &PreviewWindow::closed, actPreview, [host, actPreview, self] {
        if (host->previewWindow() == self) {
            host->setPreviewWindow(nullptr);
            actPreview->setChecked(false);
        }
    });
    const core::WindowPlacement p = w->windowSettings()->placement();
    if (p.left && p.top && p.width && p.height && *p.width > 0 && *p.height > 0) {
        QRect g(*p.left, *p.top, *p.width, *p.height);
        const QRect bounds = area->viewport()->rect();
        if (!bounds.isEmpty() && !bounds.intersects(g))
            g.moveTopLeft(QPoint(0, 0)); // back into the frame
        sub->setGeometry(g);
    }
    return w;
}

PreviewWindow *openPreviewWindow(widgets::CommandHost *host, QAction *actPreview, bool arrange)
{
    if (PreviewWindow *open = host->previewWindow())
        return open;
    actPreview->setChecked(true);
    // Showing and arranging the windows moves the focus (to the explorer's location box, which
    // would leave the preview without an item): it goes back where it was, and the item the
    // explorer has selected is shown at once instead of after the next click.
    const QPointer<QWidget> hadFocus = QApplication::focusWidget();
    PreviewWindow *w = createPreview(host, actPreview);
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    sub->showNormal();
    if (arrange)
        host->arrangeWindows();
    if (hadFocus)
        hadFocus->setFocus(Qt::OtherFocusReason);
    if (ExplorerWindow *explorer = host->activeExplorer())
        explorer->requestPreviewOfCurrent();
    return w;
}

void actPreviewExecute(widgets::CommandHost *host, QAction *actPreview)
{
    if (PreviewWindow *w = host->previewWindow()) {
        if (QWidget *sub = w->parentWidget())
            sub->close();
        else
            w->close();
        host->setPreviewWindow(nullptr);
        actPreview->setChecked(false);
        return;
    }
    openPreviewWindow(host, actPreview, true);
}

void wirePreviewCommands(widgets::CommandHost *host, QAction *actPreview)
{
    QObject::connect(actPreview, &QAction::triggered, actPreview,
                     [host, actPreview] { actPreviewExecute(host, actPreview); });
    host->setCommandAvailable(actPreview, true);
}
