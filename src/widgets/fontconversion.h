#pragma once
// Window fonts and colours as the stored font values (see core/settings/fontsettings.h).
#include "core/settings/fontsettings.h"

#include <QColor>
#include <QFont>

namespace widgets {

// A colour value from a QColor: an invalid colour stands for the window text colour.
int colorValue(const QColor &color);
// A QColor from a colour value; system colours give an invalid QColor (use the palette's).
QColor colorFromValue(int value);

core::FontValues fontValues(const QFont &font, const QColor &color = QColor());
// The font of the values; empty names and zero sizes leave Qt's defaults.
QFont fontFromValues(const core::FontValues &values, QColor *color = nullptr);

} // namespace widgets
