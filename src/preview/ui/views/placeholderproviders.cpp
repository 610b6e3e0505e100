/*
 * Placeholder loads for pictures and media: each shows the toolbar the kind uses, and for media
 * also its panel, then throws PreviewFailed so the window treats the file as one it cannot read.
 * The media panel and toolbar are built once in createView and load only shows them, so createView
 * must run before any load.
 */
#include "preview/ui/views/placeholderproviders.h"

#include "preview/ui/previewwindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

#include <tuple>

void PictureToolbarProvider::load(const QString &)
{
    m_window->toolGraphics->show();
    throw PreviewFailed(); // no picture view to load into
}

void MediaPanelProvider::createView(PreviewWindow &window)
{
    m_panel = new QFrame(&window);
    m_panel->setObjectName(QStringLiteral("pnlMedia"));
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel->setAutoFillBackground(true);
    window.addView(m_panel);

    m_toolBar = window.makeToolBar("toolMedia");
    window.makePanel(m_toolBar, "Panel3", QStringLiteral("  Multimedia Control "));
    auto *player = new QWidget(m_toolBar);
    player->setObjectName(QStringLiteral("Player1"));
    auto *playerLayout = new QHBoxLayout(player);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    // Each tuple gives a button's object name, theme icon name and tooltip, in that order, and the
    // buttons are laid out left to right as Play, Pause, Stop.
    for (auto [name, icon, tip] : {std::tuple{"btnPlay", "media-playback-start", "Play"},
                                   std::tuple{"btnPause", "media-playback-pause", "Pause"},
                                   std::tuple{"btnStop", "media-playback-stop", "Stop"}}) {
        auto *b = new QToolButton(player);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolTip(QLatin1String(tip));
        b->setAutoRaise(true);
        b->setEnabled(false); // a player enables them once it has opened a file
        playerLayout->addWidget(b);
    }
    m_toolBar->addWidget(player);
}

// The panel and toolbar are shown before the throw, so they stay visible although the load fails.
void MediaPanelProvider::load(const QString &)
{
    m_panel->show();
    m_toolBar->show();
    throw PreviewFailed(); // no player to open the file
}
