#pragma once
// Bringing a window to the front for another program's request. That program passes the id of
// the user action behind it: an X11 startup notification id or a Wayland activation token.
// Window managers that prevent focus stealing let the window take the focus for that action,
// and the launcher's busy cursor ends.
#include <QByteArray>
#include <QString>

class QWidget;

namespace windowactivation {

// The X server time of the user action an X11 startup id carries ("..._TIME<n>"), or 0.
quint32 startupTime(const QByteArray &startupId);

// The startup notification message that ends `startupId`'s launch feedback, NUL included.
QByteArray startupRemoveMessage(const QByteArray &startupId);

// Shows `window` if hidden or minimized (a dialog's frame, whose dialog would stay hidden with
// it otherwise).
void restore(QWidget *window);

// Restores `window`, raises it and asks for the keyboard focus, on behalf
// of `startupId` when one is given.
void activate(QWidget *window, const QString &startupId);

} // namespace windowactivation
