/*
 * Exercises the loading, saving, creating and finding of list files in a temporary folder,
 * comparing the bytes on disk and in memory after each call. A load fills a TDocList and returns a
 * ListStamp. A save or a create that is given a stamp throws ListChanged when the file no longer
 * matches it, and returns a new stamp for the next save; without a stamp it goes ahead over what
 * is there. Names are code page 932 in the program and UTF-8 on disk, and ListFilePath makes the
 * change and refuses what cannot be a list's name. Most failure tests also look at the file or
 * folder afterwards, since a call that fails has to leave both as they were.
 */
#include "tests/support/RecordLayout.h"
#include "tests/support/TestFiles.h"

#include "store/Cp932.h"
#include "store/DocList.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;
using testsupport::kListSize;
using testsupport::kRecordSize;
namespace fs = std::filesystem;

const std::string Name = "list.pwl";

// An image whose every byte differs from its neighbours and from a fresh list.
TDocList Image() {
    // The reversal sets the image apart from the plain Pattern bytes that the tests put into the
    // file first, so a save that wrote nothing cannot pass for one that worked.
    TDocList list;
    const std::string bytes = Pattern(ListFileSize);
    std::memcpy(static_cast<void*>(list.data()), bytes.data(), ListFileSize);
    std::reverse(reinterpret_cast<char*>(list.data()),
                 reinterpret_cast<char*>(list.data()) + ListFileSize);
    return list;
}

// A path that cannot be examined counts as no device. That includes the empty one FullDevice
// returns when it fails, and so leads to a skipped test instead of a failed one.
bool IsCharDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A device that is always full. Root makes one of its own in the test folder, so that a
// faulty replace can never take the place of the system's /dev/full.
std::string FullDevice(const std::string& folder) {
    if (::geteuid() != 0)
        return "/dev/full";
    const std::string node = folder + "/full";
    // Device 1,7 is the one behind /dev/full on Linux: opening it works, and each write fails with
    // ENOSPC. Making a node can be refused even to root, for example in a container.
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
        return "";
    return node;
}

class ListFile : public TempDirTest {
protected:
    std::string listPath() const { return Path(Name); }
};

// The list starts out as 0xAB bytes, so whatever the file does not reach must still be 0xAB
// afterwards. An empty file gives n = 0 and leaves the whole list alone; 9000 bytes give n =
// ListFileSize, and the rest of the file is ignored. Comparing with Pattern(n) needs a pattern
// whose start does not depend on its length.
TEST_F(ListFile, LoadReadsTheStartOfFilesOfAnyLength) {
    for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
        for (std::size_t size : {std::size_t{0}, kRecordSize, kListSize, std::size_t{9000}}) {
            SCOPED_TRACE(testing::Message() << size << " bytes");
            WriteBytes(listPath(), Pattern(size));
            TDocList list = Filled(0xAB);
            LoadDocList(list, dir, Name, access);
            const std::size_t n = std::min(size, ListFileSize);
            EXPECT_EQ(Bytes(list), Pattern(n) + std::string(ListFileSize - n, '\xAB'));
        }
    }
}

TEST_F(ListFile, ClearedListLoadsOneRecordFromAShortFile) {
    TDocList file = Filled(0);
    FillDocSlot(file, 0, 1, "a.doc", "/d", "t", "m");
    WriteBytes(listPath(), Bytes(file).substr(0, DocRecordSize));

    TDocList list = Filled(0);
    for (int i = 0; i < 5; ++i)
        FillDocSlot(list, i, i + 1, "old.doc", "/old", "", "");
    // A load leaves the bytes beyond a short file's end untouched. Without this clearing, slots 1
    // to 4 would still hold old.doc after the one record was read into slot 0.
    ClearDocSlots(list, CountDocs(list));
    LoadDocList(list, dir, Name, Access::ReadWrite);
    EXPECT_EQ(CountDocs(list), 1);
    EXPECT_EQ(list[0].DocFilename.value(), "a.doc");
}

