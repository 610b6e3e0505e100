/*
 * Builds the media panel, which holds a video widget fed by a QMediaPlayer, and a media toolbar
 * whose Play, Pause and Stop buttons connect straight to the player. load shows both, sets the
 * player's source and enables the buttons. clear stops the player, drops the source and disables
 * the buttons again. The panel, player and buttons belong to the window's widget tree and are held
 * through QPointer, so clear and the destructor skip the player once it is gone.
 */
#include "preview/ui/views/mediaprovider.h"

#include "core/fs/pathcodec.h"
#include "core/text/percentencoding.h"
#include "preview/ui/previewwindow.h"

#include <QAudioOutput>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMediaPlayer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

void MediaProvider::pinBackend()
{
    // A backend the user has already set wins; only an unset or empty variable is filled in.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

MediaProvider::~MediaProvider()
{
    if (m_player)
        m_player->stop();
}

void MediaProvider::createView(PreviewWindow &window)
{
    // The panel is a child of the window, and addView keeps it hidden until load shows it.
    m_panel = new QFrame(&window);
    m_panel->setObjectName(QStringLiteral("pnlMedia"));
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel->setAutoFillBackground(true);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    auto *video = new QVideoWidget(m_panel);
    video->setObjectName(QStringLiteral("videoMedia"));
    panelLayout->addWidget(video);
    window.addView(m_panel);

    // The player is parented to the panel and the audio output to the player, so both are deleted
    // with the panel.
    m_player = new QMediaPlayer(m_panel);
    m_player->setObjectName(QStringLiteral("Player1"));
    m_player->setAudioOutput(new QAudioOutput(m_player));
    m_player->setVideoOutput(video);

    m_toolBar = window.makeToolBar("toolMedia");
    window.makePanel(m_toolBar, "Panel3", QStringLiteral("  Multimedia Control "));
    auto *buttons = new QWidget(m_toolBar);
    buttons->setObjectName(QStringLiteral("Player1Buttons"));
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const char *name, const char *icon, const QString &tip) {
        auto *b = new QToolButton(buttons);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setText(tip);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setEnabled(false); // until a file is open
        buttonLayout->addWidget(b);
        return b;
    };
    m_play = button("btnPlay", "media-playback-start", QStringLiteral("Play"));
    m_pause = button("btnPause", "media-playback-pause", QStringLiteral("Pause"));
    m_stop = button("btnStop", "media-playback-stop", QStringLiteral("Stop"));
    m_toolBar->addWidget(buttons);
    // The buttons drive the player directly, with no state in the provider between them.
    QObject::connect(m_play, &QToolButton::clicked, m_player, &QMediaPlayer::play);
    QObject::connect(m_pause, &QToolButton::clicked, m_player, &QMediaPlayer::pause);
    QObject::connect(m_stop, &QToolButton::clicked, m_player, &QMediaPlayer::stop);
}

void MediaProvider::load(const QString &path)
{
    m_panel->show();
    m_toolBar->show();
    // The name's own bytes, percent-encoded: a name that is not UTF-8 reaches the file as it is.
    const QUrl url = QUrl::fromEncoded("file://" + core::percentEncode(core::encodePath(path), "/"));
    m_player->setSource(url);
    // The buttons are enabled even when the source later fails to open.
    for (QToolButton *b : {m_play, m_pause, m_stop})
        b->setEnabled(true);
}

void MediaProvider::clear()
{
    // There is no player before createView or after the panel is deleted.
    if (!m_player)
        return;
    m_player->stop();
    // An empty source closes the file that was open.
    m_player->setSource(QUrl());
    for (QToolButton *b : {m_play, m_pause, m_stop})
        b->setEnabled(false);
}

// Null before createView or once the panel is gone.
QMediaPlayer *MediaProvider::player() const
{
    return m_player;
}
