#pragma once
// The Find window: searches below a folder by name wildcard, lists the matches while it
// searches, and shows a double-clicked match in the active explorer window.
#include <QFuture>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace widgets {
class CommandHost;
}
namespace fileops {
class FindFiles;
struct FindHit;
} // namespace fileops

class FindWindow : public QWidget
{
    Q_OBJECT
public:
    // `host` shows the found items; without one, double-clicking a match does nothing.
    explicit FindWindow(const QString &folder, widgets::CommandHost *host = nullptr,
                        QWidget *parent = nullptr);
    ~FindWindow() override;

    // Opens a Find window rooted at `folder` (the home folder when empty), over the host's window.
    static FindWindow *showFor(const QString &folder, widgets::CommandHost *host);

    QLineEdit *txtName = nullptr;
    QLineEdit *txtFolder = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdStop = nullptr;
    QTreeWidget *lstResults = nullptr;
    QLabel *lblStatus = nullptr;

    void startSearch();
    void stopSearch();
    bool isSearching() const { return m_searching; }
    // Shows the item in the active explorer window: its folder, with the item selected.
    void showItem(const QString &path);

Q_SIGNALS:
    void searchFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addHits(quint64 generation, const QList<fileops::FindHit> &hits);
    void finish(quint64 generation, bool cancelled, int unreadable);

    widgets::CommandHost *m_host = nullptr;
    std::shared_ptr<fileops::FindFiles> m_search;
    QFuture<void> m_future;
    quint64 m_generation = 0;
    bool m_searching = false;
};
