#pragma once
// The splash window: a frameless picture whose outline follows its opaque pixels.
#include <QPixmap>
#include <QWidget>

class MainWindow;

class SplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);
    static QPixmap picture();
    // Goes once `main` has restored its windows.
    void closeWhenRestored(MainWindow *main);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
