#pragma once
// The preview window: an MDI child that shows the file selected last in an explorer window,
// choosing one view (picture, text, web page, grid, PDF, media) by the file's extension and size.
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;
class QTimer;
class QTextEdit;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;
namespace core {
class SettingsStore;
}

// Size limit in bytes of the size-limited kinds ("MaxPreviewSize" x 1024).
extern qint64 PreviewLimit;
// The intermediate file of document conversions, in a private per-user folder.
extern QString PreviewTempFile;
// "Z" while Grid1 holds a zip listing, "S" while it holds a spreadsheet.
extern QString GridMode;
// Set whenever the find text changes; a grid search then starts anew.
extern bool FindTextChanged;

// Reads "MaxPreviewSize" (kilobytes) from the main settings, first writing 1000 when it is 0,
// and sets PreviewLimit. Returns the new limit. Without a store (no main window), 1000 KB.
qint64 UpdatePreviewLimit(core::SettingsStore *mainSettings);

namespace preview {

// The dispatch row (1 to 11) that takes a file with this upper-cased extension and size, or 0
// when none does (a file of the limit or more in a limited row).
int DispatchRow(const QString &ext, qint64 size, qint64 limit);

// The private per-user temporary folder (mode 0700) followed by "quorvane.tmp"; empty when no
// safe folder can be made.
QString MakePreviewTempFile();

} // namespace preview

class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    // `mainSettings` is the main window's store, read for the preview font and size limit.
    explicit PreviewWindow(core::SettingsStore *mainSettings, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Work of a dispatch row whose view another part of the program provides: it fills the view
    // and shows it with its toolbar, and throws on failure. A row without work fails silently.
    using RowWork = std::function<void(PreviewWindow *preview, const QString &path)>;
    static void setRowWork(int row, RowWork work);

    // Places a view provided by another part (the picture view, the PDF view) below the
    // toolbars, hidden; ClearPreview hides it with the others.
    void addView(QWidget *view);

    void ShowPreview(const QString &path, bool isFolder, qint64 size);
    void ClearPreview();
    void ApplyPreviewFont();

    // The views and toolbars. Image1 and PdfView come from their own parts and may be null.
    QWidget *Image1 = nullptr;
    QWidget *PdfView = nullptr;
    QTextEdit *RichEdit1 = nullptr;
    QTableWidget *Grid1 = nullptr;
    QFrame *pnlMedia = nullptr;
    QWidget *Player1 = nullptr;
    QToolBar *toolGraphics = nullptr, *toolText = nullptr, *toolMedia = nullptr, *toolZip = nullptr,
             *toolHTML = nullptr;
    QLabel *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr, *Panel4 = nullptr,
           *pnlImageSize = nullptr;
    QComboBox *cboZoom = nullptr, *cboFind = nullptr;
    QDoubleSpinBox *spinWidth = nullptr;
    QPushButton *cmdGraphicPrint = nullptr, *cmdConvert = nullptr, *Button1 = nullptr,
                *cmdTextPrint = nullptr, *cmdPrintZip = nullptr, *cmdUnzip = nullptr, *cmdPrintHTML = nullptr;
    core::SettingsStore *PSetting1 = nullptr;
    QString PreviewFile;

    // The web view, made at the first web page; null until then.
    QWebEngineView *webBrowser() const { return WebBrowser1; }
    // True once the web view has finished loading its current page.
    bool webPageLoaded() const { return m_pageLoaded; }

    void cmdFindClick();
    void cmdTextPrintClick();
    void cmdPrintHTMLClick();

    // True while the end of a long text is still being added to RichEdit1.
    bool textPending() const;
    // Adds what is left of a long text to RichEdit1 at once.
    void completeText();

    // The preview font as ApplyPreviewFont found it: font and colour (invalid: the palette's).
    QFont previewFont() const { return m_previewFont; }
    QColor previewColor() const;

Q_SIGNALS:
    // ClearPreview ran: views that play something (the media player) stop.
    void previewCleared();
    // The window is closing and has saved its settings: whoever holds it lets it go.
    void closed();
    // The window is closing: it has saved its settings and frmPreview is empty.
    void closing();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void PSetting1PreSave();
    void cboFindChange();
    void buildToolbars();
    QToolBar *makeToolBar(const char *name);
    QPushButton *makeButton(QToolBar *bar, const char *name, const QString &caption);
    QLabel *makePanel(QToolBar *bar, const char *name, const QString &caption);
    QWebEngineView *ensureWebBrowser();
    void hideWebBrowser();
    void runRow(int row, const QString &path);
    QTextDocument *newTextDocument();
    void setTextDocument(QTextDocument *doc);
    void showPlainText(const QString &text);
    void showRichText(QTextDocument *full);
    void stopFeeding();
    void appendTextSlice(QTextDocument *doc, int chars);
    void feedText();
    void findInGrid(const QString &text);
    void printGrid(QPrinter *printer);

    core::SettingsStore *m_mainSettings;
    QWebEngineView *WebBrowser1 = nullptr;
    QWebEngineProfile *m_webProfile = nullptr;
    bool m_pageLoaded = false;
    bool m_webStarted = false;
    bool m_closed = false;
    QFont m_previewFont;
    QFont m_loadedFont;
    QColor m_previewColor;
    // Where the grid search stands: the cell of the last match (-1: before the first cell).
    int m_gridFindRow = 0, m_gridFindCol = -1;
    QString m_gridFindText;
    // The rest of a long text, fed into RichEdit1 a slice at a time: plain text from a position,
    // rich text from a block on.
    static constexpr int TextSliceChars = 4096; // a screenful or two
    QString m_pendingPlain;
    qsizetype m_pendingPos = 0;
    std::unique_ptr<QTextDocument> m_pendingRich;
    QTextBlock m_pendingBlock;
    int m_sliceChars = TextSliceChars;
    QTimer *m_feedTimer = nullptr;
};
