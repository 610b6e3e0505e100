/*
 * Shows a treemap of a finished scan: a path bar for the zoom root, a canvas that paints the
 * latest picture, and a colour legend. render() bumps a shared atomic generation counter and hands
 * layout and shading to a QtConcurrent task. When the task finishes, its watcher passes the
 * picture to pictureDone, which keeps it only if no newer drawing has started since. TreemapCanvas
 * paints that picture and turns mouse and key input into the view's hoverAt, choose, zoomIn,
 * zoomOut and moveSelection. The selection is stored as a model item rather than a tile index, so
 * it survives each new layout.
 */
#include "foldersize/ui/treemapview.h"

#include "core/fs/pathcodec.h"
#include "core/text/utility.h"
#include "foldersize/engine/foldersizereport.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace foldersize {

// The map: paints the latest picture, with the selected tile outlined, and turns mouse and
// keys into hover, selection and zoom.
class TreemapCanvas : public QWidget
{
public:
    // Mouse tracking makes mouseMoveEvent fire with no button held, for hover tooltips.
    // StrongFocus lets the arrow keys reach keyPressEvent.
    explicit TreemapCanvas(TreemapView *view) : QWidget(view), m_view(view)
    {
        setObjectName(QStringLiteral("treemapCanvas"));
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(40, 40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QImage &picture = m_view->m_picture;
        // There is no picture for empty data or before the first drawing arrives, so only the
        // window colour is shown.
        if (picture.isNull()) {
            p.fillRect(rect(), palette().window());
            return;
        }
        // A stale picture is stretched until the new one arrives.
        p.drawImage(rect(), picture);
        const qint32 tile = selectedTile();
        // Tile rectangles are in picture coordinates, so the outline is drawn only when the
        // picture is not being stretched. A white line under a black dashed one keeps it visible
        // over any fill.
        if (tile >= 0 && picture.size() == size()) {
            p.setPen(QPen(Qt::white, 2));
            p.drawRect(m_view->m_tiles[size_t(tile)].rect.adjusted(1, 1, -1, -1));
            p.setPen(QPen(Qt::black, 1, Qt::DashLine));
            p.drawRect(m_view->m_tiles[size_t(tile)].rect.adjusted(1, 1, -1, -1));
        }
        if (hasFocus()) {
            p.setPen(QPen(palette().highlight().color(), 1));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    // Each resize starts a new drawing, which makes any older one stop at its next check.
    void resizeEvent(QResizeEvent *) override { m_view->render(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        m_view->hoverAt(e->position());
        if (!m_view->m_hoverText.isEmpty())
            QToolTip::showText(e->globalPosition().toPoint(), m_view->m_hoverText, this);
    }
    // Clearing the hover tile lets hoverAt describe the same tile again on re-entry, since it
    // ignores a tile equal to m_hoverTile.
    void leaveEvent(QEvent *) override { m_view->m_hoverTile = -1; }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_view->choose(tileAt(m_view->m_tiles, e->position()), true);
    }
    // The press selects first, so zoomIn enters the clicked folder, or the clicked file's folder.
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_view->choose(tileAt(m_view->m_tiles, e->position()), true);
            m_view->zoomIn();
        }
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_view->zoomIn();
            return;
        case Qt::Key_Backspace:
            m_view->zoomOut();
            return;
        case Qt::Key_Left:
            m_view->moveSelection(-1, 0);
            return;
        case Qt::Key_Right:
            m_view->moveSelection(1, 0);
            return;
        case Qt::Key_Up:
            m_view->moveSelection(0, -1);
            return;
        case Qt::Key_Down:
            m_view->moveSelection(0, 1);
            return;
        default:
            QWidget::keyPressEvent(e);
        }
    }
    void focusInEvent(QFocusEvent *e) override
    {
        QWidget::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QWidget::focusOutEvent(e);
        update();
    }

private:
    // Rest tiles are skipped because they carry their folder's item. Returns -1 when the selected
    // item has no tile in view.
    qint32 selectedTile() const
    {
        const auto &tiles = m_view->m_tiles;
        for (qint32 i = 0; i < qint32(tiles.size()); ++i)
            if (tiles[size_t(i)].item == m_view->m_selected && tiles[size_t(i)].kind != TileKind::Rest)
                return i;
        return -1;
    }

    TreemapView *m_view;
};

namespace {

// The result of one background drawing. done stays false when a newer generation stopped it, and
// pictureDone is then never called.
struct Picture
{
    quint64 generation;
    std::vector<TreemapTile> tiles;
    QImage image;
    bool done;
};

} // namespace