TEST_F(ListFile, ReadOnlyFileLoadsOnlyForReading) {
    WriteBytes(listPath(), Bytes(Image()));
    ASSERT_EQ(::chmod(listPath().c_str(), 0444), 0);
    TDocList list = Filled(0);
    LoadDocList(list, dir, Name, Access::ReadOnly);
    EXPECT_EQ(Bytes(list), Bytes(Image()));

    // The 0xAB filling shows that a refused load has not touched the caller's list, not even to
    // clear it.
    TDocList other = Filled(0xAB);
    ExpectFileError([&] { LoadDocList(other, dir, Name, Access::ReadWrite); },
                    std::errc::permission_denied, OpenText(listPath()));
    EXPECT_EQ(Bytes(other), Bytes(Filled(0xAB)));
}

// Both lock cases are expected to fail for reading as well. Shared locks can stand side by side,
// so a refusal under LOCK_SH means that the load asks for an exclusive lock even with
// Access::ReadOnly. It must also ask without waiting, or the test would hang on a lock that its
// own process holds.
TEST_F(ListFile, LoadFailsToOpenMissingFoldersAndHeldFiles) {
    struct Case {
        const char* what;
        // Prepares the path and returns the lock to hold during the load, or null where the case
        // needs none.
        std::function<std::unique_ptr<HeldLock>(const std::string&)> make;
        std::errc code;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) { return nullptr; },
         std::errc::no_such_file_or_directory},
        {"folder",
         [](const std::string& p) {
             fs::create_directory(p);
             return nullptr;
         },
         std::errc::is_a_directory},
        {"held for writing",
         [](const std::string& p) {
             WriteBytes(p, Pattern(ListFileSize));
             return std::make_unique<HeldLock>(p, LOCK_EX);
         },
         std::errc::operation_would_block},
        {"held for reading",
         [](const std::string& p) {
             WriteBytes(p, Pattern(ListFileSize));
             return std::make_unique<HeldLock>(p, LOCK_SH);
         },
         std::errc::operation_would_block},
    };
    for (const Case& c : cases) {
        for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
            SCOPED_TRACE(c.what);
            // The round before left a folder or a file here, and the "missing" case needs the path
            // to be free.
            fs::remove_all(listPath());
            // The lock has to live until the end of the round; as a temporary it would be released
            // before the load.
            const auto lock = c.make(listPath());
            TDocList list = Filled(0xAB);
            ExpectFileError([&] { LoadDocList(list, dir, Name, access); }, c.code,
                            OpenText(listPath()));
            EXPECT_EQ(Bytes(list), Bytes(Filled(0xAB)));
        }
    }
}

TEST_F(ListFile, SaveReplacesTheFirst8100BytesAndKeepsTheRest) {
    for (std::size_t size : {kRecordSize, kListSize, std::size_t{9000}}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        WriteBytes(listPath(), Pattern(size));
        SaveDocList(Image(), dir, Name);
        // What lies behind the list must survive: with a list of 8100 bytes, a file of 9000 keeps
        // its last 900. A file of one record has no tail and grows to the full list size.
        const std::string tail = size > ListFileSize ? Pattern(size).substr(ListFileSize) : "";
        EXPECT_EQ(ReadBytes(listPath()), Bytes(Image()) + tail);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{Name}); // no temporary file is left
    }
}

// A file made anew and renamed over the name would turn the link into a plain file. Mode 0604
// would show a lost mode as well, since a new file under the common umask 022 gets 0644.
TEST_F(ListFile, SaveKeepsPermissionsAndSymbolicLinks) {
    WriteBytes(Path("real.pwl"), Pattern(9000));
    ASSERT_EQ(::chmod(Path("real.pwl").c_str(), 0604), 0);
    fs::create_symlink("real.pwl", listPath());

    SaveDocList(Image(), dir, Name);
    EXPECT_TRUE(fs::is_symlink(listPath()));
    EXPECT_EQ(fs::read_symlink(listPath()), "real.pwl");
    EXPECT_EQ(ReadBytes(Path("real.pwl")), Bytes(Image()) + Pattern(9000).substr(ListFileSize));
    EXPECT_EQ(Mode(Path("real.pwl")), 0604u);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{Name, "real.pwl"}));
}

