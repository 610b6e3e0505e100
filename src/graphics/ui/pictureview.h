#pragma once
// A picture at a zoom in percent of its stored pixels, on white, with both scroll bars;
// dragging with the mouse scrolls it. The picture it draws may have been decoded smaller than
// it is stored (at the size shown): zoom and size always refer to the stored pixels.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QSize>

namespace graphics {

class PictureView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);

    // `shown` drawn for a picture of `stored` pixels.
    void setPicture(const QImage &shown, QSize stored);
    void clearPicture();
    bool hasPicture() const { return !m_image.isNull() && !m_stored.isEmpty(); }
    QSize pictureSize() const { return m_stored; }
    const QImage &shownImage() const { return m_image; }

    // The zoom in percent; fitting keeps the whole picture visible and hides the scroll bars.
    void setZoom(double percent);
    void fit();
    double zoom() const { return m_zoom; }
    bool fitting() const { return m_fitting; }
    // The largest zoom at which a picture of `picture` pixels is seen whole in `view`:
    // min(view width / picture width, view height / picture height) x 100; 0 for an empty one.
    static double fitZoom(QSize view, QSize picture);
    // The pixels the picture covers at the current zoom.
    QSize zoomedSize() const;

Q_SIGNALS:
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();

    QImage m_image;
    QSize m_stored;
    double m_zoom = 100;
    bool m_fitting = false;
    bool m_dragging = false;
    QPoint m_dragFrom;
};

} // namespace graphics
