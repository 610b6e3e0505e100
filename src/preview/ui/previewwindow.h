#pragma once
// The preview window: an MDI child that shows the file selected last in an explorer window.
// The dispatch rules choose a kind of content by the file's extension and size; the provider
// registered for that kind fills its view. The window keeps what several kinds share: the text
// view and the grid with the text toolbar (find, print), the picture toolbar with its stored
// zoom and print width, the preview font and size limit, and its own settings.
#include "preview/engine/dispatch.h"
#include "preview/engine/gridtable.h"
#include "preview/ui/previewprovider.h"
#include "preview/ui/views/gridview.h"
#include "preview/ui/views/textview.h"
#include "widgets/runningjobs.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QToolBar;
namespace core {
class SettingsStore;
}

// Reads "MaxPreviewSize" (kilobytes) from the main settings, first writing 1000 when it is 0,
// and returns the size limit in bytes. Without a store, 1000 KB.
qint64 UpdatePreviewLimit(core::SettingsStore *mainSettings);

namespace preview {

// The private per-user temporary folder (mode 0700) followed by "quorvane.tmp"; empty when no
// safe folder can be made.
QString MakePreviewTempFile();

} // namespace preview

class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    // `mainSettings` is the main window's store, read for the preview font and size limit; the
    // window makes one provider from each factory of `providers`.
    PreviewWindow(core::SettingsStore *mainSettings, const PreviewProviderList &providers,
                  QWidget *parent = nullptr);
    // With the preview's own kinds only.
    explicit PreviewWindow(core::SettingsStore *mainSettings, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Makes `provider` the view of its kind, in place of the one registered before.
    void registerProvider(std::unique_ptr<PreviewProvider> provider);
    PreviewProvider *provider(preview::PreviewKind kind) const;

    void ShowPreview(const QString &path, bool isFolder, qint64 size);
    void ClearPreview();
    void ApplyPreviewFont();

    // For providers: places a view below the toolbars, or a toolbar with the others, hidden;
    // every reset hides it again.
    void addView(QWidget *view);
    void addToolBar(QToolBar *bar);
    // A toolbar, a button and a caption in the window's toolbar style; the toolbar is placed.
    QToolBar *makeToolBar(const char *name);
    QPushButton *makeButton(QToolBar *bar, const char *name, const QString &caption);
    QLabel *makePanel(QToolBar *bar, const char *name, const QString &caption);

    // The size limit in bytes of the kinds read whole.
    qint64 sizeLimit() const;
    // The intermediate file of document conversions, in a private per-user folder.
    QString tempFile() const { return m_tempFile; }

    // The preview font as ApplyPreviewFont found it: font and colour.
    QFont previewFont() const { return m_previewFont; }
    QColor previewColor() const { return m_previewColor; }

    // Find (Button1, Enter in cboFind) and Print (cmdTextPrint) of the text toolbar: they work
    // on the text view or the grid, whichever is shown. Find gives a match in the text view the
    // focus; Enter in the find box leaves the focus there.
    void findNext();
    void printTextOrGrid();

    // The views shared by kinds: the text view (text, version details, printable characters,
    // documents) and the grid (zip listings, spreadsheets).
    TextView *textView() const { return m_textView; }
    GridView *grid() const { return m_grid; }
    // Puts `table` in the grid in one step and shows the grid in the preview font; the provider
    // shows its toolbar.
    void showGrid(preview::GridTable table);
    // The window's own settings ("frmPreview").
    core::SettingsStore *windowSettings() const { return m_windowSettings; }
    // The running jobs of the window that opened this one (CommandHost::runningJobs()): work a
    // view starts joins them, so that closing that window asks about it.
    void setRunningJobs(widgets::RunningJobs *jobs) { m_runningJobs = jobs; }
    widgets::RunningJobs *runningJobs() const { return m_runningJobs; }

    // The toolbars shared by kinds: the text toolbar and the picture toolbar.
    QToolBar *toolGraphics = nullptr, *toolText = nullptr;
    QLabel *pnlImageSize = nullptr;
    QComboBox *cboZoom = nullptr, *cboFind = nullptr;
    QDoubleSpinBox *spinWidth = nullptr;
    QPushButton *cmdGraphicPrint = nullptr, *cmdConvert = nullptr, *Button1 = nullptr,
                *cmdTextPrint = nullptr;
    // The file given last to ShowPreview (never a folder); never cleared.
    QString PreviewFile;

Q_SIGNALS:
    // The window has closed and saved its settings.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Registered
    {
        std::unique_ptr<PreviewProvider> provider;
        bool viewMade = false;
    };

    void buildToolbars();
    void closeWindow();
    void storeWindowSettings();
    PreviewProvider *readyProvider(preview::PreviewKind kind);
    void find(bool focusView);

    core::SettingsStore *m_mainSettings;
    core::SettingsStore *m_windowSettings = nullptr;
    QPointer<widgets::RunningJobs> m_runningJobs;
    TextView *m_textView = nullptr;
    GridView *m_grid = nullptr;
    std::map<preview::PreviewKind, Registered> m_providers;
    std::vector<QPointer<QWidget>> m_hiddenOnReset;
    QWidget *m_toolBarArea = nullptr;
    QString m_tempFile;
    bool m_closed = false;
    bool m_earlyViewsMade = false;
    QFont m_previewFont;
    QFont m_loadedFont;
    QColor m_previewColor;
    // A grid search starts anew after the find text changed, else goes on after the last match.
    bool m_findTextChanged = false;
};