// Saving needs a file that is already there; making one is left to CreateDocListFile. The empty
// folder also rules out a temporary file left by the failed try.
TEST_F(ListFile, SaveMakesNoFileWhereThereIsNone) {
    ExpectFileError([&] { SaveDocList(Image(), dir, Name); }, std::errc::no_such_file_or_directory,
                    OpenText(listPath()));
    EXPECT_TRUE(Entries(dir).empty());
}

TEST_F(ListFile, SaveLeavesReadOnlyAndHeldFilesAlone) {
    const std::string old = Pattern(9000);
    {
        WriteBytes(listPath(), old);
        // Renaming a new file over this one would need write permission on the folder alone, so
        // the refusal has to come from the permissions of the file itself.
        ASSERT_EQ(::chmod(listPath().c_str(), 0444), 0);
        ExpectFileError([&] { SaveDocList(Image(), dir, Name); }, std::errc::permission_denied,
                        OpenText(listPath()));
        EXPECT_EQ(ReadBytes(listPath()), old);
        EXPECT_EQ(Mode(listPath()), 0444u);
        // The next block writes to the same path, which the mode 0444 would forbid.
        fs::remove(listPath());
    }
    {
        WriteBytes(listPath(), old);
        HeldLock lock(listPath(), LOCK_SH);
        ExpectFileError([&] { SaveDocList(Image(), dir, Name); }, std::errc::operation_would_block,
                        OpenText(listPath()));
        EXPECT_EQ(ReadBytes(listPath()), old);
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{Name});
}

TEST_F(ListFile, SaveRefusesAFolder) {
    fs::create_directory(listPath());
    ExpectFileError([&] { SaveDocList(Image(), dir, Name); }, std::errc::is_a_directory,
                    OpenText(listPath()));
    EXPECT_TRUE(fs::is_empty(listPath()));
}

TEST_F(ListFile, WritesThatDoNotReachTheDiskAreErrors) {
    fs::create_directory(Path("dev"));
    const std::string full = FullDevice(Path("dev"));
    if (!IsCharDevice(full))
        GTEST_SKIP() << "no full device";
    // Through the link the list's path opens normally and the failure comes at the write. That is
    // why the save is expected to report IoText here and not OpenText.
    fs::create_symlink(full, listPath());
    ExpectFileError([&] { SaveDocList(Image(), dir, Name); }, std::errc::no_space_on_device,
                    IoText(listPath()));
    ExpectFileError([&] { CreateDocListFile(Image(), dir, Name); }, std::errc::no_space_on_device,
                    CreateText(listPath()));
    // Link and device must both outlast the two failures: a replace that went through would have
    // left a regular file in place of one of them.
    EXPECT_TRUE(fs::is_symlink(listPath()));
    EXPECT_TRUE(IsCharDevice(full));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"dev", Name}));
}

TEST_F(ListFile, CreateWritesExactly8100Bytes) {
    // The mask makes the expected mode definite: 0666 without the bits of 027 is 0640. It belongs
    // to the whole process, so it is put back before the checks.
    const mode_t oldMask = ::umask(027);
    CreateDocListFile(Image(), dir, Name);
    ::umask(oldMask);
    EXPECT_EQ(ReadBytes(listPath()), Bytes(Image()));
    EXPECT_EQ(Mode(listPath()), 0640u);

    // Creating over a longer file cuts it to the list size, where a save would have kept the tail,
    // but the mode the file already had stays.
    WriteBytes(listPath(), Pattern(9000));
    ASSERT_EQ(::chmod(listPath().c_str(), 0600), 0);
    CreateDocListFile(Image(), dir, Name);
    EXPECT_EQ(ReadBytes(listPath()), Bytes(Image()));
    EXPECT_EQ(Mode(listPath()), 0600u);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{Name});
}

