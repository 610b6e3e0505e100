#pragma once
// The grid of thumbnails (ImageM1): as many columns as fit, the file name under each, the
// selected one framed in red. Thumbnails arrive as they are made; until then a cell is empty.
#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QString>
#include <vector>

class QFontMetrics;

namespace graphics {

class ThumbnailGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ThumbnailGrid(QWidget *parent = nullptr);

    struct Item
    {
        int id;
        QString path;
        QImage thumbnail;
    };

    void clear();
    int append(const QString &path); // its id
    int count() const { return int(m_items.size()); }
    int indexOfId(int id) const;
    const Item &item(int index) const { return m_items[size_t(index)]; }
    // The file of a thumbnail; empty out of range.
    QString fileName(int index) const;
    void setThumbnail(int id, const QImage &image);
    void removeAt(int index);

    int selected() const { return m_selected; }
    // Selects a thumbnail (-1: none) and tells selectionChanged.
    void select(int index);

    QSize thumbnailSize() const { return m_thumb; }
    void setThumbnailSize(QSize size);
    // The rows of thumbnails now seen, first to last index (empty range when none).
    std::pair<int, int> visibleRange() const;

    // The caption under a thumbnail `width` pixels wide: the name, cut at its end until it is
    // narrower than width - 5 pixels (no ellipsis).
    static QString caption(const QString &name, const QFontMetrics &metrics, int width);
    static QFont captionFont();

Q_SIGNALS:
    void selectionChanged(int index);
    void visibleChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize cellSize() const;
    int columns() const;
    QRect cellRect(int index) const; // in content coordinates
    void layoutChanged();

    std::vector<Item> m_items;
    QSize m_thumb{100, 100};
    int m_selected = -1;
    int m_nextId = 0;
};

} // namespace graphics
