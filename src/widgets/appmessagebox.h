#pragma once
// The program's message box, with a seam through which tests answer and record.
#include <QString>
#include <QStringList>
#include <functional>

namespace widgets {

// Shows a modal message box: caption `title` (or "Quorvane" when empty), the icon and
// buttons of `flags` (MessageStyle). Returns the pressed button's MessageResult.
int AppMessageBox(const QString &message, const QString &title, int flags);

// The button part of the flags an answerer sees for an AppChoiceBox.
inline constexpr int MbChoices = 0x0F;

// A question whose answers the caller names, left to right ("&" marks the access key), for
// choices the standard buttons do not name (Replace, Replace All, Skip, Cancel). Shows the icon
// of `iconFlags`; returns the index of the answer chosen, `cancelIndex` when the box is closed.
// An answerer sees the icon with MbChoices and returns the index.
int AppChoiceBox(const QString &message, const QString &title, int iconFlags, const QStringList &choices,
                 int defaultIndex, int cancelIndex);

// Tests install an answerer: it receives what the box would show and returns the
// button pressed. Pass an empty function to show real boxes again.
using MessageBoxAnswerer = std::function<int(const QString &message, const QString &caption, int flags)>;
void setMessageBoxAnswerer(MessageBoxAnswerer answerer);

} // namespace widgets