TEST_F(ListFile, CreateFailures) {
    ExpectFileError([&] { CreateDocListFile(Image(), Path("missing"), Name); },
                    std::errc::no_such_file_or_directory, CreateText(Path("missing/" + Name)));

    fs::create_directory(listPath());
    ExpectFileError([&] { CreateDocListFile(Image(), dir, Name); }, std::errc::is_a_directory,
                    CreateText(listPath()));
    fs::remove(listPath());

    // These 100 bytes are compared after both refusals below. A create that emptied the file on
    // opening, before it had asked for the lock, would be found out by that.
    WriteBytes(listPath(), Pattern(100));
    {
        HeldLock lock(listPath(), LOCK_SH);
        ExpectFileError([&] { CreateDocListFile(Image(), dir, Name); },
                        std::errc::operation_would_block, CreateText(listPath()));
    }
    ASSERT_EQ(::chmod(listPath().c_str(), 0444), 0);
    ExpectFileError([&] { CreateDocListFile(Image(), dir, Name); }, std::errc::permission_denied,
                    CreateText(listPath()));
    EXPECT_EQ(ReadBytes(listPath()), Pattern(100));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{Name});
}

TEST(ListFilePath, RefusesAnythingButABareName) {
    // The names are code page 932 bytes, where 0x5C is a backslash on its own but may also be the
    // second byte of a character. The check therefore has to walk by characters: in 95 5C 5C the
    // first 5C belongs to 表 and the second is a separator. The explicit length 7 keeps the bytes
    // after the NUL, which a plain literal would lose.
    const std::string refused[] = {
        "",
        ".",
        "..",
        "a/b.pwl",
        "/a.pwl",
        "../a.pwl",
        "a\\b.pwl",
        "\\",
        "\x95\x5C\\.pwl",           // a 0x5C after a complete character
        std::string("a\0b.pwl", 7), // NUL
        "a.pwl\x82",                // cut double-byte character
        "\x80.pwl",                 // no character at all
        "\xED\x40.pwl",             // would come back from the folder as another name
        "a\nb.pwl",                 // control bytes would break Config.pwk's lines
        "a\rb.pwl",
        "a\x1a.pwl",
        // Only list files: never the settings, the sound, the help or the program.
        "Config.pwk",
        "Shutter.wav",
        "PAGEWARDEN.HLP",
        "papyrell",
        "a.PWL",
        "a.pwl ",
        "a.pwl.bak",
        "pwl",
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(testing::PrintToString(name));
        // The two ends of the message are checked and the name between them is not, since some of
        // these names have no proper UTF-8 form to compare with.
        try {
            ListFilePath("/inst", name);
            ADD_FAILURE() << "accepted";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::invalid_argument);
            const std::string text = e.what();
            EXPECT_TRUE(text.starts_with("ファイル \"/inst/")) << text;
            EXPECT_TRUE(text.ends_with("\" を開けません: この名前または種類のファイルは扱えません"))
                << text;
        }
    }
}

// The limit is that of the file name on disk: 84 times 表 are 168 bytes here, 252 there.
TEST(ListFilePath, RefusesANameLongerThanAFileNameCanBe) {
    // Both names come to 256 bytes on disk, one more than the 255 a Linux file name may have: 252
    // + 4 for the letters, and 84 times 3 + 4 for the kanji. In code page 932 the second is just
    // 172 bytes long, so measuring before the conversion would let it through.
    std::string kanji;
    for (int i = 0; i < 84; ++i)
        kanji += "\x95\x5C";
    for (const std::string& name : {std::string(252, 'a') + ".pwl", kanji + ".pwl"}) {
        SCOPED_TRACE(name.size());
        ExpectFileError([&] { ListFilePath("/inst", name); }, std::errc::filename_too_long,
                        OpenText("/inst/" + cp932::ToUtf8(name)));
    }
}

