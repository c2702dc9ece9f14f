/*
 * Binds a handful of libxcb functions at run time and builds the platform checks and the atom
 * lookup on them. Xcb() fills the table once, and X11() gives out a connection only when that
 * table is complete, so whoever holds one may call Atom().
 */
#include "platform/Xcb.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace platform::xcb {
namespace {

Api Load() {
    Api api;
    void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
        return api;
#define PAPYRELL_XCB_BIND(name)                                                                    \
    api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name));                      \
    if (!api.name)                                                                                 \
        return api;
    PAPYRELL_XCB_FUNCTIONS(PAPYRELL_XCB_BIND)
#undef PAPYRELL_XCB_BIND
    // Stays loaded: Qt holds it for as long as the display connection lives.
    api.ok = true;
    return api;
}

} // namespace

const Api& Xcb() {
    // A failure is kept as well: a first call made before libxcb is in the process leaves ok false
    // for good.
    static const Api api = Load();
    return api;
}

bool OnWayland() { return QGuiApplication::platformName() == QLatin1String("wayland"); }

xcb_connection_t* X11() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && Xcb().ok ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        Xcb().xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    // Waits for the server's answer; a null reply turns into XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = Xcb().xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // libxcb leaves the reply for the caller to free.
    std::free(reply);
    return atom;
}

} // namespace platform::xcb
