// Prints every startup-notification message sent to the X server's root window, one a
// line, as a launcher receives them: the real-window tests see whether a start ended.
// With --time it prints the X server's time instead, as a launcher puts it in an ID.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char** argv) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("no X display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    if (argc > 1 && std::strcmp(argv[1], "--time") == 0) {
        // The time of a property change of a window of our own.
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        const xcb_atom_t name = Atom(connection, "PAPYRELL_TIME");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                std::printf("%u\n", reinterpret_cast<xcb_property_notify_event_t*>(event)->time);
                std::free(event);
                return 0;
            }
            std::free(event);
        }
        return 1;
    }
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    // Listening from here on.
    std::puts("ready");
    std::fflush(stdout);
    std::map<xcb_window_t, std::string> partial;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto& message = *reinterpret_cast<xcb_client_message_event_t*>(event);
            if ((message.type == begin || message.type == more) && message.format == 8) {
                std::string& text = partial[message.window];
                if (message.type == begin)
                    text.clear();
                for (const std::uint8_t byte : message.data.data8) {
                    if (byte == 0) {
                        std::printf("%s\n", text.c_str());
                        std::fflush(stdout);
                        text.clear();
                        break;
                    }
                    text.push_back(static_cast<char>(byte));
                }
            }
        }
        std::free(event);
    }
    return 0;
}
