/*
 * Loads for the kinds shown in the shared text view. Each subclass fills the view from the file,
 * throws PreviewFailed when it cannot read it, and only then calls showTextView, which shows the
 * view, applies the preview font and shows the text toolbar.
 */
#include "preview/ui/views/textproviders.h"

#include "core/fs/regularfile.h"
#include "preview/engine/printablechars.h"
#include "preview/engine/rtfreader.h"
#include "preview/engine/versioninfo.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/textview.h"

#include <QFile>
#include <QTextDocument>
#include <QToolBar>

#include <algorithm>

void TextViewProvider::showTextView()
{
    m_window->textView()->show();
    m_window->ApplyPreviewFont();
    m_window->toolText->show();
}

void TextFileProvider::load(const QString &path)
{
    // Opened through the path codec and refused when not a regular file: a pipe put where a
    // file was listed would otherwise hold the window.
    QFile file;
    if (!core::openRegularFile(path, file))
        throw PreviewFailed();
    // A negative size limit counts as 0, and a larger file is cut: a 10 MB file with a 1 MB limit
    // reads only its first 1 MB.
    const QByteArray data =
        file.read(std::clamp<qint64>(file.size(), 0, std::max<qint64>(window().sizeLimit(), 0)));
    if (file.error() != QFileDevice::NoError)
        throw PreviewFailed();
    TextView *view = window().textView();
    std::unique_ptr<QTextDocument> doc = view->newDocument();
    // The bytes are tried as RTF first; any status other than Ok falls back to plain text decoded
    // from the same bytes.
    if (preview::ReadRtf(data, doc.get()) == preview::RtfStatus::Ok)
        view->showRichText(std::move(doc));
    else
        view->showPlainText(preview::DecodePlainText(data));
    showTextView();
}

void ProgramVersionProvider::load(const QString &path)
{
    QString text = preview::GetVersionText(path);
    // Windows line ends become single newlines before the text is shown.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    window().textView()->showPlainText(text);
    showTextView();
}

void PrintableProvider::load(const QString &path)
{
    QByteArray printable;
    if (!preview::ReadPrintableFile(path, window().sizeLimit(), printable))
        throw PreviewFailed();
    window().textView()->showPlainText(preview::PrintableText(printable));
    showTextView();
}
