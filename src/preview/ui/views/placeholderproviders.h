#pragma once
// Kinds whose view is not part of the program yet: the window shows the toolbar (and panel)
// the kind will use, and the load then fails silently, as for a file the view cannot read.
// The parts that bring the real views register their providers in place of these.
#include "preview/ui/previewprovider.h"

#include <QPointer>

class QFrame;
class QToolBar;

// Pictures: the picture toolbar (toolGraphics), which the window keeps for its stored zoom and
// print width.
class PictureToolbarProvider : public PreviewProvider
{
public:
    preview::PreviewKind kind() const override { return preview::PreviewKind::Picture; }
    void createView(PreviewWindow &window) override { m_window = &window; }
    void load(const QString &path) override;

private:
    PreviewWindow *m_window = nullptr;
};

// Sound and video: the media panel (pnlMedia) and the media toolbar with its player buttons,
// which stay disabled while no player is there.
class MediaPanelProvider : public PreviewProvider
{
public:
    preview::PreviewKind kind() const override { return preview::PreviewKind::Media; }
    void createView(PreviewWindow &window) override;
    void load(const QString &path) override;

private:
    QPointer<QFrame> m_panel;
    QPointer<QToolBar> m_toolBar;
};
