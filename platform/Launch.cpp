#include "platform/Launch.h"
#include "platform/Xcb.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstring>

namespace platform::launch {
namespace {

using xcb::Atom;
using xcb::OnWayland;
using xcb::X11;
using xcb::Xcb;

xcb_window_t Root(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens =
        Xcb().xcb_setup_roots_iterator(Xcb().xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The startup-notification message goes to every client that listens on the root
// window, 20 bytes to an event, its ending zero included.
void SendStartupMessage(xcb_connection_t* connection, xcb_window_t from, const QByteArray& text) {
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t root = Root(connection);
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return;
    const QByteArray bytes = text + '\0';
    for (qsizetype at = 0; at < bytes.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = from;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + at,
                    static_cast<std::size_t>(std::min<qsizetype>(20, bytes.size() - at)));
        Xcb().xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                             reinterpret_cast<const char*>(&event));
    }
}

// A window manager announces itself with a window named on the root window.
bool WindowManagerRuns(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    const auto cookie = Xcb().xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = Xcb().xcb_get_property_reply(connection, cookie, nullptr);
    const bool runs = reply && Xcb().xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return runs;
}

// Asks the window manager to activate window as of the launcher's click, which its
// focus-stealing rule then lets through. Without one, the window takes the focus itself
// as of that click: the server refuses a focus change older than the last one.
void ActivateAt(xcb_connection_t* connection, xcb_window_t window, quint32 time) {
    const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_window_t root = Root(connection);
    if (active == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return;
    if (!WindowManagerRuns(connection, root)) {
        Xcb().xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, time);
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = active;
    event.data.data32[0] = 1; // asked by an application
    event.data.data32[1] = time;
    Xcb().xcb_send_event(connection, 0, root,
                         XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                         reinterpret_cast<const char*>(&event));
}

} // namespace

QByteArray RemoveMessage(const QString& startupId) {
    QByteArray quoted;
    for (const char c : startupId.toLatin1()) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "remove: ID=\"" + quoted + '"';
}

std::optional<quint32> StartTime(const QString& startupId) {
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? std::optional<quint32>(time) : std::nullopt;
}

void Activate(QWidget* window, const Launch& launch) {
    if (OnWayland() && !launch.activationToken.isEmpty()) {
        // Qt's Wayland client activates with the token it finds there, and takes it
        // away when the compositor took it.
        qputenv("XDG_ACTIVATION_TOKEN", launch.activationToken.toLatin1());
        window->activateWindow();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return;
    }
    window->activateWindow();
    xcb_connection_t* connection = X11();
    if (!connection || launch.startupId.isEmpty())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (const std::optional<quint32> time = StartTime(launch.startupId))
        ActivateAt(connection, id, *time);
    SendStartupMessage(connection, id, RemoveMessage(launch.startupId));
    Xcb().xcb_flush(connection);
}

void FinishOwnStart(QWidget* window) {
    // X11's ID was taken by Qt when it connected and ends with the first window shown.
    qunsetenv("DESKTOP_STARTUP_ID");
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        return;
    Activate(window, Launch{{}, QString::fromLatin1(token)});
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace platform::launch