TEST(ListFilePath, JoinsTheFolderAndTheNameInUtf8) {
    struct Case {
        std::string folder, name, path;
    };
    // The name with 251 letters is exactly 255 bytes long and is the longest accepted. "..pwl"
    // begins like the parent folder but is an ordinary name. The slash is added without looking at
    // the folder's end, hence "//a.pwl", which Linux reads as "/a.pwl".
    const Case cases[] = {
        {"/inst", "a.pwl", "/inst/a.pwl"},
        {"/inst", "\x95\x5C.pwl", "/inst/\xE8\xA1\xA8.pwl"}, // 表: 0x5C as trail byte
        {"/inst", "\x83\x5C\x95\x5C.pwl", "/inst/\xE3\x82\xBD\xE8\xA1\xA8.pwl"}, // ソ表
        {"/inst", "..pwl", "/inst/..pwl"},
        {"/inst", std::string(251, 'a') + ".pwl", "/inst/" + std::string(251, 'a') + ".pwl"},
        {"/inst", ".hidden.pwl", "/inst/.hidden.pwl"},
        {"/", "a.pwl", "//a.pwl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListFilePath(c.folder, c.name), c.path);
}

TEST_F(ListFile, RefusedNamesNeverReachTheFileSystem) {
    // The folder has to exist, or the create would fail for that reason alone. From inst the name
    // leads to escape.pwl in the test folder, which is where the check below would find it.
    fs::create_directory(Path("inst"));
    ExpectFileError([&] { CreateDocListFile(Image(), Path("inst"), "../escape.pwl"); },
                    std::errc::invalid_argument, OpenText(Path("inst/../escape.pwl")));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"inst"});
    EXPECT_TRUE(fs::is_empty(Path("inst")));
}

TEST_F(ListFile, NameWithTrailByte5CIsAnOrdinaryFile) {
    const std::string name = "\x95\x5C.pwl"; // 表.pwl
    CreateDocListFile(Image(), dir, name);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"\xE8\xA1\xA8.pwl"});
    EXPECT_EQ(FindListFiles(dir), std::vector<std::string>{name});
    TDocList list = Filled(0);
    LoadDocList(list, dir, name, Access::ReadWrite);
    EXPECT_EQ(Bytes(list), Bytes(Image()));
}

// Nine entries end in ".pwl": six are listed and three are passed over. The other four, such as
// a.PWL and b.pwl.bak, are neither listed nor counted. The name alone decides, so a folder and a
// link to nowhere are listed too, and their errors come up when they are loaded.
TEST_F(ListFile, FindListsEveryEntryEndingInPwl) {
    for (const char* file :
         {"a.pwl", ".hidden.pwl", ".pwl", "\xE8\xA1\xA8.pwl", "a.PWL", "b.pwl.bak", "c.txt", "pwl",
          "caf\xC3\xA9.pwl", "\xC2\xA5.pwl", "two\nlines.pwl"})
        WriteBytes(Path(file), "");
    fs::create_directory(Path("x.pwl"));
    fs::create_symlink("nowhere", Path("dangling.pwl"));

    int passedOver = 0;
    std::vector<std::string> names = FindListFiles(dir, &passedOver);
    // A folder gives its entries in no fixed order. Strings compare as unsigned bytes, so the name
    // starting with 0x95 sorts last.
    std::sort(names.begin(), names.end());
    // Letter case counts, as everywhere in this file system. é and ¥ have no code page 932
    // form (¥ would have become "\"), and a line feed cannot stand in Config.pwk, so those
    // files can never be lists.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.pwl", ".pwl", "a.pwl", "dangling.pwl",
                                               "x.pwl", "\x95\x5C.pwl"}));
    EXPECT_EQ(passedOver, 3);
}