// The counter is held by shared pointer so running workers keep it alive after the view is gone.
TreemapView::TreemapView(QWidget *parent)
    : QWidget(parent), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    setObjectName(QStringLiteral("treemapView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_pathBar = new QWidget(this);
    m_pathBar->setObjectName(QStringLiteral("treemapPathBar"));
    m_pathLayout = new QHBoxLayout(m_pathBar);
    m_pathLayout->setContentsMargins(0, 0, 0, 0);
    m_pathLayout->setSpacing(0);
    layout->addWidget(m_pathBar);
    m_canvas = new TreemapCanvas(this);
    layout->addWidget(m_canvas, 1);

    // The legend: the colours of the file categories, then the grey of folders and rest tiles.
    auto *legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("treemapLegend"));
    // Two rows, and never wider than the map: a narrow window clips it rather than growing.
    legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *legendLayout = new QGridLayout(legend);
    legendLayout->setContentsMargins(2, 0, 2, 0);
    legendLayout->setHorizontalSpacing(4);
    legendLayout->setVerticalSpacing(0);
    int cell = 0;
    // Runs kLegendCategories + 1 times; the last pass adds the grey. There are five pairs per grid
    // row and two columns each, so cell 7 lands in row 1, columns 4 and 5.
    for (int c = 0; c <= kLegendCategories; ++c) {
        // Folder space and small files share one grey.
        const FileCategory category = c < kLegendCategories ? FileCategory(c) : FileCategory::SmallFiles;
        auto *swatch = new QLabel(legend);
        swatch->setFixedSize(10, 10);
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, QColor(categoryColour(category)));
        swatch->setPalette(pal);
        legendLayout->addWidget(swatch, cell / 5, 2 * (cell % 5));
        legendLayout->addWidget(new QLabel(categoryName(category), legend), cell / 5, 2 * (cell % 5) + 1);
        ++cell;
    }
    auto *cushions = new QCheckBox(tr("C&ushions"), legend);
    cushions->setObjectName(QStringLiteral("treemapCushions"));
    cushions->setChecked(m_cushions);
    connect(cushions, &QCheckBox::toggled, this, &TreemapView::setCushions);
    legendLayout->addWidget(cushions, 1, 8, 1, 2);
    legendLayout->setColumnStretch(10, 1);
    layout->addWidget(legend);
    // Focus given to the view passes to the canvas, which handles the keys.
    setFocusProxy(m_canvas);
}

TreemapView::~TreemapView()
{
    // Any drawing still running stops at its next check; it holds the data it needs.
    m_generation->fetch_add(1);
}

// Zoom goes back to item 0. Tiles and picture are dropped so nothing from the previous data is
// painted or hit-tested before the new drawing arrives.
void TreemapView::setData(std::shared_ptr<const TreemapData> data)
{
    m_data = std::move(data);
    m_zoom = 0;
    m_selected = -1;
    m_hoverTile = -1;
    m_hoverText.clear();
    m_tiles.clear();
    m_picture = QImage();
    rebuildPathBar();
    render();
}

void TreemapView::clear()
{
    setData(nullptr);
}

void TreemapView::setCushions(bool on)
{
    m_cushions = on;
    render();
}

QString TreemapView::zoomPath() const
{
    if (!m_data || m_data->model.isEmpty())
        return {};
    return core::displayName(core::decodePath(m_data->model.rawPath(m_zoom)));
}

QByteArray TreemapView::rawPathOfTile(qint32 tile) const
{
    if (!m_data || tile < 0 || size_t(tile) >= m_tiles.size())
        return {};
    return m_data->model.rawPath(m_tiles[size_t(tile)].item);
}

// render's early return moves the counter without producing a picture, so both the generation and
// a non-null picture are checked.
bool TreemapView::isPictureCurrent() const
{
    return m_shownGeneration == m_generation->load() && !m_picture.isNull();
}

