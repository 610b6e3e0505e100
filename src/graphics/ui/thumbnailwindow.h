#pragma once
// The thumbnails window: the pictures selected in the active explorer window as a grid of
// thumbnails with their names, the chosen one large beside it, the thumbnail size, Copy and
// Delete (to the trash). Thumbnails come from the desktop's shared thumbnail cache, or are made
// on a pool of threads, those in sight first, and shown as they come. The large picture and
// Copy decode on a pool of their own, so they never wait for the thumbnails.
#include "fileops/engine/fileoperation.h"
#include "graphics/engine/thumbnailcache.h"

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QThreadPool;
class QToolBar;

namespace core {
class SettingsStore;
}
namespace widgets {
class RunningJobs;
}

namespace graphics {
class PictureView;
class ThumbnailGrid;
} // namespace graphics

class ThumbnailWindow : public QDialog
{
    Q_OBJECT
public:
    // The most items a selection may have for the window to open.
    static constexpr int MaxThumbnails = 500;

    // `selection`: the full paths selected in the explorer window showing `folder`. Deletes
    // run through `deleter` (the file commands' progress and questions); without one, through
    // the window's own progress window.
    ThumbnailWindow(const QString &folder, const QStringList &selection, QWidget *parent = nullptr,
                    fileops::FileJobRunner deleter = {});
    ~ThumbnailWindow() override;

    // The command: checks the selection (nothing selected, more than 500) with its messages,
    // else shows the window modally. Returns false when it did not open.
    static bool execute(const QString &folder, const QStringList &selection, QWidget *parent,
                        fileops::FileJobRunner deleter = {});

    // The pictures of the selection the window shows: no folders, a picture extension, and
    // content that agrees with it.
    static QStringList picturesOf(const QStringList &selection);

    QString ThumbnailFile; // the picture shown large; what Delete removes

    // The controls, by their names.
    QToolBar *ToolBar1;
    QSpinBox *spnHeight, *spnWidth;
    QPushButton *cmdSize, *cmdCopy, *cmdDelete;
    QCheckBox *chkConfirmDeletes;
    QStatusBar *Status1;
    QSplitter *PTSplitter1;
    graphics::ThumbnailGrid *ImageM1;
    graphics::PictureView *Image1;

    void applySize();   // OK
    void copyPicture(); // Copy
    void deleteFile();  // Delete
    // Thumbnails still being made.
    int pendingThumbnails() const;
    // True while Copy's picture is being decoded.
    bool isCopying() const { return m_copying; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    struct Maker;
    void build();
    void showLarge(int index);
    void startThumbnails();
    void prioritizeVisible();
    void thumbnailMade(int id, const QImage &image);
    void setCopying(bool copying);

    QString m_folder;
    QStringList m_selection;
    fileops::FileJobRunner m_deleter;
    core::SettingsStore *m_settings;
    std::shared_ptr<Maker> m_maker;
    std::unique_ptr<QThreadPool> m_pool;
    std::unique_ptr<QThreadPool> m_largePool; // the large picture and Copy
    quint64 m_largeGeneration = 0;
    quint64 m_copyGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_copyCancel;
    bool m_copying = false;
    bool m_built = false;
};
