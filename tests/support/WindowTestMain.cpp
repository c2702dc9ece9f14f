#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether a Wayland compositor answers where a client would look for one.
bool CompositorAnswers() {
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/'))
        path = qgetenv("XDG_RUNTIME_DIR") + '/' + path;
    sockaddr_un address{};
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool session = !qEnvironmentVariableIsEmpty("PAPYRELL_SESSION");
    // A plain ctest outside a session has no X server for the xcb copies; a session that
    // should have one fails them instead.
    if (platform == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY") && !session) {
        std::puts("skipped: no X display for the xcb run (DISPLAY is not set; tools/test "
                  "starts one)");
        return 77;
    }
    // The session's own Weston; outside a session the desktop's compositor, if any.
    if (platform == "wayland") {
        if (session)
            qputenv("WAYLAND_DISPLAY", qgetenv("PAPYRELL_WAYLAND_DISPLAY"));
        else if (!CompositorAnswers()) {
            std::puts("skipped: no Wayland compositor for the wayland run (tools/test starts "
                      "Weston)");
            return 77;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
