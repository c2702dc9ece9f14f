// The shutter sound against the sound server: none there, a file it cannot play, and
// a sound opened while the last one still plays.
#include "platform/Platform.h"
#include "platform/Sound.h"
#include "tests/support/HangGuard.h"

#include <QString>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testsupport::HangGuard;

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

struct WaveShape {
    int tag = 1;
    int channels = 1;
    int bits = 16;
    std::uint32_t rate = 44100;
    double seconds = 0.1;
};

// Silence: the null sink's monitor is recorded by the real-window test meanwhile.
std::string Wave(const WaveShape& w) {
    const std::uint32_t align = w.channels * w.bits / 8;
    const auto frames = static_cast<std::uint32_t>(w.rate * w.seconds);
    const std::string samples(frames * align, w.bits == 8 ? '\x80' : '\0');
    std::string out = "RIFF";
    PutLe(out, 36 + samples.size(), 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, w.tag, 2);
    PutLe(out, w.channels, 2);
    PutLe(out, w.rate, 4);
    PutLe(out, w.rate * align, 4);
    PutLe(out, align, 2);
    PutLe(out, w.bits, 2);
    out += "data";
    PutLe(out, samples.size(), 4);
    return out + samples;
}

class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/papyrell-sound-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    QString File(const std::string& name, const WaveShape& shape) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << Wave(shape);
        return QString::fromStdString(path);
    }
    // The error that OpenSound raised, or "" when it opened.
    static std::string OpenError(platform::Platform& platform, const QString& path) {
        HangGuard guard;
        try {
            platform.OpenSound(path);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }
    std::string dir;
};

TEST_F(SoundDeviceTest, AFileThatIsNotPcmIsRefusedBeforeAnyDevice) {
    const struct {
        const char* name;
        WaveShape shape;
    } cases[] = {
        {"IEEE float", {.tag = 3, .bits = 32}},
        {"mu-law", {.tag = 7, .bits = 8}},
        {"24-bit PCM", {.bits = 24}},
        {"three channels", {.channels = 3}},
    };
    // Told apart from the device error: with no server the file is refused all the same.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/papyrell/native", 1);
    const auto platform = platform::CreateQtPlatform();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File("Shutter.wav", c.shape);
        EXPECT_EQ(OpenError(*platform, path),
                  "サウンドファイル " + path.toStdString() + " は再生できない形式です.");
    }
    ::unsetenv("PULSE_SERVER");
}

TEST_F(SoundDeviceTest, AtTheStartNoSoundServerIsReportedOnceTheFirstFrameIsShown) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/papyrell/native", 1);
    const auto platform = platform::CreateQtPlatform(true);
    const QString path = File("Shutter.wav", {});
    // Read and checked at once, the file errors as ever; the device waits for the frame.
    EXPECT_EQ(OpenError(*platform, path), "");
    platform->PlaySound();
    HangGuard guard;
    std::string reason;
    try {
        platform->FirstFrameShown();
    } catch (const platform::SoundUnavailable& e) {
        reason = e.what();
    }
    EXPECT_EQ(reason.rfind("音声出力デバイスがありません (", 0), 0) << reason;
    // From then on each open reports it itself.
    EXPECT_EQ(OpenError(*platform, path).rfind("音声出力デバイスがありません (", 0), 0);
    ::unsetenv("PULSE_SERVER");
}

TEST_F(SoundDeviceTest, NoSoundServerIsTheDeviceError) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/papyrell/native", 1);
    const auto platform = platform::CreateQtPlatform();
    const QString path = File("Shutter.wav", {});
    const std::string first = OpenError(*platform, path);
    EXPECT_EQ(first.rfind("音声出力デバイスがありません (", 0), 0) << first;
    // Each open asks again, and playing what never opened does nothing.
    EXPECT_EQ(OpenError(*platform, path), first);
    platform->PlaySound();
    ::unsetenv("PULSE_SERVER");
}

