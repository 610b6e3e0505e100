#include "preview/engine/dispatch.h"

#include "core/settings/settingsschema.h"
#include "core/text/extension.h"

#include <QLatin1String>

namespace preview {

namespace {
using enum ExtensionTest;

const DispatchRule Rules[] = {
    {PreviewKind::Picture, List, core::PictureExtensions, false},
    {PreviewKind::Text, List, ".RTF/.TXT/.BAT/.INI/.LOG/.BAS/.FRM/.CLS/.PAS/.DPR/.C/.CPP/.H/.BPR/.RC/", true},
    {PreviewKind::WebPage, List, ".HTM/.HTML/.XML/", true},
    {PreviewKind::Document, Exact, ".DOC", true},
    {PreviewKind::Document, Exact, ".WPD", true},
    {PreviewKind::Spreadsheet, Exact, ".XLS", false},
    {PreviewKind::ZipListing, Exact, ".ZIP", false},
    {PreviewKind::Pdf, Exact, ".PDF", false},
    {PreviewKind::ProgramVersion, List, ".EXE/.DLL/.OCX/.DRV/.VXD/.SYS/.BPL/.DPL/", false},
    // The described kinds, then the sound and video kinds of Linux desktops.
    {PreviewKind::Media, List,
     ".WAV/.MP2/.MP3/.MPG/.MPEG/.MID/.MIDI/.AVI/.OGG/.OGA/.OPUS/.FLAC/.M4A/.MP4/.MKV/.WEBM/.MOV/", false},
    {PreviewKind::Printable, Any, nullptr, true},
};
} // namespace

std::span<const DispatchRule> dispatchRules()
{
    return Rules;
}

bool ruleTakes(const DispatchRule &rule, const QString &upperExtension, qint64 size, qint64 limit)
{
    bool holds = false;
    switch (rule.test) {
    case List:
        holds = !upperExtension.isEmpty() &&
                QLatin1String(rule.extensions).contains(upperExtension + QLatin1Char('/'));
        break;
    case Exact:
        holds = upperExtension == QLatin1String(rule.extensions);
        break;
    case Any:
        holds = true;
        break;
    }
    return holds && (!rule.sizeLimited || size < limit);
}

std::optional<PreviewKind> kindFor(const QString &upperExtension, qint64 size, qint64 limit)
{
    for (const DispatchRule &rule : Rules)
        if (ruleTakes(rule, upperExtension, size, limit))
            return rule.kind;
    return std::nullopt;
}

qint64 previewLimitBytes(int maxPreviewSizeKb)
{
    const int kb =
        maxPreviewSizeKb != 0
            ? maxPreviewSizeKb
            : core::declaredDefault(core::mainFormSettings(), QStringLiteral("MaxPreviewSize")).toInt();
    return qint64(kb) * 1024;
}

} // namespace preview