// Lays out and draws on a worker thread; the result is shown only if nothing newer started.
void TreemapView::render()
{
    // fetch_add returns the old value. If the counter was 4, this drawing is 5, and a drawing
    // tagged 4 now fails its checks.
    const quint64 generation = m_generation->fetch_add(1) + 1;
    if (!m_data || m_data->model.isEmpty() || m_canvas->width() < 1 || m_canvas->height() < 1) {
        m_tiles.clear();
        m_picture = QImage();
        m_canvas->update();
        return;
    }
    const QSize size = m_canvas->size() * 1;
    // The worker captures its own shared pointers, so it keeps the data and counter even if
    // setData replaces m_data meanwhile.
    auto data = m_data;
    auto counter = m_generation;
    const qint32 root = m_zoom;
    const bool cushions = m_cushions;
    auto *watcher = new QFutureWatcher<Picture>(this);
    // finished is delivered on the view's thread. The watcher is freed with deleteLater because
    // the slot runs inside its own signal.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        Picture p = watcher->result();
        watcher->deleteLater();
        if (p.done)
            pictureDone(p.generation, std::move(p.tiles), std::move(p.image));
    });
    watcher->setFuture(QtConcurrent::run([data, counter, generation, size, root, cushions] {
        Picture p{generation, {}, {}, false};
        // Checked before and after layout so a superseded drawing skips the rest of its work.
        // shadeTreemap gets the counter and generation to stop mid-way too, and then reports not
        // done.
        if (counter->load() != generation)
            return p;
        TreemapOptions layout;
        layout.root = root;
        p.tiles = layoutTreemap(data->model.items(), QRectF(0, 0, size.width(), size.height()), layout);
        if (counter->load() != generation)
            return p;
        p.image = QImage(size, QImage::Format_RGB32);
        ShadingOptions shading;
        shading.cushions = cushions;
        p.done = shadeTreemap(p.image, p.tiles, data->model.tileColours(p.tiles), shading, counter.get(),
                              generation);
        return p;
    }));
}

void TreemapView::pictureDone(quint64 generation, std::vector<TreemapTile> tiles, QImage image)
{
    // A picture that completed after a newer drawing began is thrown away, for example one
    // finishing during a resize.
    if (generation != m_generation->load())
        return;
    m_tiles = std::move(tiles);
    m_picture = std::move(image);
    m_shownGeneration = generation;
    // Tile indices changed, so the old hover index no longer means anything.
    m_hoverTile = -1;
    m_canvas->update();
    emit pictureReady();
}

QString TreemapView::describe(qint32 tile) const
{
    if (tile < 0 || !m_data || size_t(tile) >= m_tiles.size())
        return {};
    const TreemapModel &model = m_data->model;
    const TreemapTile &t = m_tiles[size_t(tile)];
    const QString path = core::displayName(core::decodePath(model.rawPath(t.item)));
    // The first tile's bytes serve as the zoom root's total. A 250-byte tile under a 1000-byte
    // root gives "25.0%". A zero total gives 0 rather than a division.
    const quint64 rootBytes = m_tiles.front().bytes;
    const double share = rootBytes ? 100.0 * double(t.bytes) / double(rootBytes) : 0.0;
    QString text;
    if (t.kind == TileKind::Rest)
        text = tr("%1 small files in %2").arg(t.count).arg(path);
    else
        text = path;
    text +=
        QLatin1Char('\n') + formatBytes(t.bytes) +
        tr(" bytes, %1% of %2")
            .arg(QString::number(share, 'f', 1), core::displayName(core::decodePath(model.rawPath(m_zoom))));
    if (t.kind == TileKind::Folder)
        text += QLatin1Char('\n') + tr("%1 files").arg(model.fileCount(t.item));
    return text;
}

void TreemapView::hoverAt(const QPointF &pos)
{
    // Hit-testing, like the outline, needs the picture to match the canvas size.
    const qint32 tile = m_picture.size() == m_canvas->size() ? tileAt(m_tiles, pos) : -1;
    if (tile == m_hoverTile)
        return;
    m_hoverTile = tile;
    showDescription(tile);
}

// The tooltip's lines, and the same on one line for the status bar.
void TreemapView::showDescription(qint32 tile)
{
    m_hoverText = describe(tile);
    // "a\nb\nc" becomes "a  b, c": the first line, two spaces, then the remaining lines joined
    // with commas.
    emit hoverTextChanged(
        m_hoverText.section(QLatin1Char('\n'), 0, 0) + QStringLiteral("  ") +
        m_hoverText.section(QLatin1Char('\n'), 1).replace(QLatin1Char('\n'), QStringLiteral(", ")));
}

// notify is true for mouse and key input. selectRow passes false, so a selection coming from the
// report emits nothing back.
void TreemapView::choose(qint32 tile, bool notify)
{
    if (tile < 0 || size_t(tile) >= m_tiles.size() || !m_data)
        return;
    m_selected = m_tiles[size_t(tile)].item;
    m_hoverTile = -1;
    showDescription(tile);
    m_canvas->update();
    if (notify)
        emit rowChosen(m_data->model.rowOf(m_selected));
}

void TreemapView::selectRow(qint32 row)
{
    if (!m_data)
        return;
    // A row with no item (negative) leaves everything unchanged.
    const qint32 item = m_data->model.itemOfRow(row);
    if (item < 0)
        return;
    for (qint32 i = 0; i < qint32(m_tiles.size()); ++i)
        if (m_tiles[size_t(i)].item == item && m_tiles[size_t(i)].kind != TileKind::Rest) {
            choose(i, false);
            return;
        }
    // Not in view (outside the zoom root, or among a folder's small items): show that
    // folder, unless it holds nothing to show.
    if (m_data->model.items()[size_t(item)].bytes == 0)
        return;
    // Set before zooming so the item's tile is outlined once the new picture arrives.
    m_selected = item;
    zoomTo(item);
}

