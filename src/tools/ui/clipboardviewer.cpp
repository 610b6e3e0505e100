/*
 * Shows the clipboard's formats above a stacked page chosen from its content: a file list, a
 * picture, text or an empty notice. The constructor builds the pages in the fixed order that
 * shownKind's names follow. It connects the clipboard's change signal to refresh and calls refresh
 * once, so the window opens showing the current content.
 */
#include "tools/ui/clipboardviewer.h"

#include "core/fs/pathcodec.h"
#include "desktop/engine/fileclipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tools {

ClipboardViewer::ClipboardViewer(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmClipboardViewer"));
    setWindowTitle(QStringLiteral("Clipboard Viewer"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_formats = new QListWidget(this);
    m_formats->setObjectName(QStringLiteral("lstFormats"));
    m_pages = new QStackedWidget(this);
    m_text = new QPlainTextEdit(m_pages);
    m_text->setObjectName(QStringLiteral("txtText"));
    m_text->setReadOnly(true);
    m_picture = new QLabel(m_pages);
    m_picture->setObjectName(QStringLiteral("imgPicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    auto *scroll = new QScrollArea(m_pages);
    scroll->setWidget(m_picture);
    scroll->setWidgetResizable(true);
    m_files = new QListWidget(m_pages);
    m_files->setObjectName(QStringLiteral("lstFiles"));
    m_empty = new QLabel(QStringLiteral("The clipboard is empty."), m_pages);
    m_empty->setAlignment(Qt::AlignCenter);
    // The pages are added in the order text, picture (inside its scroll area), files, empty.
    // shownKind maps the current index through that same order, so a new page must be added in
    // both places.
    m_pages->addWidget(m_text);
    m_pages->addWidget(scroll);
    m_pages->addWidget(m_files);
    m_pages->addWidget(m_empty);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_formats);
    split->addWidget(m_pages);
    // Index 1 is the page stack, which gets three times the formats list's share of any extra
    // height.
    split->setStretchFactor(1, 3);
    (new QVBoxLayout(this))->addWidget(split);
    resize(480, 360);

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &ClipboardViewer::refresh);
    refresh();
}

QString ClipboardViewer::shownKind() const
{
    static const char *kinds[] = {"text", "picture", "files", "empty"};
    return QLatin1String(kinds[m_pages->currentIndex()]);
}

void ClipboardViewer::refresh()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    m_formats->clear();
    if (!data || data->formats().isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_formats->addItems(data->formats());
    // URLs are checked first, then an image, then text, so data carrying both file URLs and text
    // shows as files.
    if (data->hasUrls()) {
        m_files->clear();
        // Local files by their bytes (the file clipboard's reader), shown as a person reads them.
        const QStringList paths = desktop::decodeFileClipboard(data).paths;
        for (const QString &path : paths)
            m_files->addItem(core::displayName(path));
        // When the file clipboard reader yields no paths, the raw URLs are listed as strings
        // instead, so the page is not left blank.
        if (paths.isEmpty())
            for (const QUrl &url : data->urls())
                m_files->addItem(url.toString());
        m_pages->setCurrentWidget(m_files);
    } else if (data->hasImage()) {
        m_picture->setPixmap(QPixmap::fromImage(qvariant_cast<QImage>(data->imageData())));
        // The page at index 1 is the scroll area holding m_picture, not m_picture itself, which is
        // why the index is set here rather than the widget.
        m_pages->setCurrentIndex(1);
    } else if (data->hasText()) {
        m_text->setPlainText(data->text());
        m_pages->setCurrentWidget(m_text);
    } else {
        m_pages->setCurrentWidget(m_empty);
    }
}

} // namespace tools
