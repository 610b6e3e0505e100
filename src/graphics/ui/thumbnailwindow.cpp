/*
 * A modal dialog that shows the selected picture files of a folder as a thumbnail grid beside a
 * large view of the selected one, with a toolbar to resize thumbnails, copy the picture to the
 * clipboard and delete its file. Thumbnails are made on a thread pool by workers sharing one
 * Maker, whose queue the window reorders whenever the grid's visible rows change. Results return
 * through queued calls and are dropped once that Maker is no longer current. The large picture and
 * clipboard copies are decoded on a second pool of two threads, and generation counters let only
 * the newest request touch the window. Work starts when the window first shows; done and the
 * destructor cancel it, and the destructor waits for both pools.
 */
#include "graphics/ui/thumbnailwindow.h"

#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "core/text/extension.h"
#include "core/text/utility.h"
#include "fileops/engine/shellfileoperation.h"
#include "fileops/ui/progressdialog.h"
#include "graphics/engine/pictureformat.h"
#include "graphics/engine/pictureloader.h"
#include "graphics/ui/pictureview.h"
#include "graphics/ui/thumbnailgrid.h"
#include "widgets/appmessagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QThreadPool>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>

// The work list of the thumbnail threads: ids in the order they are wanted, those in sight
// moved to the front as the grid scrolls.
struct ThumbnailWindow::Maker
{
    // Guards queue, which the window's thread reorders while workers take jobs from it.
    std::mutex lock;
    std::deque<std::pair<int, QString>> queue;
    // Checked by workers between jobs and handed to the cache so a thumbnail in progress can stop
    // too.
    std::atomic<bool> cancel{false};
    // Jobs not yet finished; lowered after each thumbnail made, not for cancelled ones.
    std::atomic<int> pending{0};
    // The longer side of the thumbnail box, the one size passed to the cache.
    int size = 100;
    graphics::ThumbnailCache cache;

    // Hands out the front job under the lock; false when the queue is empty or the work is
    // cancelled, which ends a worker's loop.
    bool next(std::pair<int, QString> &job)
    {
        std::lock_guard g(lock);
        if (queue.empty() || cancel)
            return false;
        job = queue.front();
        queue.pop_front();
        return true;
    }
};