// A sound server that takes every connection and never says a word.
class SilentServer {
public:
    explicit SilentServer(const std::string& path)
        : listening_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        listens_ =
            ::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listening_, 8) == 0;
        taker_ = std::thread([this] {
            for (int taken; (taken = ::accept(listening_, nullptr, nullptr)) >= 0;)
                taken_.push_back(taken);
        });
    }
    ~SilentServer() {
        ::shutdown(listening_, SHUT_RDWR); // ends the accept
        taker_.join();
        for (const int taken : taken_)
            ::close(taken);
        ::close(listening_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool Listens() const { return listens_; }

private:
    int listening_;
    bool listens_ = false;
    std::vector<int> taken_;
    std::thread taker_;
};

// A server that answers nothing holds the first showing for its whole wait; while it
// stays away, every later one waits only the short while.
TEST_F(SoundDeviceTest, ASilentServerHoldsNoShowingAfterTheFirst) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const SilentServer server(dir + "/native");
    ASSERT_TRUE(server.Listens());
    ::setenv("PULSE_SERVER", ("unix:" + dir + "/native").c_str(), 1);
    HangGuard guard;
    platform::sound::Player player;
    const auto waited = [&](milliseconds bound) {
        const auto start = std::chrono::steady_clock::now();
        try {
            player.Open({}, std::vector<std::uint8_t>(4410), bound);
            ADD_FAILURE() << "opened on a server that says nothing";
        } catch (const platform::sound::DeviceError& e) {
            EXPECT_STREQ(e.what(), "サウンドサーバーが応答しません");
        }
        return std::chrono::steady_clock::now() - start;
    };
    waited(milliseconds(200));
    // A wait far longer than the short one, so that a busy machine cannot pass for it.
    EXPECT_LT(waited(seconds(15)), seconds(5));
    ::unsetenv("PULSE_SERVER");
}

// Our sink inputs on the server, "corked" or "playing" each, from pactl.
std::vector<std::string> OurStreams() {
    std::vector<std::string> streams;
    FILE* pactl = ::popen("pactl list sink-inputs 2>/dev/null", "r");
    if (!pactl)
        return streams;
    const std::string ours = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
    std::string corked;
    char line[1024];
    while (std::fgets(line, sizeof line, pactl)) {
        const std::string text = line;
        if (text.rfind("Sink Input #", 0) == 0)
            corked.clear();
        else if (text.find("Corked: ") != std::string::npos)
            corked = text.find("yes") != std::string::npos ? "corked" : "playing";
        else if (text.find(ours) != std::string::npos)
            streams.push_back(corked);
    }
    ::pclose(pactl);
    return streams;
}

// The server's view after our last request: it may lag behind by a moment.
std::vector<std::string> StreamsOnceSettled(const std::vector<std::string>& expected) {
    std::vector<std::string> streams;
    for (int i = 0; i < 100; ++i) {
        streams = OurStreams();
        if (streams == expected)
            break;
        ::usleep(20000);
    }
    return streams;
}

class SoundServerTest : public SoundDeviceTest {
protected:
    void SetUp() override {
        if (std::getenv("PAPYRELL_SESSION") == nullptr)
            GTEST_SKIP() << "no sound server outside a session (tools/session.sh starts one)";
        SoundDeviceTest::SetUp();
    }
};

