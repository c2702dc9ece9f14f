// One running instance per user and display: the second start finds the first
// through a Unix socket in a folder only the user can enter, and hands over.
// Plain POSIX, so the look-up runs before any window system is touched.
#pragma once

#include "store/Fd.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace instance {

using Fd = store::io::Fd;

// What the look-up reads from the environment.
struct Environment {
    std::string runtimeDir; // XDG_RUNTIME_DIR
    std::string tmpDir;     // TMPDIR
    std::string display;    // DISPLAY
    std::string waylandDisplay;
    static Environment FromProcess();
};

struct Place {
    std::string socketPath;
    std::string lockPath;
};

// True for a real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const std::string& folder);

// Where this user's instance on this display listens, or nothing when no private
// folder can be had (then the program runs on its own).
std::optional<Place> FindPlace(const Environment& env);

// The display part of the socket name: safe as a file name, the same for ":0" and ":0.0".
std::string DisplayName(const Environment& env);

enum class Outcome {
    HandedOver, // a running instance of this user was asked to come forward
    Listening,  // this is the instance; listener takes the requests
    Alone,      // no instance can be found or announced safely; run anyway
};

struct Start {
    Outcome outcome = Outcome::Alone;
    Fd listener;
};

// What a start passes on to the window that comes forward for it: what its launcher gave
// it, and the list file it was given.
struct Launch {
    std::string startupId;       // DESKTOP_STARTUP_ID
    std::string activationToken; // XDG_ACTIVATION_TOKEN
    std::string file;            // an absolute path; empty for none
    bool operator==(const Launch&) const = default;
    static Launch FromProcess();
};

// Under a lock held while deciding: hands over to a running instance of this user, or
// listens in its place (replacing a socket nobody listens on). Anything at the name that
// is not this user's socket is never connected to and never removed. The launch goes
// with the hand-over.
Start StartOrHandOver(const std::optional<Place>& place, const Launch& launch = {});

// The request a second start sends: "raise", then "x11=ID" and "wayland=TOKEN" for
// what its launcher gave it and "open=PATH" for its file, each after a space, then a
// line feed. PATH is the rest of the line, spaces and all.
inline constexpr char kRequest[] = "raise\n";
// A token is 1 to this many printable ASCII characters other than the space.
inline constexpr std::size_t kMaxTokenBytes = 255;
// A file is an absolute path of 1 to this many bytes, without a line feed or a NUL.
inline constexpr std::size_t kMaxFileBytes = 4096;
inline constexpr std::size_t kMaxRequestBytes =
    5 + 2 * (1 + 8 + kMaxTokenBytes) + (1 + 5 + kMaxFileBytes) + 1;

bool IsValidToken(const std::string& token);
bool IsValidFile(std::string_view path);
// Tokens and a file that are not valid are left out: the window still comes forward.
std::string Request(const Launch& launch);
// The launch of a whole request line (line feed included), or nothing when the line is
// not a request.
std::optional<Launch> ParseRequest(std::string_view line);

// The user id of the process at the other end of a Unix socket, or nothing.
std::optional<uid_t> PeerUid(int fd);

} // namespace instance
