// A registration's document is the one file that its stored bytes name, for every part
// that looks for it: names code page 932 cannot decode and folders that are not absolute.
#include "tests/support/TestFiles.h"

#include "store/Cp932.h"
#include "store/Csv.h"
#include "store/DocList.h"
#include "store/Relocate.h"

#include <filesystem>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;

std::string Sjis(const char* utf8) { return cp932::FromUtf8(utf8).value(); }

struct PathCase {
    const char* name;
    std::string folder, fileName; // as stored, code page 932
    std::string fsPath;           // the file meant, relative to the working folder
    std::string lastStep;         // the folder's last part as a file name
};

// Relative folders are taken from the working folder, which the test makes its own.
std::vector<PathCase> Cases(const std::string& dir) {
    return {
        {"undecodable byte in the name", dir + "/abs",
         "\xff"
         "bad.txt",
         dir + "/abs/\xff"
               "bad.txt",
         "abs"},
        {"a byte no character starts", dir + "/abs", "ok\x80.txt", dir + "/abs/ok\x80.txt", "abs"},
        {"undecodable byte in the folder", dir + "/\xfd" + Sjis("資料"), "a.txt",
         dir + "/\xfd資料/a.txt", "\xfd資料"},
        {"relative folder", Sjis("資料"), "z.txt", "資料/z.txt", "資料"},
        {"relative folder like an option", "-d", "z.txt", "-d/z.txt", "-d"},
        {"both", "-d",
         "\xff"
         "bad.txt",
         "-d/\xff"
         "bad.txt",
         "-d"},
    };
}

class DocPathTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        TempDirTest::TearDown();
    }
    static void Place(const std::string& fsPath) {
        std::filesystem::create_directories(std::filesystem::path(fsPath).parent_path());
        WriteBytes(fsPath, "doc");
    }

private:
    std::filesystem::path old_;
};

TEST_F(DocPathTest, EveryUserFindsTheFileTheStoredBytesName) {
    const std::string top = dir;
    for (const PathCase& c : Cases(dir + "/case")) {
        SCOPED_TRACE(c.name);
        // Each case in a working folder of its own.
        std::filesystem::remove_all(top + "/case");
        std::filesystem::create_directories(top + "/case");
        std::filesystem::current_path(top + "/case");
        const std::string dir = top + "/case";
        TDocList list{};
        FillDocSlot(list, 0, 1, "gone.txt", c.folder, "", "");
        FillDocSlot(list, 1, 2, c.fileName, c.folder, "", "");
        const TDocRecord& record = list[1];

        // Where it was registered: the path, the existence test and the export's column.
        EXPECT_EQ(DocPath(record), c.fsPath);
        EXPECT_FALSE(FileExists(DocPath(record)));
        Place(c.fsPath);
        EXPECT_TRUE(FileExists(DocPath(record)));
        EXPECT_EQ(AbsolutePath(DocPath(record)),
                  c.fsPath.starts_with('/') ? c.fsPath : dir + "/" + c.fsPath);
        const std::string stored = c.folder + "/" + c.fileName;
        const std::string cp932Csv = ListToCsv(list, 2, CsvEncoding::Cp932);
        EXPECT_TRUE(cp932Csv.ends_with("," + CsvCell(stored) + "\r\n")) << cp932Csv;
        const std::string utf8Csv = ListToCsv(list, 2, CsvEncoding::Utf8WithBom);
        EXPECT_TRUE(utf8Csv.ends_with("," + CsvCell(cp932::ToUtf8(stored)) + "\r\n")) << utf8Csv;
        // A document that is where it was registered is never taken for one that moved.
        Place(dir + "/new/" + cp932::ToFsName(c.fileName));
        EXPECT_TRUE(FindMovedAlongside(list, 2, 0, c.folder, dir + "/new").empty());

        // Moved along with another: found at the same place under the new folder.
        std::filesystem::remove(c.fsPath);
        const std::vector<MovedDoc> moved = FindMovedAlongside(list, 2, 0, c.folder, dir + "/new");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].index, 1);
        EXPECT_EQ(moved[0].folder.path, dir + "/new");

        // Looked for under a chosen folder, by the folder's last part: found, and the
        // folder found is held in the bytes that name it.
        std::filesystem::remove_all(dir + "/new");
        const std::string chosen = dir + "/top";
        Place(chosen + "/" + c.lastStep + "/" + cp932::ToFsName(c.fileName));
        const SearchResult found = FindMovedDoc(c.folder, c.fileName, chosen);
        ASSERT_EQ(found.status, SearchStatus::Found);
        EXPECT_EQ(found.folder.path, chosen + "/" + c.lastStep);
        ASSERT_TRUE(found.folder.bytes.has_value());
        EXPECT_EQ(found.folder.fit, FolderFit::Fits);
        EXPECT_EQ(DocPath(*found.folder.bytes, c.fileName),
                  chosen + "/" + c.lastStep + "/" + cp932::ToFsName(c.fileName));
    }
}

} // namespace