// The sound code's calls, through a stand-in for the client library that notes every
// context and stream call made beside the running loop without holding its lock.
TEST_F(SoundServerTest, EveryCallBesideTheLoopHoldsItsLock) {
    if (::dlopen("libpulse.so.0", RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << "the client library is loaded already: run this case on its own";
    void* standIn = ::dlopen(PAPYRELL_PULSE_STAND_IN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(standIn, nullptr) << ::dlerror();
    const auto checked =
        reinterpret_cast<int (*)()>(::dlsym(standIn, "papyrell_pulse_checked_calls"));
    const auto unlocked = reinterpret_cast<void (*)(char*, std::size_t)>(
        ::dlsym(standIn, "papyrell_pulse_unlocked_calls"));
    ASSERT_TRUE(checked && unlocked);
    {
        const auto platform = platform::CreateQtPlatform();
        ASSERT_EQ(OpenError(*platform, File("short.wav", {.seconds = 0.1})), "");
        platform->PlaySound();
        // Time for the loop's thread to feed it, play it out and let it rest.
        ::usleep(300000);
        ASSERT_EQ(OpenError(*platform, File("long.wav", {.seconds = 5})), "");
        platform->PlaySound();
        // Closed while it plays.
    }
    EXPECT_GT(checked(), 0) << "the sound code did not load the stand-in";
    char calls[1024];
    unlocked(calls, sizeof calls);
    EXPECT_STREQ(calls, "") << "called without the loop's lock";
}

TEST_F(SoundServerTest, OpeningWhilePlayingStopsTheFirstSound) {
    {
        const auto platform = platform::CreateQtPlatform();
        const QString first = File("first.wav", {.channels = 2, .bits = 8, .seconds = 5});
        const QString second = File("second.wav", {.rate = 22050, .seconds = 5});
        ASSERT_EQ(OpenError(*platform, first), "");
        EXPECT_EQ(StreamsOnceSettled({"corked"}), std::vector<std::string>{"corked"})
            << "opened, waiting to be played";
        platform->PlaySound();
        EXPECT_EQ(StreamsOnceSettled({"playing"}), std::vector<std::string>{"playing"});
        ASSERT_EQ(OpenError(*platform, second), "");
        platform->PlaySound();
        EXPECT_EQ(StreamsOnceSettled({"playing"}), std::vector<std::string>{"playing"})
            << "the first sound still plays beside the second";
        // Closed while the second plays.
    }
    EXPECT_EQ(StreamsOnceSettled({}), std::vector<std::string>{});
}

TEST_F(SoundServerTest, TheStartsSoundReachesTheServerOnceTheFirstFrameIsShown) {
    const auto platform = platform::CreateQtPlatform(true);
    ASSERT_EQ(OpenError(*platform, File("start.wav", {.seconds = 5})), "");
    platform->PlaySound();
    ::usleep(300000);
    EXPECT_EQ(OurStreams(), std::vector<std::string>{}) << "a stream before the first frame";
    platform->FirstFrameShown();
    EXPECT_EQ(StreamsOnceSettled({"playing"}), std::vector<std::string>{"playing"});
}

TEST_F(SoundServerTest, AFinishedSoundLeavesNoStreamBehind) {
    const auto platform = platform::CreateQtPlatform();
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        ASSERT_EQ(OpenError(*platform, File("short.wav", {.seconds = 0.1})), "");
        platform->PlaySound();
        // Neither an endless stream of silence nor a paused one in the desktop's mixer.
        EXPECT_EQ(StreamsOnceSettled({}), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------- a server of our own

// A PulseAudio server of the test's own at a fixed socket, which it can start without a
// sink (it then refuses every stream), kill in the middle of a run and start again.
class OwnServer {
public:
    explicit OwnServer(const std::string& dir)
        : dir_(dir), socket_(dir + "/native"), address_("unix:" + socket_) {
        fs::create_directories(dir + "/home");
        fs::create_directories(dir + "/run");
        ::chmod((dir + "/run").c_str(), 0700);
    }
    ~OwnServer() { Stop(); }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    const std::string& Address() const { return address_; }

    // False when the server did not come up.
    bool Start(bool withSink) {
        Stop();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("HOME", (dir_ + "/home").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            const std::string unix =
                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
            const std::string restore =
                "--load=module-stream-restore restore_device=false restore_muted=false";
            std::vector<const char*> args{
                "pulseaudio",        "--daemonize=no",      "--exit-idle-time=-1", "-n",
                "--use-pid-file=no", "--log-target=stderr", "--log-level=0",       unix.c_str(),
                restore.c_str()};
            if (withSink)
                args.push_back("--load=module-null-sink sink_name=own_null");
            args.push_back(nullptr);
            ::execvp("pulseaudio", const_cast<char* const*>(args.data()));
            ::_exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (Pactl("info").find("Server Name") != std::string::npos)
                return true;
            ::usleep(25000);
        }
        return false;
    }

    // As a crash would: the connections drop with no goodbye.
    void Stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string Pactl(const std::string& arguments) const {
        std::string out;
        FILE* pactl =
            ::popen(("pactl -s " + address_ + " " + arguments + " 2>/dev/null").c_str(), "r");
        if (!pactl)
            return out;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pactl)) > 0)
            out.append(buffer, n);
        ::pclose(pactl);
        return out;
    }

private:
    std::string dir_, socket_, address_;
    pid_t pid_ = -1;
};

class OwnServerTest : public SoundDeviceTest {
protected:
    void SetUp() override {
        if (std::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0)
            GTEST_SKIP() << "pulseaudio and pactl are not installed";
        SoundDeviceTest::SetUp();
        server = std::make_unique<OwnServer>(dir + "/server");
        ::setenv("PULSE_SERVER", server->Address().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PULSE_SERVER");
        server.reset();
        SoundDeviceTest::TearDown();
    }
    // One showing: the open's error ("" when it played).
    std::string Show(platform::Platform& platform, const QString& path) {
        const std::string error = OpenError(platform, path);
        if (error.empty())
            platform.PlaySound();
        return error;
    }
    // The sink inputs of our server, one "key = value" text each.
    std::vector<std::string> Streams() const {
        std::vector<std::string> streams;
        const std::string listing = server->Pactl("list sink-inputs");
        std::size_t at = 0;
        while ((at = listing.find("Sink Input #", at)) != std::string::npos) {
            const std::size_t next = listing.find("Sink Input #", at + 1);
            streams.push_back(listing.substr(at, next - at));
            at = next;
        }
        return streams;
    }
    std::unique_ptr<OwnServer> server;
};

// What the desktop's mixer and its event-sound volume know the shutter by.
TEST_F(OwnServerTest, TheShutterIsAnEventSoundOfPapyrell) {
    ASSERT_TRUE(server->Start(true));
    const auto platform = platform::CreateQtPlatform();
    const QString path = File("Shutter.wav", {.seconds = 5});
    ASSERT_EQ(Show(*platform, path), "");
    std::vector<std::string> streams;
    for (int i = 0; i < 100 && streams.size() != 1; ++i, ::usleep(20000))
        streams = Streams();
    ASSERT_EQ(streams.size(), 1u);
    for (const char* property :
         {"media.role = \"event\"", "application.name = \"Papyrell\"",
          "application.id = \"org.papyrell.papyrell\"",
          "application.icon_name = \"org.papyrell.papyrell\"", "media.name = \"Shutter\""})
        EXPECT_NE(streams[0].find(property), std::string::npos) << property << "\n" << streams[0];

    // The volume the desktop gives event sounds: set on this one, the server keeps it
    // for the role, and the next shutter starts with it.
    const std::string id = streams[0].substr(12, streams[0].find('\n') - 12); // "Sink Input #<id>"
    ASSERT_EQ(server->Pactl("set-sink-input-volume " + id + " 37%"), "");
    ::usleep(200000);
    ASSERT_EQ(Show(*platform, path), "");
    std::string volume;
    for (int i = 0; i < 100; ++i, ::usleep(20000)) {
        streams = Streams();
        if (streams.size() == 1 && streams[0].find("Sink Input #" + id + "\n") == std::string::npos)
            break;
    }
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].find("Sink Input #" + id + "\n"), std::string::npos) << "a new stream";
    EXPECT_NE(streams[0].find(" 37% "), std::string::npos) << streams[0];
}

// The server refuses the stream, is not there, or goes away in the middle of the run:
// each showing says so, and the one after the server is back plays.
TEST_F(OwnServerTest, AServerThatIsGoneOrRefusesIsUnavailableUntilItIsBack) {
    const QString path = File("Shutter.wav", {.seconds = 0.2});
    const auto unavailable = [](const std::string& error) {
        return error.rfind("音声出力デバイスがありません", 0) == 0 ||
               error.rfind("サウンドサーバー", 0) == 0;
    };
    const auto platform = platform::CreateQtPlatform();

    // No server at the address yet.
    std::string error = Show(*platform, path);
    EXPECT_TRUE(unavailable(error)) << error;
    try {
        platform->OpenSound(path);
        ADD_FAILURE() << "opened without a server";
    } catch (const platform::SoundUnavailable&) {
    } catch (...) {
        ADD_FAILURE() << "not SoundUnavailable";
    }

    // A server without any sink refuses the stream.
    ASSERT_TRUE(server->Start(false));
    error = Show(*platform, path);
    EXPECT_TRUE(unavailable(error)) << error;

    // With a sink it plays, without restarting anything here.
    ASSERT_TRUE(server->Start(true));
    EXPECT_EQ(Show(*platform, path), "");

    // Killed in the middle of the run, then back.
    server->Stop();
    for (int showing = 0; showing < 3; ++showing) {
        error = Show(*platform, path);
        EXPECT_TRUE(unavailable(error)) << showing << ": " << error;
    }
    ASSERT_TRUE(server->Start(true));
    EXPECT_EQ(Show(*platform, path), "");
}

} // namespace
