#pragma once
// The folder size treemap beside the report table: a path bar of the zoom root's folders, the
// map itself and a legend of the file type colours. The picture is drawn on worker threads;
// a resize or zoom starts a new drawing and makes any older one stop.
#include "foldersize/engine/treemapmodel.h"

#include <QImage>
#include <QWidget>
#include <atomic>
#include <memory>

class QHBoxLayout;
class QLabel;

namespace foldersize {

// A finished scan with its recorded files and the tree built from them; built off the UI
// thread, then shared read-only with the drawing threads.
struct TreemapData
{
    std::unique_ptr<FolderScan> scan;
    TreemapModel model;
};

class TreemapCanvas;

class TreemapView : public QWidget
{
    Q_OBJECT
public:
    explicit TreemapView(QWidget *parent = nullptr);
    ~TreemapView() override;

    void setData(std::shared_ptr<const TreemapData> data);
    void clear();
    void setCushions(bool on);

    // The zoom root's item and path for display; the hover text of the tile under the mouse
    // (or the selected one, for keyboard users).
    qint32 zoomItem() const { return m_zoom; }
    QString zoomPath() const;
    QString hoverText() const { return m_hoverText; }
    qint32 selectedItem() const { return m_selected; }
    // True when the shown picture matches the current size and zoom.
    bool isPictureCurrent() const;
    TreemapCanvas *canvas() const { return m_canvas; }
    const std::vector<TreemapTile> &tiles() const { return m_tiles; }
    QByteArray rawPathOfTile(qint32 tile) const;

    // Selects the tile of a report row's folder (zooming to it when it has no tile in view);
    // emits nothing.
    void selectRow(qint32 row);
    void zoomIn();  // into the selected folder (or the selected file's folder)
    void zoomOut(); // one level up, never above the scanned folder
    void zoomTo(qint32 item);

signals:
    // The user chose a tile: the row of its folder in the report.
    void rowChosen(qint32 row);
    void hoverTextChanged(const QString &text);
    void zoomChanged(const QString &path);
    void pictureReady();

private:
    friend class TreemapCanvas;
    void render();
    void pictureDone(quint64 generation, std::vector<TreemapTile> tiles, QImage image);
    void hoverAt(const QPointF &pos);
    void showDescription(qint32 tile);
    void choose(qint32 tile, bool notify);
    void moveSelection(int dx, int dy);
    QString describe(qint32 tile) const;
    void rebuildPathBar();

    std::shared_ptr<const TreemapData> m_data;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    quint64 m_shownGeneration = 0;
    QSize m_shownSize;
    std::vector<TreemapTile> m_tiles;
    QImage m_picture;
    qint32 m_zoom = 0;
    qint32 m_selected = -1; // an item
    qint32 m_hoverTile = -1;
    QString m_hoverText;
    bool m_cushions = true;
    TreemapCanvas *m_canvas;
    QWidget *m_pathBar;
    QHBoxLayout *m_pathLayout;
};

} // namespace foldersize