TEST_F(ListFile, FindPassesOverNamesThatComeBackAsAnotherFilesName) {
    // Each pair is one code page 932 name; only the form it converts back to is that list.
    const struct {
        // Some literals are split because a hex escape takes in every hex digit after it: "\x92"
        // followed by 1 would be read as \x921, and "\x96" followed by b as \x96b.
        const char *passedOver, *kept;
    } cases[] = {
        {"\xE6\xB3\xA2\xE3\x80\x9C.pwl",
         "\xE6\xB3\xA2\xEF\xBD\x9E.pwl"}, // 波〜 U+301C, 波～ U+FF5E
        {"\xE2\x88\x92"
         "1.pwl",
         "\xEF\xBC\x8D"
         "1.pwl"}, // U+2212, U+FF0D
        {"a\xE2\x80\x96"
         "b.pwl",
         "a\xE2\x88\xA5"
         "b.pwl"},                                            // U+2016, U+2225
        {"\xE3\x81\x8B\xE3\x82\x99.pwl", "\xE3\x81\x8C.pwl"}, // か + U+3099, が
    };
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        WriteBytes(Path(c.passedOver), "");
        WriteBytes(Path(c.kept), "");
        kept.push_back(cp932::FromUtf8(c.kept).value());
    }
    int passedOver = 0;
    // Were both files of a pair listed, the same code page name would stand here twice, and either
    // entry would open the kept file.
    std::vector<std::string> names = FindListFiles(dir, &passedOver);
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_EQ(passedOver, 4);
    // Each listed name has to lead back to a file when it is converted to UTF-8 again.
    for (const std::string& name : names)
        EXPECT_TRUE(ListFileExists(dir, name)) << cp932::ToUtf8(name);
}

TEST_F(ListFile, FindInAMissingFolderFindsNothing) {
    EXPECT_TRUE(FindListFiles(Path("missing")).empty());
}

} // namespace

namespace {

// Another writer between our load and our save, in each way users meet.
struct OtherWriter {
    const char* what;
    // Gets both the folder and the full path, because a second instance saves by folder and name
    // while the others work on the file directly.
    std::function<void(const std::string& dir, const std::string& path)> write;
};

// One byte at offset changes in place, and the file's times are put back.
void ChangeByteKeepingTimes(const std::string& path, off_t offset) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "\x11", 1, offset), 1);
    ::close(fd);
    // The times are put back after the write, which would otherwise set a new one. Inode, size and
    // modification time then look untouched. What still tells is the content and the change time,
    // which utimensat cannot set back.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const OtherWriter OtherWriters[] = {
    {"a sync tool renames a new file into place",
     [](const std::string&, const std::string& path) {
         // The rename puts another inode under the name and uses up the ".new" entry, so the
         // folder again holds a single file.
         WriteBytes(path + ".new", Bytes(Filled(0x11)));
         ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
     }},
    {"a program rewrites it in place",
     [](const std::string&, const std::string& path) {
         // Truncating and writing keeps the inode, so a check that looked at the file's identity
         // alone would miss this writer.
         const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         const std::string bytes = Bytes(Filled(0x11));
         ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
         ::close(fd);
     }},
    {"one byte changes in place and the time is put back",
     [](const std::string&, const std::string& path) { ChangeByteKeepingTimes(path, 100); }},
    {"a byte behind the list changes and the time is put back",
     [](const std::string&, const std::string& path) {
         // The test puts "behind" after the list, so offset 5 is its last letter, d. The list's
         // own bytes stay the same, and the save has to notice the change nevertheless.
         ChangeByteKeepingTimes(path, ListFileSize + 5);
     }},
    {"a second instance saves",
     [](const std::string& dir, const std::string&) {
         // This instance loads after the first one and passes its own stamp, so its save is
         // accepted. It fills slot 1, the slot our side fills next, and saving over it would lose
         // second.doc.
         TDocList second{};
         const ListStamp read = LoadDocList(second, dir, Name, Access::ReadWrite);
         FillDocSlot(second, 1, 2, "second.doc", "/b", "t", "m");
         SaveDocList(second, dir, Name, read);
     }},
};

} // namespace