ThumbnailWindow::ThumbnailWindow(const QString &folder, const QStringList &selection, QWidget *parent,
                                 fileops::FileJobRunner deleter)
    : QDialog(parent), m_folder(folder), m_selection(selection), m_deleter(std::move(deleter)),
      m_pool(std::make_unique<QThreadPool>()), m_largePool(std::make_unique<QThreadPool>())
{
    setObjectName(QStringLiteral("frmThumbnail"));
    setModal(true);
    resize(750, 510);
    // At least two thumbnail threads, whatever the machine reports.
    m_pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    // Large pictures and copies share two threads, apart from the thumbnail work.
    m_largePool->setMaxThreadCount(2);

    m_settings = new core::SettingsStore(QStringLiteral("frmThumbnail"), core::thumbnailFormSettings(), this);
    m_settings->load();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto panel = [this](const char *name, const char *text) {
        auto *l = new QLabel(QLatin1String(text), ToolBar1);
        l->setObjectName(QLatin1String(name));
        ToolBar1->addWidget(l);
    };
    auto spin = [this](const char *name) {
        auto *s = new QSpinBox(ToolBar1);
        s->setObjectName(QLatin1String(name));
        // Both size boxes run 50 to 200 in steps of 10, starting at 100 unless a saved value is
        // restored below.
        s->setRange(50, 200);
        s->setSingleStep(10);
        s->setValue(100);
        ToolBar1->addWidget(s);
        return s;
    };
    auto button = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QLatin1String(text), ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setFlat(true);
        b->setAutoDefault(false);
        ToolBar1->addWidget(b);
        return b;
    };
    panel("Panel1", " Thumbnail Size;  Height");
    spnHeight = spin("spnHeight");
    panel("Panel2", "    Width");
    spnWidth = spin("spnWidth");
    ToolBar1->addSeparator();
    cmdSize = button("cmdSize", "OK");
    ToolBar1->addSeparator();
    cmdCopy = button("cmdCopy", "&Copy");
    cmdCopy->setToolTip(QStringLiteral("Copy image to clipboard"));
    ToolBar1->addSeparator();
    cmdDelete = button("cmdDelete", "&Delete");
    ToolBar1->addSeparator();
    chkConfirmDeletes = new QCheckBox(QStringLiteral("Confirm Deletes"), ToolBar1);
    chkConfirmDeletes->setObjectName(QStringLiteral("chkConfirmDeletes"));
    chkConfirmDeletes->setChecked(true);
    ToolBar1->addWidget(chkConfirmDeletes);
    layout->addWidget(ToolBar1);

    Status1 = new QStatusBar(this);
    Status1->setObjectName(QStringLiteral("Status1"));
    Status1->setSizeGripEnabled(false);
    layout->addWidget(Status1);

    PTSplitter1 = new QSplitter(Qt::Horizontal, this);
    PTSplitter1->setObjectName(QStringLiteral("PTSplitter1"));
    ImageM1 = new graphics::ThumbnailGrid(PTSplitter1);
    Image1 = new graphics::PictureView(PTSplitter1);
    // Fit mode from the start, so every picture set later is fitted to the view.
    Image1->fit();
    PTSplitter1->addWidget(ImageM1);
    PTSplitter1->addWidget(Image1);
    PTSplitter1->setSizes({470, 280});
    layout->addWidget(PTSplitter1, 1);

    // The restored sizes wait in the spin boxes until OK applies them.
    if (m_settings->hasValue(QStringLiteral("spnHeight.Value")))
        spnHeight->setValue(m_settings->readInteger(QStringLiteral("spnHeight.Value")));
    if (m_settings->hasValue(QStringLiteral("spnWidth.Value")))
        spnWidth->setValue(m_settings->readInteger(QStringLiteral("spnWidth.Value")));

    // The window sees the Delete key before the grid and the large view do.
    ImageM1->installEventFilter(this);
    Image1->installEventFilter(this);

    connect(cmdSize, &QPushButton::clicked, this, &ThumbnailWindow::applySize);
    connect(cmdCopy, &QPushButton::clicked, this, &ThumbnailWindow::copyPicture);
    connect(cmdDelete, &QPushButton::clicked, this, &ThumbnailWindow::deleteFile);
    connect(ImageM1, &graphics::ThumbnailGrid::selectionChanged, this, &ThumbnailWindow::showLarge);
    connect(ImageM1, &graphics::ThumbnailGrid::visibleChanged, this, &ThumbnailWindow::prioritizeVisible);
    // Moving the splitter or resizing the view refits the picture to the new room.
    connect(PTSplitter1, &QSplitter::splitterMoved, this, [this] { Image1->fit(); });
    connect(Image1, &graphics::PictureView::resized, this, [this] { Image1->fit(); });
}

ThumbnailWindow::~ThumbnailWindow()
{
    // Workers are stopped before the waits below, so the waits end after the job each worker is
    // on; the busy cursor is restored if a copy was still running.
    if (m_maker)
        m_maker->cancel = true;
    if (m_copyCancel)
        m_copyCancel->store(true);
    m_pool->waitForDone();
    m_largePool->waitForDone();
    setCopying(false);
}

bool ThumbnailWindow::execute(const QString &folder, const QStringList &selection, QWidget *parent,
                              fileops::FileJobRunner deleter)
{
    // Refuses, with a warning and false, an empty selection or one longer than MaxThumbnails,
    // without opening the window.
    if (selection.isEmpty()) {
        widgets::AppMessageBox(QStringLiteral("You must select at least one graphic file to view"),
                               QStringLiteral("Error"), core::MbIconWarning);
        return false;
    }
    if (selection.size() > MaxThumbnails) {
        widgets::AppMessageBox(
            QStringLiteral("Too many graphics selected - \nmaximum number of thumbnails is 500"),
            QStringLiteral("Error"), core::MbIconWarning);
        return false;
    }
    // The dialog lives on the stack for the modal run; the result is true even when no file turns
    // out to be a picture.
    ThumbnailWindow w(folder, selection, parent, std::move(deleter));
    w.setWindowTitle(QStringLiteral("Thumbnails [") + folder + QLatin1Char(']'));
    w.exec();
    return true;
}

QStringList ThumbnailWindow::picturesOf(const QStringList &selection)
{
    QStringList pictures;
    // Keeps existing non-folder paths whose upper-case extension is a picture extension and whose
    // content agrees with it according to formatOfFile; order is kept and the rest are dropped
    // silently.
    for (const QString &path : selection) {
        const core::PathInfo info = core::pathInfo(path);
        if (!info.exists || info.isDir)
            continue;
        const QString ext = core::upperExtension(path);
        if (!core::isPictureExtension(ext))
            continue;
        if (graphics::contentAgrees(ext, graphics::formatOfFile(path)))
            pictures << path;
    }
    return pictures;
}

void ThumbnailWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Built once, when the window first shows: the selection cannot change while it is open,
    // and building again on every activation would send the chosen picture back to the first
    // after each Delete confirmation.
    if (!m_built) {
        m_built = true;
        // Centred on the parent's top-level window.
        if (parentWidget()) {
            QRect r = frameGeometry();
            r.moveCenter(parentWidget()->window()->frameGeometry().center());
            move(r.topLeft());
        }
        build();
    }
}

void ThumbnailWindow::build()
{
    Image1->clearPicture();
    ImageM1->clear();
    for (const QString &path : picturesOf(m_selection))
        ImageM1->append(path);
    startThumbnails();
    // Selecting the first item emits selectionChanged, which starts loading its large picture.
    ImageM1->select(ImageM1->count() > 0 ? 0 : -1);
}

void ThumbnailWindow::startThumbnails()
{
    // The old workers see cancel and stop; their late results are ignored because they no longer
    // match m_maker.
    if (m_maker)
        m_maker->cancel = true;
    m_maker = std::make_shared<Maker>();
    const QSize size = ImageM1->thumbnailSize();
    // Example: a 150x80 thumbnail size asks the cache for 150.
    m_maker->size = std::max(size.width(), size.height());
    for (int i = 0; i < ImageM1->count(); ++i)
        m_maker->queue.emplace_back(ImageM1->item(i).id, ImageM1->item(i).path);
    m_maker->pending = int(m_maker->queue.size());
    // The queue holds every item in grid order; the visible ones move to the front before any
    // worker starts.
    prioritizeVisible();
    QPointer<ThumbnailWindow> self(this);
    // No more workers than jobs; an empty grid starts none.
    const int threads = std::min<int>(m_pool->maxThreadCount(), int(m_maker->queue.size()));
    for (int t = 0; t < threads; ++t) {
        (void)QtConcurrent::run(m_pool.get(), [maker = m_maker, self] {
            std::pair<int, QString> job;
            while (maker->next(job)) {
                const graphics::Thumbnail th =
                    maker->cache.thumbnail(job.second, maker->size, &maker->cancel);
                if (maker->cancel)
                    return;
                maker->pending.fetch_sub(1);
                // The image goes to the window's thread in a queued call; self covers a closed
                // window and the Maker comparison drops results of a replaced one.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, maker, id = job.first, image = th.image] {
                        if (self && self->m_maker == maker)
                            self->thumbnailMade(id, image);
                    },
                    Qt::QueuedConnection);
            }
        });
    }
}

int ThumbnailWindow::pendingThumbnails() const
{
    return m_maker ? m_maker->pending.load() : 0;
}

void ThumbnailWindow::prioritizeVisible()
{
    if (!m_maker)
        return;
    // Called as the grid scrolls or lays out again. stable_partition moves jobs whose item index
    // is in view to the front and keeps the order within each part; ids of removed items give -1
    // and stay behind.
    const auto [first, last] = ImageM1->visibleRange();
    std::lock_guard g(m_maker->lock);
    auto &q = m_maker->queue;
    std::stable_partition(q.begin(), q.end(), [&](const std::pair<int, QString> &job) {
        const int index = ImageM1->indexOfId(job.first);
        return index >= first && index <= last;
    });
}

void ThumbnailWindow::thumbnailMade(int id, const QImage &image)
{
    if (!image.isNull()) {
        ImageM1->setThumbnail(id, image);
        return;
    }
    // A picture that cannot be read is dropped from the grid.
    const int index = ImageM1->indexOfId(id);
    // Removing the selected item moves the selection to its neighbour without a signal, so select
    // is called again to emit selectionChanged and show the new one.
    const bool wasSelected = index == ImageM1->selected();
    ImageM1->removeAt(index);
    if (wasSelected)
        ImageM1->select(ImageM1->selected());
}

