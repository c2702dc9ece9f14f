// The few X11 calls that Qt has no call for, taken from the libxcb that Qt's xcb
// platform has loaded: a start that hands over, or one on another platform, maps no
// library for them.
#pragma once

#include <xcb/xcb.h>

namespace platform::xcb {

#define PAPYRELL_XCB_FUNCTIONS(X)                                                                  \
    X(xcb_flush)                                                                                   \
    X(xcb_get_property)                                                                            \
    X(xcb_get_property_reply)                                                                      \
    X(xcb_get_property_value)                                                                      \
    X(xcb_get_property_value_length)                                                               \
    X(xcb_get_setup)                                                                               \
    X(xcb_intern_atom)                                                                             \
    X(xcb_intern_atom_reply)                                                                       \
    X(xcb_send_event)                                                                              \
    X(xcb_set_input_focus)                                                                         \
    X(xcb_setup_roots_iterator)

struct Api {
#define PAPYRELL_XCB_SLOT(name) decltype(&::name) name = nullptr;
    PAPYRELL_XCB_FUNCTIONS(PAPYRELL_XCB_SLOT)
#undef PAPYRELL_XCB_SLOT
    bool ok = false;
};

const Api& Xcb();

bool OnWayland();

// The display connection of Qt's xcb platform; none on another platform.
xcb_connection_t* X11();

xcb_atom_t Atom(xcb_connection_t* connection, const char* name);

} // namespace platform::xcb
