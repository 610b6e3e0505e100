#include "app/ui/windowactivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace windowactivation {

quint32 startupTime(const QByteArray &startupId)
{
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const QRegularExpressionMatch m = time.match(QString::fromLatin1(startupId));
    bool ok = false;
    const quint32 t = m.hasMatch() ? m.captured(1).toUInt(&ok) : 0;
    return ok ? t : 0;
}

QByteArray startupRemoveMessage(const QByteArray &startupId)
{
    // Startup notification values are quoted; a quote or backslash inside is escaped.
    QByteArray value;
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            value += '\\';
        value += c;
    }
    return "remove: ID=\"" + value + "\"" + QByteArray(1, '\0');
}

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, std::strlen(name), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> reply(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

// On X11 the window names the startup it completes (_NET_STARTUP_ID), the launch feedback is
// ended, and the activation request carries the user action's time: Qt's own request would
// carry the time of the last event this process saw, which the window manager may find older
// than the user's last action and refuse.
bool activateOnX11(QWidget *window, const QByteArray &id)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const auto win = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = rootOf(c, win);
    if (root == XCB_WINDOW_NONE)
        return false;

    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom(c, "_NET_STARTUP_ID"), atom(c, "UTF8_STRING"), 8,
                        id.size(), id.constData());

    // The message goes in pieces of 20 bytes, the first one marked as the beginning.
    const QByteArray message = startupRemoveMessage(id);
    const xcb_atom_t begin = atom(c, "_NET_STARTUP_INFO_BEGIN"), more = atom(c, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t piece{};
        piece.response_type = XCB_CLIENT_MESSAGE;
        piece.format = 8;
        piece.window = win;
        piece.type = at == 0 ? begin : more;
        std::memcpy(piece.data.data8, message.constData() + at, std::min<qsizetype>(20, message.size() - at));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&piece));
    }

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = win;
    request.type = atom(c, "_NET_ACTIVE_WINDOW");
    request.data.data32[0] = 1; // from an application
    request.data.data32[1] = startupTime(id);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(c);
    return true;
}

} // namespace

void restore(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

void activate(QWidget *window, const QString &startupId)
{
    restore(window);
    window->raise();
    const QByteArray id = startupId.toUtf8();
    if (!id.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb") && activateOnX11(window, id))
        return;
    // Qt's Wayland plugin hands the token in the environment to the compositor with the next
    // activation request, once.
    if (!id.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", id);
    window->activateWindow();
}

} // namespace windowactivation
