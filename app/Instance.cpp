/*
 * Decides whether a start becomes the running instance, hands its launch to one, or runs alone,
 * using a Unix socket and a lock file beside it. FindPlace derives both paths from the user id and
 * the display, and StartOrHandOver then locks, tries to connect, and either sends a request or
 * listens itself. A doubtful step ends in the default Start, which is Alone, so a failure here
 * does not keep the program from running. Request and ParseRequest are the two ends of the
 * one-line protocol and must change together.
 */
#include "app/Instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace instance {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Strictly less, to leave room for the closing NUL: where sun_path has 108 bytes, a path may have
// 107. Address copies without checking, so paths must pass here first, as FindPlace sees to.
bool FitsSocketAddress(const std::string& path) {
    return path.size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Non-blocking, so a connect to an instance with a full backlog fails at once with EAGAIN instead
// of hanging this start.
Fd NewSocket() { return Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

// Connects without waiting on a full backlog for ever; errno tells why it failed.
Fd Connect(const std::string& path) {
    const sockaddr_un address = Address(path);
    // A hundred tries with 10 ms between them bound the wait to about a second. Each try takes a
    // new socket.
    for (int tries = 0; tries < 100; ++tries) {
        Fd socket = NewSocket();
        if (!socket)
            return {};
        if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0)
            return socket;
        if (errno != EAGAIN && errno != EINTR)
            return {};
        // The instance is busy with other peers; it drops them soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The sleep may have changed errno. StartOrHandOver removes the socket on ECONNREFUSED, so a
    // busy instance must be reported as something else.
    errno = EAGAIN;
    return {};
}

Fd Listen(const std::string& path) {
    Fd socket = NewSocket();
    const sockaddr_un address = Address(path);
    if (!socket ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.Get(), SOMAXCONN) != 0)
        return {};
    return socket;
}

bool SendRequest(int fd, const Launch& launch) {
    const std::string request = Request(launch);
    // A short send counts as failure, since the rest is not sent later. MSG_NOSIGNAL turns a peer
    // that has gone into an error instead of a SIGPIPE that would kill this start.
    return ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(request.size());
}

constexpr std::string_view kX11 = "x11=";
constexpr std::string_view kWayland = "wayland=";
constexpr std::string_view kOpen = "open=";

} // namespace

Environment Environment::FromProcess() {
    return {Env("XDG_RUNTIME_DIR"), Env("TMPDIR"), Env("DISPLAY"), Env("WAYLAND_DISPLAY")};
}

Launch Launch::FromProcess() {
    return {Env("DESKTOP_STARTUP_ID"), Env("XDG_ACTIVATION_TOKEN"), {}};
}

