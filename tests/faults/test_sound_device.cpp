// The shutter sound against the sound server: none there, a file it cannot play, and
// a sound opened while the last one still plays.
#include "platform/Platform.h"
#include "tests/support/HangGuard.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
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

TEST_F(SoundDeviceTest, NoSoundServerIsTheDeviceError) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/papyrell/native", 1);
    const auto platform = platform::CreateQtPlatform();
    const QString path = File("Shutter.wav", {});
    const std::string first = OpenError(*platform, path);
    EXPECT_EQ(first.rfind("サウンドデバイスを開けません: 音声出力デバイスがありません (", 0), 0)
        << first;
    // Each open asks again, and playing what never opened does nothing.
    EXPECT_EQ(OpenError(*platform, path), first);
    platform->PlaySound();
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

TEST_F(SoundServerTest, AFinishedSoundLetsTheDeviceRest) {
    const auto platform = platform::CreateQtPlatform();
    ASSERT_EQ(OpenError(*platform, File("short.wav", {.seconds = 0.1})), "");
    platform->PlaySound();
    // Played out and corked, not an endless stream of silence.
    EXPECT_EQ(StreamsOnceSettled({"corked"}), std::vector<std::string>{"corked"});
}

} // namespace
