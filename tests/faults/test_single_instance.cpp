// The single-instance socket against what others can put in its way: foreign files and
// sockets at its name, folders that are not private, floods, held connections, other
// users and starts at the same moment.
#include "app/Instance.h"
#include "app/InstanceServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace instance {
// Lives in Launch's own namespace because GoogleTest finds PrintTo by argument-dependent lookup.
// It makes a failed comparison of launches show the three strings.
void PrintTo(const Launch& launch, std::ostream* out) {
    *out << "{x11 \"" << launch.startupId << "\", wayland \"" << launch.activationToken
         << "\", file \"" << launch.file << "\"}";
}
} // namespace instance

namespace {

namespace fs = std::filesystem;
using instance::Environment;
using instance::Fd;
using instance::Outcome;

// Serves as user id and as group id, both for the change of user in AsNobody and for the chown
// calls.
constexpr uid_t kNobody = 65534;

// mkdtemp replaces the X's in the string it is given, so it needs the writable copy that is then
// returned. It creates the folder with mode 0700, which lets the folder pass as private without a
// chmod.
std::string TempFolder(const char* tag) {
    std::string pattern = std::string("/tmp/papyrell-") + tag + "-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// Copies at most one byte less than sun_path holds, so a zero byte from the initialisation ends
// the path.
sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// bind creates the socket file, and closing the descriptor does not remove it; the case of a
// socket nobody listens on is made that way. The name must be free, or bind fails. The socket is
// non-blocking so that Received can find an empty backlog without waiting.
Fd Listener(const std::string& path) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(path);
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << path << ": " << std::strerror(errno);
    EXPECT_EQ(::listen(fd.Get(), SOMAXCONN), 0);
    return fd;
}

// A non-blocking client; empty when the connection was refused.
Fd Client(const std::string& path) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(path);
    // A Unix socket connects at once or fails at once, even without blocking: the connection waits
    // in the backlog until it is accepted. A full backlog gives EAGAIN, which the test with many
    // connections relies on.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

// What one accepted connection of listener sent, or "-" when nobody connected.
std::string Received(const Fd& listener) {
    // The listener does not block, so an empty backlog ends here with "-". The accepted socket
    // itself does block on Linux, which is why the recv below asks for MSG_DONTWAIT.
    Fd peer(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer)
        return "-";
    char buffer[64];
    const ssize_t n = ::recv(peer.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    // An empty string means that somebody connected and no bytes were there. Tests tell this from
    // "-" to see whether a start went as far as connecting. Bytes sent before the other end closed
    // can still be read.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// Runs the event loop until done() holds; false when it did not within a generous bound.
bool ProcessUntil(const std::function<bool()>& done) {
    // Ten seconds, long enough that a slow machine does not fail by chance. done() is asked before
    // the first turn of the loop and again after each, so it may do a piece of work per call, as
    // the flood test does.
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// True once the server has closed fd's connection.
bool ClosedByPeer(const Fd& fd) {
    char buffer[4096];
    const ssize_t n = ::recv(fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero bytes is an orderly close. An error such as ECONNRESET also means closed, and arises
    // when the server drops a peer whose bytes it has not read. EAGAIN means that the connection
    // is open and silent.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Runs body in a child process as nobody and gives its exit code (-1 when it failed).
int AsNobody(const std::function<int()>& body) {
    // The child works on a copy of the test's memory. What body changes there, and any expectation
    // that fails there, is lost to the parent, so the exit code has to carry the whole result.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: groups first, then the group id, then the user id, because once the
        // user id is given up the process may no longer change the others. Exit code 100 is kept
        // for a failure here. _exit skips the parent's exit handlers and the fixture's clean-up,
        // which would remove the folder still in use.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // A signal may interrupt the wait, so it is repeated; otherwise status would be read before
    // the child had ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test a private runtime folder of its own and a fixed display, so the socket name is
// known and does not meet an instance that really runs on this machine. The place is asserted here
// because the tests dereference it.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = TempFolder("instance");
        env.runtimeDir = dir;
        env.display = ":7";
        place = instance::FindPlace(env);
        ASSERT_TRUE(place);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string dir;
    Environment env;
    std::optional<instance::Place> place;
};

// ---------------------------------------------------------------- the place

TEST(InstancePlace, IsNamedForTheUserAndTheDisplay) {
    const std::string runtime = TempFolder("runtime");
    struct Case {
        const char* display;
        const char* wayland;
        const char* name;
    };
    const std::string uid = std::to_string(::geteuid());
    // The X11 display wins when both are set. Its screen number is cut off, so ":0" and ":0.0"
    // share one instance. Colons and slashes become underscores, so "/run/../x/wl" gives
    // "_run_.._x_wl", a single file name that cannot lead out of the folder. With neither set the
    // name is "none".
    const Case cases[] = {
        {":0", "", "_0"},
        {":0.0", "", "_0"}, // screen 0 of the same display
        {":1", "", "_1"},
        {"localhost:10.0", "wayland-0", "localhost_10"},
        {"", "wayland-1", "wayland-1"},
        {"", "/run/../x/wl", "_run_.._x_wl"},
        {"", "", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + "|" + c.wayland);
        const auto place = instance::FindPlace({runtime, "", c.display, c.wayland});
        ASSERT_TRUE(place);
        EXPECT_EQ(place->socketPath, runtime + "/papyrell-" + uid + "-" + c.name);
        EXPECT_EQ(place->lockPath, place->socketPath + ".lock");
    }
    fs::remove_all(runtime);
}

TEST(InstancePlace, TakesOnlyAPrivateFolderOfTheUser) {
    const std::string top = TempFolder("place");
    const std::string uid = std::to_string(::geteuid());
    const std::string fallback = top + "/papyrell-" + uid;
    // The mode is set by chmod after creation, because the umask would cut bits from a mode given
    // at creation. Setting it exactly is the point of these cases.
    const auto folderWithMode = [](const std::string& path, mode_t mode) {
        fs::create_directory(path);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    struct Case {
        const char* name;
        std::function<std::string()> make; // gives XDG_RUNTIME_DIR
        std::string folder;                // where the socket goes; "" for nowhere
    };
    // The runtime folder comes first, then the fallback. An unsuitable runtime folder leads on to
    // the fallback, but an unsuitable fallback leads nowhere: mode 0755 is passed over in the
    // first place and ends the search in the second. Each make runs later, in the loop, when top
    // is empty again.
    const Case cases[] = {
        {"no runtime folder: the fallback is made", [] { return std::string(); }, fallback},
        {"a private runtime folder",
         [&] {
             folderWithMode(top + "/run", 0700);
             return top + "/run";
         },
         top + "/run"},
        {"a runtime folder others may enter is not used",
         [&] {
             folderWithMode(top + "/open-run", 0755);
             return top + "/open-run";
         },
         fallback},
        {"a relative runtime folder is not used", [] { return std::string("run"); }, fallback},
        {"a fallback folder others may enter",
         [&] {
             folderWithMode(fallback, 0755);
             return std::string();
         },
         ""},
        {"a fallback folder the owner cannot write to",
         [&] {
             // Private, since nobody else may enter, but no socket could be created in it. Privacy
             // alone is not enough.
             folderWithMode(fallback, 0500);
             return std::string();
         },
         ""},
        {"a link to a private folder",
         [&] {
             // The target would pass by itself; it is the link at the fallback's name that is
             // refused.
             folderWithMode(top + "/target", 0700);
             fs::create_directory_symlink(top + "/target", fallback);
             return std::string();
         },
         ""},
        {"a regular file",
         [&] {
             std::ofstream(fallback) << "x";
             return std::string();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Most cases use the same fallback name, so whatever the case before put there has to go
        // first.
        for (const auto& entry : fs::directory_iterator(top))
            fs::remove_all(entry.path());
        const std::string runtime = c.make();
        const auto place = instance::FindPlace({runtime, top, ":0", ""});
        if (c.folder.empty()) {
            // The streamed path is evaluated just when the expectation fails, and then place does
            // hold a value.
            EXPECT_FALSE(place) << place->socketPath;
            continue;
        }
        ASSERT_TRUE(place);
        // Where no fallback existed, FindPlace had to create it, so this also checks that the
        // folder it makes is private.
        EXPECT_EQ(fs::path(place->socketPath).parent_path(), c.folder);
        EXPECT_TRUE(instance::IsPrivateFolder(c.folder));
    }
    // Nobody's folder is no folder of root's.
    if (::geteuid() == 0) {
        // Mode 0700 is right here and the owner alone is wrong, so the refusal can come from
        // nothing but the ownership check. Giving a folder away needs root.
        for (const auto& entry : fs::directory_iterator(top))
            fs::remove_all(entry.path());
        folderWithMode(fallback, 0700);
        ASSERT_EQ(::chown(fallback.c_str(), kNobody, kNobody), 0);
        EXPECT_FALSE(instance::FindPlace({"", top, ":0", ""}));
    }
    // Without a place the start neither listens nor hands over; the program simply runs by itself.
    EXPECT_EQ(instance::StartOrHandOver(std::nullopt).outcome, Outcome::Alone);
    fs::remove_all(top);
}

// ---------------------------------------------------------------- the start

TEST_F(InstanceTest, WhatLiesAtTheNameDecidesTheStart) {
    const std::string elsewhere = TempFolder("elsewhere");
    // Opened once, outside the place's folder, and moved out by the one case that links to it. It
    // cannot serve a second case.
    Fd target = Listener(elsewhere + "/s");
    struct Case {
        const char* name;
        std::function<Fd()> make; // gives a listener that must hear or not hear the start
        Outcome outcome;
        const char* heard; // what that listener received; "-" for no connection
    };
    // A case whose make gives an empty Fd has no listener to question, so its heard text is not
    // used. The running instance must get the bare request, as the start is given no launch. The
    // listener behind the link must not even be connected to.
    const Case cases[] = {
        {"nothing", [] { return Fd(); }, Outcome::Listening, ""},
        {"a running instance", [&] { return Listener(place->socketPath); }, Outcome::HandedOver,
         instance::kRequest},
        {"a socket nobody listens on",
         [&] {
             // The temporary Fd closes at the end of this statement while the socket file stays,
             // as after a crash. Such a leftover is replaced, and the start listens.
             Listener(place->socketPath);
             return Fd();
         },
         Outcome::Listening, ""},
        {"a regular file",
         [&] {
             std::ofstream(place->socketPath) << "mine";
             return Fd();
         },
         Outcome::Alone, ""},
        {"a link to a listening socket",
         [&] {
             fs::create_symlink(elsewhere + "/s", place->socketPath);
             return std::move(target);
         },
         Outcome::Alone, "-"},
        {"a folder",
         [&] {
             fs::create_directory(place->socketPath);
             return Fd();
         },
         Outcome::Alone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Clears the name for the next case. A link is removed itself, not what it points to.
        fs::remove_all(place->socketPath, ignored);
        const Fd heard = c.make();
        struct stat before {};
        // lstat looks at the link and not at its target, so a replaced link would be noticed
        // below.
        const bool existed = ::lstat(place->socketPath.c_str(), &before) == 0;

        const instance::Start start = instance::StartOrHandOver(place);
        EXPECT_EQ(start.outcome, c.outcome);
        // The start carries a listener exactly when it is the one that listens.
        EXPECT_EQ(static_cast<bool>(start.listener), c.outcome == Outcome::Listening);
        if (heard) {
            EXPECT_EQ(Received(heard), c.heard);
        }
        if (c.outcome == Outcome::Listening) {
            // The name now reaches this start's listener.
            const Fd client = Client(place->socketPath);
            EXPECT_TRUE(client);
            // An empty string proves that the client landed at this very listener; "-" would mean
            // that the name leads elsewhere.
            EXPECT_EQ(Received(start.listener), "");
        } else if (existed) {
            struct stat after {};
            ASSERT_EQ(::lstat(place->socketPath.c_str(), &after), 0) << "removed";
            // Inode and mode together show that the same file, link, folder or socket is still
            // there. This holds after a hand-over as well as when the start runs alone.
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
    fs::remove_all(elsewhere);
}

TEST_F(InstanceTest, AnotherUsersSocketAtTheNameIsNeverTrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can put a socket of another user in a private folder";
    // The folder is nobody's; root listens at nobody's name.
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    // Built by hand, since FindPlace called here would use root's id. The child checks that it
    // arrives at the same path, or the test would say nothing about the foreign socket.
    const std::string socketPath =
        dir + "/papyrell-" + std::to_string(kNobody) + "-" + instance::DisplayName(env);
    const Fd foreign = Listener(socketPath);

    const int code = AsNobody([&] {
        const auto place = instance::FindPlace(env);
        if (!place || place->socketPath != socketPath)
            return 10;
        const instance::Start start = instance::StartOrHandOver(place);
        // Maps the outcome to an exit code, the one channel back: 0 for alone, otherwise 20 plus
        // the outcome's value. 10 means that the set-up failed before any start.
        return start.outcome == Outcome::Alone ? 0 : 20 + static_cast<int>(start.outcome);
    });
    EXPECT_EQ(code, 0) << "10: no place; 20: handed over; 21: listening";
    // The file belongs to root, which is visible without connecting, so the start must stay away
    // entirely. The next test, where the owner looks right, expects a connection without any
    // bytes.
    EXPECT_EQ(Received(foreign), "-") << "nobody's start talked to root's socket";
    struct stat st {};
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "replaced";
}

// The socket at the name is the user's, but root bound it and gave the file away: only
// the peer's own user id tells, and the start hands nothing over.
TEST_F(InstanceTest, TheUsersSocketServedByAnotherUserIsNeverTrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can serve a socket that another user owns";
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    const std::string socketPath =
        dir + "/papyrell-" + std::to_string(kNobody) + "-" + instance::DisplayName(env);
    const Fd foreign = Listener(socketPath);
    // This changes the owner of the file alone. For the connection, Linux still reports the user
    // of the process that called listen, which is root.
    ASSERT_EQ(::chown(socketPath.c_str(), kNobody, kNobody), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(socketPath.c_str(), &before), 0);

    const int code = AsNobody([&] {
        const auto place = instance::FindPlace(env);
        if (!place || place->socketPath != socketPath)
            return 10;
        const instance::Start start = instance::StartOrHandOver(place);
        return start.outcome == Outcome::Alone ? 0 : 20 + static_cast<int>(start.outcome);
    });
    EXPECT_EQ(code, 0) << "10: no place; 20: handed over; 21: listening";
    // Connected to learn who serves it, then left without a word.
    EXPECT_EQ(Received(foreign), "");
    struct stat after {};
    ASSERT_EQ(::lstat(socketPath.c_str(), &after), 0) << "removed";
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
}

// Eight starts race for one name, twenty times over, since a single round could pass by luck. The
// name is free at the start of each round, so one start has to win it and the other seven must
// find the winner.
TEST_F(InstanceTest, StartsAtTheSameMomentLeaveExactlyOneInstance) {
    constexpr int kStarts = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::error_code ignored;
        fs::remove(place->socketPath, ignored);
        std::vector<instance::Start> starts(kStarts);
        // Holds the threads back until all eight exist, so that they start close together and not
        // in the order of their creation.
        std::latch ready(kStarts);
        std::vector<std::thread> threads;
        for (int i = 0; i < kStarts; ++i)
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                // Each thread writes to its own element and the vector keeps its size, so no lock
                // is needed. The results are read after the joins.
                starts[static_cast<std::size_t>(i)] = instance::StartOrHandOver(place);
            });
        for (auto& thread : threads)
            thread.join();
        int listening = 0, handedOver = 0;
        const instance::Start* instance = nullptr;
        for (const auto& start : starts) {
            listening += start.outcome == Outcome::Listening;
            handedOver += start.outcome == Outcome::HandedOver;
            if (start.outcome == Outcome::Listening)
                instance = &start;
        }
        // Stops the test unless one start listens, because the loop below dereferences the pointer
        // to it.
        ASSERT_EQ(listening, 1);
        EXPECT_EQ(handedOver, kStarts - 1);
        // Nobody has accepted yet: the seven connections, with their bytes, wait in the winner's
        // backlog. Each must hold one whole request, so no start counted as handed over without
        // having sent it.
        for (int i = 0; i < handedOver; ++i)
            EXPECT_EQ(Received(instance->listener), instance::kRequest);
    }
}

// ---------------------------------------------------------------- the server

class InstanceServerTest : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        instance::Start start = instance::StartOrHandOver(place);
        ASSERT_EQ(start.outcome, Outcome::Listening);
        // Takes over the listening socket. The callback runs from the event loop on the test's own
        // thread, so the counters need no lock and change just while events are processed.
        server = std::make_unique<instance::InstanceServer>(std::move(start.listener),
                                                            [this](const instance::Launch& launch) {
                                                                ++requests;
                                                                launches.push_back(launch);
                                                            });
    }
    // A second start's hand-over, taken once the server has run.
    bool RequestGetsThrough() {
        // Counts from the present value, so it works after earlier requests too. The hand-over
        // succeeds before the server has run, since the request waits in the socket; the loop then
        // lets the server take it.
        const int before = requests;
        if (instance::StartOrHandOver(place).outcome != Outcome::HandedOver)
            return false;
        return ProcessUntil([&] { return requests == before + 1; });
    }
    int requests = 0;
    std::vector<instance::Launch> launches;
    // Declared last and so destroyed first, before the counter and the list that its callback
    // writes to.
    std::unique_ptr<instance::InstanceServer> server;
};

TEST_F(InstanceServerTest, APeerIsReadAFewBytesAtMostAndDropped) {
    struct Case {
        const char* name;
        std::string sent;
        bool flood; // then keeps writing for as long as the server reads
        int requests;
        instance::Launch launch{}; // what the request handed over
    };
    // The limits include their last byte: a token of kMaxTokenBytes is accepted and one byte more
    // is refused. For a file the leading slash counts, hence one 'f' fewer than kMaxFileBytes.
    const std::string longest(instance::kMaxTokenBytes, 'T');
    const std::string longestFile = "/" + std::string(instance::kMaxFileBytes - 1, 'f');
    // An accepted line is "raise", then x11=, wayland= and open=, each optional but in this order,
    // with one space before each and a line feed at the end. A file runs up to the line feed,
    // spaces included, so " x11=A" after it becomes part of its name. The NUL case gives its
    // length, 20, because the literal would otherwise end at the NUL. Flooded requests still count
    // once.
    const Case cases[] = {
        {"the request", instance::kRequest, false, 1},
        {"the request, then a flood", instance::kRequest, true, 1},
        {"a flood", "x", true, 0},
        {"another request", "quit\n", false, 0},
        {"a part of the request, then nothing", "rai", false, 0},
        {"nothing", "", false, 0},
        {"with X11's startup ID",
         "raise x11=gnome-shell-1234-host-papyrell-1_TIME42\n",
         false,
         1,
         {"gnome-shell-1234-host-papyrell-1_TIME42", "", ""}},
        {"with Wayland's token", "raise wayland=a1b2/c3=\n", false, 1, {"", "a1b2/c3=", ""}},
        {"with both, at the longest",
         "raise x11=" + longest + " wayland=" + longest + "\n",
         false,
         1,
         {longest, longest, ""}},
        {"with both, then a flood", "raise x11=A wayland=B\n", true, 1, {"A", "B", ""}},
        {"a token too long", "raise x11=" + longest + "T\n", false, 0},
        {"a token too long, never ended", "raise x11=" + longest + longest + longest, true, 0},
        {"an empty token", "raise x11=\n", false, 0},
        {"a token with a control character", "raise wayland=a\tb\n", false, 0},
        {"a token twice", "raise x11=A x11=B\n", false, 0},
        {"the tokens the other way round", "raise wayland=B x11=A\n", false, 0},
        {"something else after raise", "raise quit\n", false, 0},
        {"two spaces", "raise  x11=A\n", false, 0},
        {"raise run on", "raisex11=A\n", false, 0},
        {"with a file",
         "raise open=/home/u/資料 一覧.pwl\n",
         false,
         1,
         {"", "", "/home/u/資料 一覧.pwl"}},
        {"with both and a file",
         "raise x11=A wayland=B open=/a.pwl\n",
         false,
         1,
         {"A", "B", "/a.pwl"}},
        {"a file at the longest",
         "raise open=" + longestFile + "\n",
         false,
         1,
         {"", "", longestFile}},
        {"a file, then a flood", "raise open=/a.pwl\n", true, 1, {"", "", "/a.pwl"}},
        {"a file too long", "raise open=" + longestFile + "x\n", false, 0},
        {"a file too long, never ended", "raise open=" + longestFile + longestFile, true, 0},
        {"a relative file", "raise open=a.pwl\n", false, 0},
        {"an empty file", "raise open=\n", false, 0},
        {"a file with a NUL", std::string("raise open=/a\0b.pwl\n", 20), false, 0},
        {"a token after the file", "raise open=/a.pwl x11=A\n", false, 1, {"", "", "/a.pwl x11=A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests = 0;
        launches.clear();
        const Fd client = Client(place->socketPath);
        ASSERT_TRUE(client);
        if (!c.sent.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would end the whole test program.
            ASSERT_EQ(::send(client.Get(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(c.sent.size()));
        }
        // Up to 64 MiB, more than any buffer holds: the server must close before the end.
        const std::string block(1 << 16, 'x');
        std::size_t flooded = 0;
        bool closed = false;
        // Client and server share this thread, so each pass sends at most one block of 64 KiB and
        // then lets the server run. A full buffer gives EAGAIN and the block is tried again;
        // another error means that the server has closed. Cases without a flood send nothing more
        // and wait for the close.
        ASSERT_TRUE(ProcessUntil([&] {
            if (c.flood && flooded < (64u << 20)) {
                const ssize_t n =
                    ::send(client.Get(), block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    flooded += static_cast<std::size_t>(n);
                else if (errno != EAGAIN)
                    closed = true;
            }
            return closed || ClosedByPeer(client);
        })) << "the server kept the peer";
        // 64 MiB is 1024 whole blocks. Reaching it would mean that the server kept reading instead
        // of dropping the peer.
        EXPECT_LT(flooded, 64u << 20) << "the server read the whole flood";
        EXPECT_EQ(requests, c.requests);
        if (c.requests == 1) {
            EXPECT_EQ(launches, std::vector<instance::Launch>{c.launch});
        }
        // The closed peer must also be forgotten, or dropped connections would use up the places
        // for later ones.
        EXPECT_EQ(server->HeldPeers(), 0u);
    }
    // After all the refused input the same server must still take a proper request.
    EXPECT_TRUE(RequestGetsThrough());
}

// A second start passes on what its launcher gave it; a token it cannot pass safely is
// left out, and the window still comes forward.
TEST_F(InstanceServerTest, ASecondStartHandsOverItsLaunch) {
    const std::string longest(instance::kMaxTokenBytes, 'x');
    const struct {
        const char* name;
        instance::Launch given, received;
    } cases[] = {
        {"from no launcher", {}, {}},
        {"from an X11 launcher", {"launcher-7_TIME1234", "", ""}, {"launcher-7_TIME1234", "", ""}},
        {"from a Wayland launcher", {"", "tok-en", ""}, {"", "tok-en", ""}},
        {"with both", {"id", "tok", ""}, {"id", "tok", ""}},
        {"at the longest", {longest, longest, ""}, {longest, longest, ""}},
        {"a token too long", {longest + "x", "tok", ""}, {"", "tok", ""}},
        {"a token with a space", {"id", "a b", ""}, {"id", "", ""}},
        {"a token with a line feed", {"a\nraise", "", ""}, {}},
        {"with a file", {"id", "", "/tmp/報告 2019.pwl"}, {"id", "", "/tmp/報告 2019.pwl"}},
        // The command line refuses such a file; were one given, it is left out.
        {"a file with a line feed", {"", "", "/a\nraise open=/b.pwl"}, {}},
        {"a file too long", {"", "", "/" + std::string(instance::kMaxFileBytes, 'f')}, {}},
    };
    // A part that cannot be sent is dropped by itself: with a token one byte too long, the other
    // token still arrives. When nothing usable is left, a bare request is sent and the launch
    // arrives empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launches.clear();
        ASSERT_EQ(instance::StartOrHandOver(place, c.given).outcome, Outcome::HandedOver);
        // Waits for an entry in the list and not for text in it, because a bare request also adds
        // a launch, an empty one.
        ASSERT_TRUE(ProcessUntil([&] { return !launches.empty(); }));
        EXPECT_EQ(launches, std::vector<instance::Launch>{c.received});
    }
}

TEST_F(InstanceServerTest, ManyHeldConnectionsNeitherStopItNorShutOutARequest) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Both ends of a connection lie in this process, so 1,100 connections can take 2,200
    // descriptors; 2,400 leaves room for the rest. The soft limit may be raised without privileges
    // up to the hard one.
    if (limit.rlim_cur < 2400 && limit.rlim_max >= 2400) {
        limit.rlim_cur = 2400;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    if (limit.rlim_cur < 2400)
        GTEST_SKIP() << "too few file handles for 1,100 connections";
    std::vector<Fd> held;
    while (held.size() < 1100) {
        // A failed attempt adds nothing to held, so the loop tries again once the server has had a
        // turn to empty its backlog.
        Fd client = Client(place->socketPath);
        if (client)
            held.push_back(std::move(client));
        else if (errno == EAGAIN) // the backlog is full until the server accepts
            QCoreApplication::processEvents();
        else
            FAIL() << "connection " << held.size() << ": " << std::strerror(errno);
        if (held.size() % 100 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    // The clients are all still open in held, so the bound has to come from the server and not
    // from peers that left.
    EXPECT_LE(server->HeldPeers(), instance::InstanceServer::kMaxPeers);
    EXPECT_TRUE(RequestGetsThrough()) << "held connections shut out a request";
    // The silent connections must not count as requests; the one counted is the hand-over just
    // made.
    EXPECT_EQ(requests, 1);
}

TEST_F(InstanceServerTest, AnotherUsersRequestDoesNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A socket that anybody can reach, handed to a second server: this is the peer check
    // alone, without the private folder in front of it.
    const std::string open = TempFolder("open");
    // Another user needs to pass through the folder, and on Linux also needs write permission on
    // the socket file to connect, so both modes are opened up. Otherwise the connection would fail
    // before the peer check is reached.
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    const std::string path = open + "/s";
    Fd listener = Listener(path);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    int otherRequests = 0;
    // Runs beside the fixture's server on the same event loop, with a counter of its own, so the
    // two cannot be confused.
    instance::InstanceServer exposed(std::move(listener),
                                     [&](const instance::Launch&) { ++otherRequests; });

    const int code = AsNobody([&] {
        const Fd client = Client(path);
        if (!client)
            return 101;
        // Leaves out the literal's closing NUL, which is not part of the request.
        const auto length = sizeof instance::kRequest - 1;
        return ::send(client.Get(), instance::kRequest, length, MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(length)
                   ? 0
                   : 102;
    });
    ASSERT_EQ(code, 0) << "100: no change of user; 101: no connection; 102: not sent";
    // What nobody sent is all in the backlog by now; let the server take it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Nothing can be waited for when nothing is to happen, so the loop above runs a fixed number
    // of turns before the count is read. The peer must be gone as well as ignored.
    EXPECT_EQ(otherRequests, 0);
    EXPECT_EQ(exposed.HeldPeers(), 0u);

    // The same server still answers its own user.
    const Fd own = Client(path);
    // The counterpart to the refusal: a server that turned everybody away would pass the checks
    // above, but not this one.
    ASSERT_TRUE(own);
    ::send(own.Get(), instance::kRequest, sizeof instance::kRequest - 1, MSG_NOSIGNAL);
    EXPECT_TRUE(ProcessUntil([&] { return otherRequests == 1; }));
    fs::remove_all(open);
}

} // namespace
