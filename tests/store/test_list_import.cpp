// A list from elsewhere taken into the data folder: what is no list is refused before
// anything is written, the copy is the file byte for byte, and no list of the folder is
// ever replaced, not even one that another program makes while the copy is written.
#include "tests/store/FailingFsync.h"
#include "tests/support/TestFiles.h"

#include "store/Cp932.h"
#include "store/ListImport.h"

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;

// Sets up two neighbouring folders, one as the data folder and one as the place lists are brought
// from. The base SetUp has to run first, as the paths lie in the temporary folder. A failed ASSERT
// here keeps the test body from running.
class ListImport : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        data = Path("data");
        away = Path("usb");
        ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(away.c_str(), 0755), 0);
    }
    std::string data, away;
};

TEST_F(ListImport, WhatIsNoListIsRefusedWithItsReason) {
    WriteBytes(away + "/short.pwl", Pattern(ListFileSize - 1));
    WriteBytes(away + "/empty.pwl", "");
    ASSERT_EQ(::mkdir((away + "/folder.pwl").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((away + "/fifo.pwl").c_str(), 0644), 0);
    WriteBytes(away + "/held.pwl", Pattern(ListFileSize));
    // Held until the test ends, so that held.pwl is still locked when its turn comes in the loop.
    const HeldLock writer(away + "/held.pwl", LOCK_EX);
    const struct {
        const char* name;
        // The size is filled in for TooShort and the error number for Unreadable; for the other
        // kinds both are expected to be 0.
        NotAList::Kind kind;
        off_t size;
        int error;
    } cases[] = {
        {"short.pwl", NotAList::TooShort, ListFileSize - 1, 0},
        {"empty.pwl", NotAList::TooShort, 0, 0},
        {"folder.pwl", NotAList::Folder, 0, 0},
        // Opened without waiting for a writer that never comes.
        {"fifo.pwl", NotAList::NotAFile, 0, 0},
        {"missing.pwl", NotAList::Unreadable, 0, ENOENT},
        {"held.pwl", NotAList::Unreadable, 0, EWOULDBLOCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            OpenOfferedList(away + "/" + c.name);
            ADD_FAILURE() << "taken as a list";
        } catch (const NotAList& refused) {
            EXPECT_EQ(refused.kind, c.kind);
            EXPECT_EQ(refused.size, c.size);
            EXPECT_EQ(refused.error, c.error);
        }
    }
    // A device gives bytes without end, so it has to be refused for what it is and not by reading
    // up to its end.
    EXPECT_THROW(OpenOfferedList("/dev/zero"), NotAList);
    EXPECT_TRUE(Entries(data).empty());
}

TEST_F(ListImport, TheCopyIsEveryByteOfTheFileAndTheFileStaysAsItWas) {
    // The first size is the smallest that is accepted, one byte more than the refused short.pwl
    // above. The second has 70000 bytes behind the list, which must be copied too.
    for (const std::size_t size : {ListFileSize, ListFileSize + 70000}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        const std::string from = away + "/報告.pwl";
        WriteBytes(from, bytes);
        ASSERT_EQ(::chmod(from.c_str(), 0444), 0); // read-only on the stick
        struct stat before {};
        ASSERT_EQ(::stat(from.c_str(), &before), 0);

        const io::OpenFile offered = OpenOfferedList(from);
        // The name is passed in code page 932 and appears on disk in UTF-8, so the checks below
        // use the plain literal.
        CopyListInto(offered, data, cp932::FromUtf8("報告.pwl").value());
        EXPECT_EQ(ReadBytes(data + "/報告.pwl"), bytes);
        EXPECT_EQ(Entries(data), std::vector<std::string>{"報告.pwl"})
            << "a temporary file is left";

        struct stat after {};
        ASSERT_EQ(::stat(from.c_str(), &after), 0);
        EXPECT_EQ(ReadBytes(from), bytes);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(Mode(from), 0444u);
        // Both steps make room for the second round: a copy never replaces a file, so the first
        // one has to go, and the source must be writable again for new bytes.
        ASSERT_EQ(::unlink((data + "/報告.pwl").c_str()), 0);
        ASSERT_EQ(::chmod(from.c_str(), 0644), 0);
    }
}

TEST_F(ListImport, AListOfTheFolderIsNeverReplaced) {
    WriteBytes(away + "/a.pwl", Pattern(ListFileSize));
    const io::OpenFile offered = OpenOfferedList(away + "/a.pwl");
    const std::string theirs(ListFileSize, 'T');

    WriteBytes(data + "/a.pwl", theirs);
    EXPECT_THROW(CopyListInto(offered, data, "a.pwl"), ListChanged);
    EXPECT_EQ(ReadBytes(data + "/a.pwl"), theirs);

    // Made by another program while the copy is written, after any look the program took.
    ASSERT_EQ(::unlink((data + "/a.pwl").c_str()), 0);
    {
        // Runs as the copy is being synced, when a check made before the copying has long passed.
        // The step that gives the copy its name must therefore itself refuse a name that is taken.
        const BeforeNextFsync meanwhile([&] { WriteBytes(data + "/a.pwl", theirs); });
        EXPECT_THROW(CopyListInto(offered, data, "a.pwl"), ListChanged);
    }
    EXPECT_EQ(ReadBytes(data + "/a.pwl"), theirs);
    EXPECT_EQ(Entries(data), std::vector<std::string>{"a.pwl"}) << "a temporary file is left";
    EXPECT_EQ(ReadBytes(away + "/a.pwl"), Pattern(ListFileSize));
}

TEST_F(ListImport, AFileThatIsAListOfTheFolderIsFoundUnderItsName) {
    WriteBytes(data + "/a.pwl", Pattern(ListFileSize));
    WriteBytes(data + "/b.pwl", Pattern(ListFileSize));
    // b.pwl and c.pwl are now two names of one inode, so the file's identity alone cannot tell
    // which of them was meant.
    ASSERT_EQ(::link((data + "/b.pwl").c_str(), (data + "/c.pwl").c_str()), 0);
    ASSERT_EQ(::symlink((data + "/a.pwl").c_str(), (away + "/link.pwl").c_str()), 0);
    WriteBytes(away + "/a.pwl", Pattern(ListFileSize)); // the same bytes, another file
    const struct {
        std::string path;
        std::optional<std::string> name;
    } cases[] = {
        {data + "/a.pwl", "a.pwl"},
        {data + "/c.pwl", "c.pwl"}, // of two names, the one it was given under
        {data + "/../data/b.pwl", "b.pwl"},
        {away + "/link.pwl", "a.pwl"},
        {away + "/a.pwl", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The open file tells whether it is one of the folder's files, and the path settles which
        // of several names to give. Neither equal bytes nor an equal name is enough: a.pwl in the
        // other folder gives no name.
        EXPECT_EQ(ListNameInFolder(OpenOfferedList(c.path), c.path, data), c.name);
    }
}

} // namespace
