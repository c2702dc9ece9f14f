/*
 * Checks ReadConfig, WriteConfig and CreateDefaultConfig on real files in a temporary folder,
 * comparing files byte for byte and reads as ordered lists of events. The expected bytes come from
 * a model of the 30-line block: BlockLines gives a filled one, DefaultFile an unused one.
 * BlockEvents and EmptyBlockEvents say what such blocks read as, so they must change together with
 * the model. The fixture's read() turns the callbacks of ReadConfig into one such list. Tests that
 * expect written content call CreateDefaultConfig first, since WriteConfig fills only a file that
 * is there.
 */
#include "tests/support/TestFiles.h"

#include "store/Config.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;
namespace fs = std::filesystem;

const std::string NS = "\x96\xA2\x90\xDD\x92\xE8"; // 未設定
const std::string FM = "\x8B\xF3\x82\xAB";         // 空き

std::string Repeat(const std::string& line, int times, const std::string& eol = "\r\n") {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += line + eol;
    return out;
}

std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
    std::string out;
    for (const std::string& line : lines)
        out += line + eol;
    return out;
}

const std::string DefaultFile =
    Repeat(NS, 7) + Repeat(FM, 2) + Repeat(NS, 1) + Repeat(NS, 7) + Repeat(FM, 13);

// Two names, the second as default, three types.
std::vector<std::string> BlockLines(const std::string& tag) {
    // Tests change single lines by index: 0 to 6 are names, 7 and 8 spare, 9 the default, 10 to 16
    // types, 17 to 29 spare.
    std::vector<std::string> lines = {tag + "a.pwl", tag + "b.pwl", NS, NS, NS, NS, NS, FM, FM,
                                      tag + "b.pwl"};
    for (const char* type : {"memo", "report", "contract"})
        lines.push_back(tag + type);
    lines.insert(lines.end(), 4, NS);
    lines.insert(lines.end(), 13, FM);
    return lines;
}

// The default comes between names and types because its line does. Lines that hold only a mark add
// nothing here.
std::vector<std::string> BlockEvents(const std::string& tag) {
    return {"N:" + tag + "a.pwl", "N:" + tag + "b.pwl",  "D:" + tag + "b.pwl",
            "T:" + tag + "memo",  "T:" + tag + "report", "T:" + tag + "contract"};
}