void TreemapView::zoomIn()
{
    if (!m_data || m_selected < 0)
        return;
    const TreemapModel &model = m_data->model;
    // If the target is already the zoom root, nothing changes.
    qint32 target = model.items()[size_t(m_selected)].folder ? m_selected : model.parentOf(m_selected);
    if (target < 0 || target == m_zoom)
        return;
    zoomTo(target);
}

void TreemapView::zoomOut()
{
    if (!m_data || m_zoom <= 0)
        return;
    // After zooming out, the folder just left becomes the selection, so Return zooms straight back
    // in.
    const qint32 from = m_zoom;
    zoomTo(m_data->model.parentOf(m_zoom));
    m_selected = from;
}

void TreemapView::zoomTo(qint32 item)
{
    if (!m_data || item < 0 || size_t(item) >= m_data->model.items().size())
        return;
    // A zoom root is a folder: a file shows within its folder.
    if (!m_data->model.items()[size_t(item)].folder)
        item = m_data->model.parentOf(item);
    if (item < 0 || item == m_zoom)
        return;
    m_zoom = item;
    m_hoverTile = -1;
    m_hoverText.clear();
    rebuildPathBar();
    render();
    emit zoomChanged(zoomPath());
}

// Arrow keys move to the tile just beyond the selected one's edge, at its middle.
void TreemapView::moveSelection(int dx, int dy)
{
    if (m_tiles.empty())
        return;
    // The loop does not break, so the last matching non-Rest tile wins.
    qint32 current = -1;
    for (qint32 i = 0; i < qint32(m_tiles.size()); ++i)
        if (m_tiles[size_t(i)].item == m_selected && m_tiles[size_t(i)].kind != TileKind::Rest)
            current = i;
    if (current < 0) {
        // With no selected tile in view, tile 1 is chosen when there are at least two tiles, else
        // tile 0.
        choose(m_tiles.size() > 1 ? 1 : 0, true);
        return;
    }
    const QRectF r = m_tiles[size_t(current)].rect;
    const QPointF c = r.center();
    // The probe sits half a pixel past the chosen edge, centred on the other axis. For r = (10,
    // 20, 30×40) and dx = 1 it is (40.5, 40).
    const QPointF beyond(dx < 0   ? r.left() - 0.5
                         : dx > 0 ? r.right() + 0.5
                                  : c.x(),
                         dy < 0   ? r.top() - 0.5
                         : dy > 0 ? r.bottom() + 0.5
                                  : c.y());
    qint32 next = tileAt(m_tiles, beyond);
    // Stay at the selected tile's depth where the neighbour is deeper.
    while (next > 0 && m_tiles[size_t(next)].depth > m_tiles[size_t(current)].depth) {
        qint32 parent = next - 1;
        while (parent > 0 && m_tiles[size_t(parent)].end <= next)
            --parent;
        next = parent;
    }
    if (next > 0)
        choose(next, true);
}

void TreemapView::rebuildPathBar()
{
    while (QLayoutItem *item = m_pathLayout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the button is deleted first. The
        // stretch item has no widget.
        delete item->widget();
        delete item;
    }
    if (m_data && !m_data->model.isEmpty()) {
        std::vector<qint32> chain;
        // Prepends each parent until parentOf turns negative, giving the chain from the scanned
        // folder down to the zoom root.
        for (qint32 i = m_zoom; i >= 0; i = m_data->model.parentOf(i))
            chain.insert(chain.begin(), i);
        for (size_t k = 0; k < chain.size(); ++k) {
            const qint32 item = chain[k];
            QString name = core::displayName(core::decodePath(m_data->model.rawPath(item)));
            // The first button shows the full display path; later ones show only the part after
            // the last "/".
            if (k > 0)
                name = name.section(QLatin1Char('/'), -1);
            auto *button = new QPushButton(name, m_pathBar);
            button->setFlat(true);
            button->setObjectName(QStringLiteral("treemapPath%1").arg(k));
            // The button for the current root is disabled, since zoomTo would ignore it anyway.
            button->setEnabled(item != m_zoom);
            connect(button, &QPushButton::clicked, this, [this, item] { zoomTo(item); });
            m_pathLayout->addWidget(button);
        }
    }
    // The trailing stretch keeps the buttons packed to the left.
    m_pathLayout->addStretch(1);
}

} // namespace foldersize