bool IsValidToken(const std::string& token) {
    if (token.empty() || token.size() > kMaxTokenBytes)
        return false;
    for (const char c : token)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

bool IsValidFile(std::string_view path) {
    // The length of 2 is given because a plain string literal would end at the NUL and leave it
    // out of the search.
    return path.starts_with('/') && path.size() <= kMaxFileBytes &&
           path.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos;
}

// With all three parts valid this gives, for example, "raise x11=a wayland=b open=/x y.pwl" and a
// line feed. The file has to stay last, because its spaces are not escaped.
std::string Request(const Launch& launch) {
    std::string request = "raise";
    if (IsValidToken(launch.startupId))
        request.append(" ").append(kX11).append(launch.startupId);
    if (IsValidToken(launch.activationToken))
        request.append(" ").append(kWayland).append(launch.activationToken);
    if (IsValidFile(launch.file))
        request.append(" ").append(kOpen).append(launch.file);
    return request.append("\n");
}

std::optional<Launch> ParseRequest(std::string_view line) {
    if (line.size() > kMaxRequestBytes || !line.ends_with('\n'))
        return std::nullopt;
    line.remove_suffix(1);
    constexpr std::string_view kRaise = "raise";
    if (!line.starts_with(kRaise))
        return std::nullopt;
    line.remove_prefix(kRaise.size());
    Launch launch;
    bool sawX11 = false, sawWayland = false;
    while (!line.empty()) {
        // Turns away longer words such as "raised", where a "d" follows instead of a space.
        if (line.front() != ' ')
            return std::nullopt;
        line.remove_prefix(1);
        // The file comes last and takes the rest of the line.
        if (line.starts_with(kOpen)) {
            launch.file = line.substr(kOpen.size());
            return IsValidFile(launch.file) ? std::optional(launch) : std::nullopt;
        }
        // Without a further space, find gives npos and the word is all that is left. A trailing
        // space or a double one makes an empty word, which the last branch rejects.
        const std::string_view word = line.substr(0, line.find(' '));
        line.remove_prefix(word.size());
        // Each at most once, in this order.
        if (word.starts_with(kX11) && !sawX11 && !sawWayland) {
            launch.startupId = word.substr(kX11.size());
            sawX11 = true;
            if (!IsValidToken(launch.startupId))
                return std::nullopt;
        } else if (word.starts_with(kWayland) && !sawWayland) {
            launch.activationToken = word.substr(kWayland.size());
            sawWayland = true;
            if (!IsValidToken(launch.activationToken))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return launch;
}

bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    // lstat looks at a link itself, so a link to a private folder fails. The permission bits must
    // be exactly 0700; 0750 fails, and so does 0500.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

std::string DisplayName(const Environment& env) {
    std::string display = !env.display.empty() ? env.display : env.waylandDisplay;
    if (display.empty())
        return "none";
    // ":0.0" is screen 0 of display ":0": the same desktop.
    const auto colon = display.rfind(':');
    // The dot is searched only after the last colon, so a host name keeps its dots: "a.b:1.0"
    // becomes "a.b:1" and then "a.b_1". A name without a colon, such as "wayland-0", is not cut.
    if (colon != std::string::npos) {
        const auto dot = display.find('.', colon);
        if (dot != std::string::npos)
            display.erase(dot);
    }
    std::string name;
    // At most 64 characters go in, to keep the socket path short. Slashes become underscores, so
    // the name cannot lead into another folder.
    for (const char c : display.substr(0, 64)) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.';
        name += safe ? c : '_';
    }
    return name;
}

std::optional<Place> FindPlace(const Environment& env) {
    const std::string uid = std::to_string(::geteuid());
    std::string folder;
    if (env.runtimeDir.starts_with('/') && IsPrivateFolder(env.runtimeDir)) {
        folder = env.runtimeDir;
    } else {
        const std::string base = env.tmpDir.starts_with('/') ? env.tmpDir : "/tmp";
        folder = base + "/papyrell-" + uid;
        // An existing one is used only when it passes the same check.
        ::mkdir(folder.c_str(), 0700);
        // Also catches a mkdir that failed, whose result is not looked at above.
        if (!IsPrivateFolder(folder))
            return std::nullopt;
    }
    // User 1000 on ":0" gets "papyrell-1000-_0" in the folder.
    const std::string socketPath = folder + "/papyrell-" + uid + "-" + DisplayName(env);
    if (!FitsSocketAddress(socketPath))
        return std::nullopt;
    return Place{socketPath, socketPath + ".lock"};
}

std::optional<uid_t> PeerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

Start StartOrHandOver(const std::optional<Place>& place, const Launch& launch) {
    if (!place)
        return {};
    // O_NOFOLLOW refuses a link at the name. The lock file is left in place afterwards: if it were
    // removed, two starts could each lock a different file of the same name.
    const Fd lock(::open(place->lockPath.c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat lockInfo {};
    if (!lock || ::fstat(lock.Get(), &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode) ||
        lockInfo.st_uid != ::geteuid())
        return {};
    // Held until this start has either handed over or is listening.
    while (::flock(lock.Get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return {};

    struct stat at {};
    if (::lstat(place->socketPath.c_str(), &at) == 0) {
        if (!S_ISSOCK(at.st_mode) || at.st_uid != ::geteuid())
            return {};
        Fd peer = Connect(place->socketPath);
        if (peer) {
            // PeerUid gives nothing on failure, which never equals a user id. If the check or the
            // send fails, this start runs alone, because the socket still has a listener and must
            // not be replaced.
            if (PeerUid(peer.Get()) == ::geteuid() && SendRequest(peer.Get(), launch))
                return {Outcome::HandedOver, {}};
            return {};
        }
        // Nobody listens: left behind by an instance that did not end cleanly.
        if (errno != ECONNREFUSED || ::unlink(place->socketPath.c_str()) != 0)
            return {};
    } else if (errno != ENOENT) {
        // Only a name that does not exist leaves the way free; with another error it is unknown
        // what is there.
        return {};
    }
    // The lock is still held, so no other start that takes it can remove or bind the socket
    // between the look-up and this call.
    Fd listener = Listen(place->socketPath);
    if (!listener)
        return {};
    return {Outcome::Listening, std::move(listener)};
}

} // namespace instance