// An empty line is a value, unlike a mark, so all 15 name, default and type lines give an event;
// the spare lines give none.
std::vector<std::string> EmptyBlockEvents() {
    std::vector<std::string> events(7, "N:");
    events.push_back("D:");
    events.insert(events.end(), 7, "T:");
    return events;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ConfigFile : public TempDirTest {
protected:
    std::string configPath() const { return Path("Config.pwk"); }

    // What ReadConfig delivers, in order: "N:" names, "D:" defaults, "T:" types.
    std::vector<std::string> read() const {
        // All three receivers append to the same vector, which keeps the order between the kinds
        // as well as within each.
        std::vector<std::string> events;
        const auto to = [&events](const char* kind) {
            return [&events, kind](const std::string& value) { events.push_back(kind + value); };
        };
        // The receivers go in as names, types, default, which is not the order of the lines in the
        // file.
        ReadConfig(configPath(), {to("N:"), to("T:"), to("D:")});
        return events;
    }
};

TEST_F(ConfigFile, DefaultFileIs210BytesThatReadAsNothing) {
    CreateDefaultConfig(configPath());
    EXPECT_EQ(DefaultFile.size(), 210u);
    EXPECT_EQ(ReadBytes(configPath()), DefaultFile);
    // A marked default is still delivered, as an empty text, while marked names and types are left
    // out.
    EXPECT_EQ(read(), std::vector<std::string>{"D:"});

    // Two blocks are 414 bytes, so the old tail would show if the file were overwritten without
    // being cut to 210.
    WriteBytes(configPath(), Join(BlockLines("")) + Join(BlockLines("")));
    CreateDefaultConfig(configPath());
    EXPECT_EQ(ReadBytes(configPath()), DefaultFile);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Config.pwk"});
}

TEST_F(ConfigFile, ReadDeliversEachLineInFileOrder) {
    std::vector<std::string> lineThreeEmpty = BlockLines("");
    lineThreeEmpty[2] = "";
    std::vector<std::string> marksWithSpaces = BlockLines("");
    marksWithSpaces[2] = " " + NS;
    marksWithSpaces[9] = NS;
    marksWithSpaces[13] = NS + " ";
    const std::string block = Join(BlockLines(""));

    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"one block", block, BlockEvents("")},
        {"LF line ends", Join(BlockLines(""), "\n"), BlockEvents("")},
        {"CR inside a line", "a\r.pwl\r\r\n" + block.substr(7), BlockEvents("")},
        {"empty file", "", {}},
        {"an extra empty line", block + "\r\n", BlockEvents("") + EmptyBlockEvents()},
        {"two blocks", block + Join(BlockLines("2")), BlockEvents("") + BlockEvents("2")},
        {"line 3 empty",
         Join(lineThreeEmpty),
         {"N:a.pwl", "N:b.pwl", "N:", "D:b.pwl", "T:memo", "T:report", "T:contract"}},
        {"marks with spaces are values",
         Join(marksWithSpaces),
         {"N:a.pwl", "N:b.pwl", "N: " + NS, "D:", "T:memo", "T:report", "T:contract",
          "T:" + NS + " "}},
        {"Ctrl+Z ends the file", block + "\x1A" + Join(BlockLines("2")), BlockEvents("")},
        {"Ctrl+Z inside line 2", "a.pwl\r\nb.p\x1Awl\r\n" + block,
         std::vector<std::string>{"N:a.pwl", "N:b.p", "N:", "N:", "N:", "N:", "N:", "D:"} +
             std::vector<std::string>(7, "T:")},
        {"two lines without the last CR LF", "a.pwl\r\nb.pwl",
         std::vector<std::string>{"N:a.pwl", "N:b.pwl", "N:", "N:", "N:", "N:", "N:", "D:"} +
             std::vector<std::string>(7, "T:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(configPath(), c.bytes);
        EXPECT_EQ(read(), c.events);
    }
}

// Only the first ConfigReadLimit bytes count, and what lies behind them is never read:
// a huge file starts as fast as a small one, and is read as if it ended there.
TEST_F(ConfigFile, ReadStopsAtOneBlockOfTheLongestTexts) {
    const std::string block = Join(BlockLines(""));
    const off_t huge = off_t{1} << 30;
    struct Case {
        const char* what;
        std::function<void(int)> fill;
        std::vector<std::string> events;
    };
    // The hole that ftruncate leaves reads as zero bytes without a line end, so everything from
    // the block to the limit is one long name, and the other lines of that second block are empty.
    const std::string rest(ConfigReadLimit - block.size(), '\0');
    const Case cases[] = {
        {"1 GiB sparse behind a block",
         [&](int fd) {
             ASSERT_EQ(::write(fd, block.data(), block.size()), ssize_t(block.size()));
             ASSERT_EQ(::ftruncate(fd, huge), 0);
         },
         BlockEvents("") +
             std::vector<std::string>{"N:" + rest, "N:", "N:", "N:", "N:", "N:", "N:", "D:"} +
             std::vector<std::string>(7, "T:")},
        {"32 MiB of empty lines",
         [](int fd) {
             const std::string lines(1 << 20, '\n');
             for (int i = 0; i < 32; ++i)
                 ASSERT_EQ(::write(fd, lines.data(), lines.size()), ssize_t(lines.size()));
         },
         [] {
             // Each byte is a line here, so the limit in bytes is also the number of lines read.
             // It has to be a multiple of ConfigBlockLines, as a remainder would begin one more
             // block.
             std::vector<std::string> events;
             for (std::size_t b = 0; b < ConfigReadLimit / ConfigBlockLines; ++b)
                 events = events + EmptyBlockEvents();
             return events;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(configPath());
        const int fd = ::open(configPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // A failed ASSERT inside fill leaves only fill, so the descriptor is still closed and the
        // comparison still runs.
        c.fill(fd);
        ::close(fd);
        EXPECT_EQ(read(), c.events);
    }
}

TEST_F(ConfigFile, ReadWithoutReceiversIsHarmless) {
    // The block holds names, types and a default, so reading it comes upon each kind of receiver
    // that is not there.
    WriteBytes(configPath(), Join(BlockLines("")));
    EXPECT_NO_THROW(ReadConfig(configPath(), {}));
}

TEST_F(ConfigFile, WriteLaysOutOneBlock) {
    CreateDefaultConfig(configPath());
    WriteConfig(configPath(), {"a.pwl", "b.pwl"}, "b.pwl", {"memo", "report", "contract"});
    EXPECT_EQ(ReadBytes(configPath()), Join(BlockLines("")));
    EXPECT_EQ(read(), BlockEvents(""));
}

TEST_F(ConfigFile, WriteMarksEmptyEntriesAndTheMarkIsNotReadBack) {
    CreateDefaultConfig(configPath());
    // An empty name keeps its place as a mark instead of moving the next one up. A type whose text
    // equals the mark is written like any other, but cannot be told from an unused line when read.
    WriteConfig(configPath(), {"", "a.pwl"}, "", {NS, "memo"});
    EXPECT_EQ(ReadBytes(configPath()), Repeat(NS, 1) + "a.pwl\r\n" + Repeat(NS, 5) + Repeat(FM, 2) +
                                           Repeat(NS, 1) + Repeat(NS, 1) + "memo\r\n" +
                                           Repeat(NS, 5) + Repeat(FM, 13));
    EXPECT_EQ(read(), (std::vector<std::string>{"N:a.pwl", "D:", "T:memo"}));
}

TEST_F(ConfigFile, WriteKeepsOnlyTheFirstSevenNamesAndTypes) {
    std::vector<std::string> names, types;
    for (int i = 1; i <= 9; ++i)
        names.push_back("n" + std::to_string(i) + ".pwl");
    for (int i = 1; i <= 8; ++i)
        types.push_back("t" + std::to_string(i));
    CreateDefaultConfig(configPath());
    // n8, n9 and t8 are dropped, yet n9.pwl is still written as the default: it need not be among
    // the names that were kept.
    WriteConfig(configPath(), names, "n9.pwl", types);
    EXPECT_EQ(ReadBytes(configPath()), Join({names.begin(), names.begin() + 7}) + Repeat(FM, 2) +
                                           "n9.pwl\r\n" + Join({types.begin(), types.begin() + 7}) +
                                           Repeat(FM, 13));
}

TEST_F(ConfigFile, WriteMakesNoFile) {
    // A missing file makes the write do nothing, without an error, whereas reading one throws.
    WriteConfig(configPath(), {"a.pwl"}, "a.pwl", {"memo"});
    EXPECT_TRUE(Entries(dir).empty());

    CreateDefaultConfig(configPath());
    fs::remove(configPath());
    WriteConfig(configPath(), {"a.pwl"}, "a.pwl", {"memo"});
    EXPECT_TRUE(Entries(dir).empty());
}

TEST_F(ConfigFile, WriteKeepsThePermissions) {
    CreateDefaultConfig(configPath());
    ASSERT_EQ(::chmod(configPath().c_str(), 0600), 0);
    WriteConfig(configPath(), {"a.pwl"}, "", {});
    EXPECT_EQ(Mode(configPath()), 0600u);
    // Nothing else may be left in the folder, such as a temporary file used for the write.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Config.pwk"});
}

TEST_F(ConfigFile, AFolderOrAMissingFileIsAnIoError) {
    ExpectFileError([&] { read(); }, std::errc::no_such_file_or_directory, IoText(configPath()));

    fs::create_directory(configPath());
    ExpectFileError([&] { read(); }, std::errc::is_a_directory, IoText(configPath()));
    ExpectFileError([&] { WriteConfig(configPath(), {"a.pwl"}, "", {}); },
                    std::errc::is_a_directory, IoText(configPath()));
    ExpectFileError([&] { CreateDefaultConfig(configPath()); }, std::errc::is_a_directory,
                    IoText(configPath()));
    // The failed calls must neither replace the folder nor put anything into it.
    EXPECT_TRUE(fs::is_empty(configPath()));
}

TEST_F(ConfigFile, WriteRefusesAReadOnlyFile) {
    CreateDefaultConfig(configPath());
    // Root is not held to mode bits, so opening for writing is refused only for an ordinary user.
    ASSERT_EQ(::chmod(configPath().c_str(), 0444), 0);
    ExpectFileError([&] { WriteConfig(configPath(), {"a.pwl"}, "", {}); },
                    std::errc::permission_denied, IoText(configPath()));
    EXPECT_EQ(ReadBytes(configPath()), DefaultFile);
}

TEST_F(ConfigFile, OthersMayReadButNotWrite) {
    const std::string block = Join(BlockLines(""));
    WriteBytes(configPath(), block);
    {
        // A flock lock belongs to the open file, not to the process, so one held here stands
        // against the store's own open just as another program's would. The block scope releases
        // it before the exclusive lock below is taken.
        HeldLock reader(configPath(), LOCK_SH);
        EXPECT_EQ(read(), BlockEvents(""));
        ExpectFileError([&] { WriteConfig(configPath(), {"x.pwl"}, "", {}); },
                        std::errc::operation_would_block, IoText(configPath()));
        ExpectFileError([&] { CreateDefaultConfig(configPath()); },
                        std::errc::operation_would_block, IoText(configPath()));
    }
    {
        HeldLock writer(configPath(), LOCK_EX);
        ExpectFileError([&] { read(); }, std::errc::operation_would_block, IoText(configPath()));
    }
    // The refused calls may not have emptied the file first: cutting it has to wait until the lock
    // is held.
    EXPECT_EQ(ReadBytes(configPath()), block);
}

} // namespace
