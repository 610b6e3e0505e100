#pragma once
// The display options as the main window's settings hold them: grid lines, the folder
// exclusion, the preview size limit and the preview font.
#include "core/settings/fontsettings.h"

#include <QString>

namespace core {
class SettingsStore;
}

namespace options {

// The bounds and step of the preview size limit, in kilobytes.
constexpr int MinPreviewKb = 100;
constexpr int MaxPreviewKb = 100000;
constexpr int PreviewKbStep = 100;

struct GeneralOptions
{
    bool gridLines = false;
    bool excludeFolders = false;
    int maxPreviewKb = 1000;

    bool operator==(const GeneralOptions &) const = default;
};

GeneralOptions loadGeneralOptions(const core::SettingsStore &store);
// Stores "GridLines", "ExcludeFolders" and "MaxPreviewSize" (kept within its bounds).
void storeGeneralOptions(core::SettingsStore &store, const GeneralOptions &options);

// The preview font of the settings, without underline or strike-out: while "PreviewFontName"
// is empty, "MS Sans Serif", 8 points, black, no style.
core::FontValues previewFontValues(const core::SettingsStore &store);
// Stores the name, size, colour, bold and italic of `font`; underline and strike-out are not kept.
void storePreviewFont(core::SettingsStore &store, const core::FontValues &font);

// What a font label shows: "Arial, 10 points".
QString fontDescription(const QString &name, int points);

} // namespace options
