#pragma once
// Sound and video in a QMediaPlayer whose video shows on the media panel (pnlMedia), with Play,
// Pause and Stop on the media toolbar. A file is opened when selected and nothing plays until
// Play; the next selection closes it.
#include "preview/ui/previewprovider.h"

#include <QPointer>

class QAudioOutput;
class QFrame;
class QMediaPlayer;
class QToolBar;
class QToolButton;
class QVideoWidget;

class MediaProvider : public PreviewProvider
{
public:
    ~MediaProvider() override;

    // Qt Multimedia plays through GStreamer, which plays every listed kind (MIDI too, with the
    // synthesizer installed). Called before any player is made, while one thread runs.
    static void pinBackend();

    preview::PreviewKind kind() const override { return preview::PreviewKind::Media; }
    void createView(PreviewWindow &window) override;
    // Opens the file; a file no device can open leaves the panel and toolbar shown, silently.
    void load(const QString &path) override;
    // Closes the file: playback stops.
    void clear() override;

    QMediaPlayer *player() const;

private:
    QPointer<QFrame> m_panel;
    QPointer<QToolBar> m_toolBar;
    QPointer<QMediaPlayer> m_player;
    QPointer<QToolButton> m_play, m_pause, m_stop;
};
