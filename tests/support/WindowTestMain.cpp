#include "platform/DesktopFont.h"

#include <QApplication>
#include <QByteArray>
#include <QVersionNumber>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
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

int RunTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Drawn as the program draws them.
    platform::UseFormFace();
    return RUN_ALL_TESTS();
}

// Qt's wayland client before 6.5 destroys a window's frame callback on two threads at
// once when the compositor's frame event meets the window being hidden, and libwayland
// aborts with this line. A run that dies of exactly that runs once more and says so;
// any other ending, and a second such death, is the result.
constexpr char kFrameCallbackRace[] = "wl_proxy_unref: Assertion `proxy->refcount > 0' failed";

// Runs the tests in a child whose standard error goes to a file, shown here once the
// child has ended (a process that it started may hold on to it longer); returns the
// child's status as waitpid gives it, and whether it died of the race.
int RunWatched(int argc, char** argv, bool& race) {
    std::FILE* errors = std::tmpfile();
    if (!errors)
        return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::fclose(errors);
        return -1;
    }
    if (child == 0) {
        // Ends with this process, also when ctest kills it for taking too long.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fileno(errors), STDERR_FILENO);
        // Without the application's end: once a run whose results were all in waited
        // there until ctest's time ran out.
        ::testing::InitGoogleTest(&argc, argv);
        new QApplication(argc, argv);
        platform::UseFormFace();
        const int result = RUN_ALL_TESTS();
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string seen;
    std::rewind(errors);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, errors)) > 0;)
        seen.append(buffer, got);
    std::fclose(errors);
    std::fwrite(seen.data(), 1, seen.size(), stderr);
    race = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT &&
           seen.find(kFrameCallbackRace) != std::string::npos;
    return status;
}

int RunPastTheFrameCallbackRace(int argc, char** argv) {
    bool race = false;
    int status = RunWatched(argc, argv, race);
    if (race) {
        std::puts("\nQt's wayland client died of its frame callback race (fixed in Qt 6.5); "
                  "running again");
        std::fflush(stdout);
        status = RunWatched(argc, argv, race);
    }
    if (status < 0)
        return 1;
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    return WEXITSTATUS(status);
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
    if (platform != "wayland")
        return RunTests(argc, argv);
    // The session's own Weston; outside a session the desktop's compositor, if any.
    if (session) {
        qputenv("WAYLAND_DISPLAY", qgetenv("PAPYRELL_WAYLAND_DISPLAY"));
    } else if (!CompositorAnswers()) {
        std::puts("skipped: no Wayland compositor for the wayland run (tools/test starts "
                  "Weston)");
        return 77;
    }
    if (QVersionNumber::fromString(QLatin1String(qVersion())) >= QVersionNumber(6, 5))
        return RunTests(argc, argv);
    return RunPastTheFrameCallbackRace(argc, argv);
}