void ThumbnailWindow::showLarge(int index)
{
    // Each call takes a new generation, so a decode that finishes after a later selection is
    // discarded.
    const quint64 generation = ++m_largeGeneration;
    ThumbnailFile = ImageM1->fileName(index);
    Image1->clearPicture();
    cmdDelete->setEnabled(index >= 0);
    cmdCopy->setEnabled(index >= 0);
    if (index < 0) {
        Status1->showMessage(QStringLiteral(" "));
        return;
    }
    Status1->showMessage(QStringLiteral(" ") + core::fileNameOf(ThumbnailFile));
    const QString path = ThumbnailFile;
    // Decoded for the view's size in device pixels; an empty size is raised to 1x1.
    const QSize box = Image1->size() * Image1->devicePixelRatioF();
    QPointer<ThumbnailWindow> self(this);
    (void)QtConcurrent::run(m_largePool.get(), [self, generation, path, box] {
        graphics::LoadedPicture p = graphics::loadPicture(path, box.isEmpty() ? QSize(1, 1) : box);
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, image = std::move(p.image), stored = p.size] {
                // A failed decode leaves the view empty.
                if (self && self->m_largeGeneration == generation && !image.isNull()) {
                    self->Image1->setPicture(image, stored);
                    self->Image1->fit();
                }
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailWindow::applySize()
{
    // The new size takes effect in the layout at once; existing thumbnails are rescaled when
    // painted.
    ImageM1->setThumbnailSize(QSize(spnWidth->value(), spnHeight->value()));
    // A size past the normal entries' 128 pixels takes the large ones.
    if (m_maker && graphics::ThumbnailCache::flavourSize(std::max(spnWidth->value(), spnHeight->value())) !=
                       graphics::ThumbnailCache::flavourSize(m_maker->size))
        startThumbnails();
}

void ThumbnailWindow::copyPicture()
{
    if (ThumbnailFile.isEmpty())
        return;
    // The whole picture is decoded off the window's thread and put on the clipboard when it
    // comes; a newer Copy stops an older one still decoding.
    if (m_copyCancel)
        m_copyCancel->store(true);
    // Each Copy gets its own flag, so cancelling an older Copy leaves the newer one running.
    auto cancel = m_copyCancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++m_copyGeneration;
    setCopying(true);
    QPointer<ThumbnailWindow> self(this);
    (void)QtConcurrent::run(m_largePool.get(), [self, generation, cancel, path = ThumbnailFile] {
        // An empty size asks for the whole picture at full size.
        graphics::LoadedPicture p = graphics::loadPicture(path, QSize(), cancel.get());
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, image = std::move(p.image)] {
                // Only the latest Copy restores the cursor and fills the clipboard; done raises
                // the generation, so a decode finishing after close changes nothing.
                if (!self || self->m_copyGeneration != generation)
                    return;
                self->setCopying(false);
                if (!image.isNull())
                    QApplication::clipboard()->setImage(image);
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailWindow::setCopying(bool copying)
{
    // The state is tracked so the override cursor is set once and restored once, however many
    // copies overlap.
    if (copying == m_copying)
        return;
    m_copying = copying;
    if (copying)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ThumbnailWindow::deleteFile()
{
    if (ThumbnailFile.isEmpty())
        return;
    // Deletion can always be undone; confirmation is skipped only when the box is unchecked.
    const int flags =
        fileops::FofAllowUndo | (chkConfirmDeletes->isChecked() ? 0 : fileops::FofNoConfirmation);
    // The runner given to the window is used if set, otherwise a progress dialog on this window.
    const fileops::FileJobRunner runner = m_deleter ? m_deleter : fileops::progressJobRunner(this, nullptr);
    // When the operation reports failure, the grid and the view stay as they were.
    if (!fileops::ShellFileOperation({ThumbnailFile}, {}, fileops::FoDelete, flags, runner))
        return;
    const int index = ImageM1->selected();
    ImageM1->removeAt(index);
    Image1->clearPicture();
    // The thumbnail that took the deleted one's place (or the last) is shown next.
    ImageM1->select(ImageM1->count() == 0 ? -1 : std::min(index, ImageM1->count() - 1));
}

void ThumbnailWindow::keyPressEvent(QKeyEvent *event)
{
    // Delete removes the picture, unless a size box has the focus (it edits its number then).
    if (event->key() == Qt::Key_Delete && !spnHeight->hasFocus() && !spnWidth->hasFocus()) {
        deleteFile();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ThumbnailWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the grid and the large view only: Delete there always deletes and is consumed.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteFile();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ThumbnailWindow::done(int result)
{
    // Saves the size boxes even when their values were never applied with OK.
    m_settings->setInteger(QStringLiteral("spnHeight.Value"), spnHeight->value());
    m_settings->setInteger(QStringLiteral("spnWidth.Value"), spnWidth->value());
    m_settings->save();
    // The workers are not waited for here; the destructor waits for both pools.
    if (m_maker)
        m_maker->cancel = true;
    // A Copy still decoding ends with the window.
    if (m_copyCancel)
        m_copyCancel->store(true);
    ++m_copyGeneration;
    setCopying(false);
    QDialog::done(result);
}
