// The shutter sound and the help document as something other than a small regular
// file: nothing may wait on it or read it without end, and each gets its own report.
#include "platform/HelpWindow.h"
#include "platform/Platform.h"
#include "platform/SmallFile.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QTextBrowser>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::HangGuard;

class SmallFileTest : public storetest::TempDirTest {};

void Sized(const std::string& path, off_t size) {
    std::ofstream(path) << "RIFF";
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason; // nullptr: the file is read
};

const Case kCases[] = {
    {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
     "通常のファイルではありません"},
    {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
     "通常のファイルではありません"},
    {"a folder", [](const std::string& p) { fs::create_directory(p); },
     "通常のファイルではありません"},
    {"a link to nothing", [](const std::string& p) { fs::create_symlink("missing.wav", p); },
     "ファイルまたはフォルダが見つかりません"},
    {"a file over 4 MiB", [](const std::string& p) { Sized(p, 4 * 1024 * 1024 + 1); },
     "ファイルが大きすぎます (上限 4 MiB)"},
    {"a file of 4 MiB", [](const std::string& p) { Sized(p, 4 * 1024 * 1024); }, nullptr},
};

TEST_F(SmallFileTest, TheSoundIsOnlyASmallRegularFile) {
    const auto platform = platform::CreateQtPlatform();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/Shutter.wav";
        std::error_code ignored;
        fs::remove_all(path, ignored);
        c.make(path);
        std::string error;
        {
            HangGuard guard;
            try {
                platform->OpenSound(QString::fromStdString(path));
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
        }
        const std::string cannotOpen = "サウンドファイル " + path + " を開けません: ";
        if (c.reason) {
            EXPECT_EQ(error, cannotOpen + c.reason);
        } else {
            // Read whole, then refused as a sound: no WAVE data in it.
            EXPECT_EQ(error, "サウンドファイル " + path + " は再生できない形式です.");
        }
    }
}

// A /proc file says it is empty and still has text: the bound holds for what is read.
TEST(SmallFileRead, AFileWhoseSizeSaysNothingIsBoundByWhatIsRead) {
    const QString path = QStringLiteral("/proc/self/status");
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    QString reason;
    const std::optional<QByteArray> whole = platform::ReadSmallFile(path, reason);
    ASSERT_TRUE(whole) << reason.toStdString();
    ASSERT_GT(whole->size(), 64);

    EXPECT_FALSE(platform::ReadSmallFile(path, reason, 64)) << "read past the bound";
    EXPECT_TRUE(reason.startsWith(QStringLiteral("ファイルが大きすぎます")))
        << reason.toStdString();
}

TEST_F(SmallFileTest, TheHelpIsOnlyASmallRegularFile) {
    QWidget owner;
    platform::HelpWindow help(&owner);
    auto* browser = help.findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
    auto* contents = help.findChild<QTreeWidget*>(QStringLiteral("helpContents"));
    ASSERT_TRUE(browser && contents);
    const std::string good = dir + "/good.HLP";
    std::ofstream(good) << "<h1 id=\"a\">概要</h1>";
    for (const Case& c : kCases) {
        // Laying out megabytes of text takes long; the sound shows where the limit lies.
        if (!c.reason)
            continue;
        SCOPED_TRACE(c.name);
        help.ShowFile(QString::fromStdString(good));
        ASSERT_EQ(contents->topLevelItemCount(), 1);
        const std::string path = dir + "/PAGEWARDEN.HLP";
        std::error_code ignored;
        fs::remove_all(path, ignored);
        c.make(path);
        {
            HangGuard guard;
            help.ShowFile(QString::fromStdString(path));
        }
        QApplication::processEvents();
        EXPECT_TRUE(help.isVisible());
        const std::string shown = browser->toPlainText().toStdString();
        EXPECT_EQ(shown, "ヘルプファイル " + path + " を開けません: " + c.reason);
        EXPECT_EQ(contents->topLevelItemCount(), 0) << "what was shown before stayed";
    }
}

} // namespace
