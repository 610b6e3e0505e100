#pragma once
// The program's message box, with a seam through which tests answer and record.
#include <QString>
#include <functional>

namespace widgets {

// Shows a modal message box: caption `title` (or "Quorvane" when empty), the icon and
// buttons of `flags` (MessageStyle). Returns the pressed button's MessageResult.
int AppMessageBox(const QString &message, const QString &title, int flags);

// Tests install an answerer: it receives what the box would show and returns the
// button pressed. Pass an empty function to show real boxes again.
using MessageBoxAnswerer = std::function<int(const QString &message, const QString &caption, int flags)>;
void setMessageBoxAnswerer(MessageBoxAnswerer answerer);

} // namespace widgets