// A save over a list that another writer changed since the load writes nothing and says
// so; loaded again, the next save goes on top of what the other writer left.
TEST_F(ListFile, ASaveOverAListChangedElsewhereWritesNothing) {
    for (const OtherWriter& other : OtherWriters) {
        SCOPED_TRACE(other.what);
        TDocList first{};
        FillDocSlot(first, 0, 1, "first.doc", "/a", "t", "m");
        WriteBytes(listPath(), Bytes(first) + "behind");
        TDocList ours{};
        ListStamp read = LoadDocList(ours, dir, Name, Access::ReadWrite);
        other.write(dir, listPath());
        const std::string left = ReadBytes(listPath());
        // A failed ASSERT inside a writer leaves that writer and not this test. This line stops
        // the round if nothing was really changed.
        ASSERT_NE(left, Bytes(first) + "behind");

        FillDocSlot(ours, 1, 2, "ours.doc", "/c", "t", "m");
        EXPECT_THROW(SaveDocList(ours, dir, Name, read), ListChanged);
        EXPECT_TRUE(ReadBytes(listPath()) == left);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{Name});

        // Loading again replaces the refused edit in slot 1 with what the other writer left, and
        // the new stamp is what allows the next save.
        read = LoadDocList(ours, dir, Name, Access::ReadWrite);
        FillDocSlot(ours, 2, 3, "ours.doc", "/c", "t", "m");
        // The stamp returned by the save has to be kept: the one from the load describes the file
        // before our own write.
        read = SaveDocList(ours, dir, Name, read);
        EXPECT_TRUE(ReadBytes(listPath()).substr(0, ListFileSize) == Bytes(ours));
        // The first two writers leave exactly one list, so the tail is empty here; the other three
        // keep six bytes behind it.
        EXPECT_TRUE(ReadBytes(listPath()).substr(ListFileSize) == left.substr(ListFileSize));
        // Our own save is no change by another writer.
        FillDocSlot(ours, 3, 4, "again.doc", "/c", "t", "m");
        EXPECT_NO_THROW(read = SaveDocList(ours, dir, Name, read));
        EXPECT_TRUE(ReadBytes(listPath()).substr(0, ListFileSize) == Bytes(ours));
        fs::remove(listPath());
    }
}

// A list reached through a link is written in place; the check follows it there.
TEST_F(ListFile, ALinkedListChangedElsewhereIsNotWrittenOver) {
    fs::create_directory(Path("disk"));
    WriteBytes(Path("disk/real.pwl"), Bytes(Filled(0)));
    fs::create_symlink(Path("disk/real.pwl"), listPath());
    TDocList ours{};
    ListStamp read = LoadDocList(ours, dir, Name, Access::ReadWrite);
    read = SaveDocList(Filled(0x22), dir, Name, read);
    EXPECT_TRUE(ReadBytes(Path("disk/real.pwl")) == Bytes(Filled(0x22)));
    // The change goes to the real file and the link stays as it was, so a stamp taken from the
    // link itself would not show it.
    WriteBytes(Path("disk/real.pwl"), Bytes(Filled(0x33)));
    EXPECT_THROW(SaveDocList(Filled(0x44), dir, Name, read), ListChanged);
    EXPECT_TRUE(ReadBytes(Path("disk/real.pwl")) == Bytes(Filled(0x33)));
}

// Creating a list where no file was is refused once another program made one there, and
// creating over the list read is refused once it changed.
TEST_F(ListFile, CreatingOverAFileThatAppearedOrChangedWritesNothing) {
    // A default stamp stands for "there was no file". It differs from giving no stamp at all, with
    // which a create goes over an existing file.
    const ListStamp none;
    WriteBytes(listPath(), "theirs");
    EXPECT_THROW(CreateDocListFile(Filled(0x22), dir, Name, none), ListChanged);
    EXPECT_TRUE(ReadBytes(listPath()) == "theirs");

    TDocList ours{};
    const ListStamp read = LoadDocList(ours, dir, Name, Access::ReadWrite);
    WriteBytes(listPath(), "changed");
    EXPECT_THROW(CreateDocListFile(Filled(0x22), dir, Name, read), ListChanged);
    EXPECT_TRUE(ReadBytes(listPath()) == "changed");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{Name});

    fs::remove(listPath());
    // With the name free again the same empty stamp is accepted, and the stamp returned lets a
    // save follow without a load in between.
    const ListStamp made = CreateDocListFile(Filled(0x22), dir, Name, none);
    EXPECT_TRUE(ReadBytes(listPath()) == Bytes(Filled(0x22)));
    EXPECT_NO_THROW(SaveDocList(Filled(0x33), dir, Name, made));
    EXPECT_TRUE(ReadBytes(listPath()) == Bytes(Filled(0x33)));
}
