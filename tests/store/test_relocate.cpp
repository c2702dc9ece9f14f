/*
 * Exercises three steps: splitting a stored folder into a root and its components, finding a moved
 * document below a chosen folder, and finding the other documents of a list that moved along with
 * it. Trees are built on disk with UTF-8 names, while old folders and file names go in as code
 * page 932 bytes, so the search has to bridge the two. Most searches run through a helper that
 * compares the whole tree before and after, so a search that touches the disk fails even when its
 * answer is right. Tables whose rows need different files give each row a folder of its own.
 */
#include "tests/support/TestFiles.h"

#include "store/Cp932.h"
#include "store/Relocate.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the enum's namespace.
// The value is the index, so the names must keep the order of the enumerators, one for each.
void PrintTo(SearchStatus status, std::ostream* os) {
    constexpr const char* names[] = {"Found", "NotFound", "Cancelled"};
    *os << names[static_cast<int>(status)];
}

// Bound to the enumerators' order in the same way as the names above; without it a failed
// comparison would not show the fit by name.
void PrintTo(FolderFit fit, std::ostream* os) {
    constexpr const char* names[] = {"Fits", "TooLong", "NotHoldable"};
    *os << names[static_cast<int>(fit)];
}

} // namespace store

namespace {

using namespace store;
namespace fs = std::filesystem;

// Code page 932 bytes.
const std::string kShiryo = "\x8E\x91\x97\xBF";  // 資料
const std::string kHoukoku = "\x95\xF1\x8D\x90"; // 報告
// A splitter that looks at single bytes would cut this character in two, so the rows using it show
// that lead and trail byte are read as a pair.
const std::string kHyou = "\x95\x5C";            // 表, whose trail byte is "\"
const std::string kDoc = kHoukoku + ".doc";
// Two components below the drive, so a search with it has two trailing paths to try: "2019", then
// "資料/2019".
const std::string kOld = "C:\\" + kShiryo + "\\2019";

TEST(SplitFolder, TakesWindowsAndLinuxFoldersApart) {
    struct Case {
        std::string folder;
        std::string root;
        std::vector<std::string> components;
    };
    // The root is a drive, a share, "/" or empty, and empty pieces between separators are dropped.
    // Traced for the row with 表 twice: the bytes 95 5C 95 5C 5C 78 read as two pairs, then a real
    // separator, then "x", so only the third 5C splits.
    const Case cases[] = {
        {kOld, "C:", {kShiryo, "2019"}},
        {"\\\\server\\share\\" + kHoukoku, "\\\\server\\share", {kHoukoku}},
        {"\\\\server\\share", "\\\\server\\share", {}},
        {"\\\\server", "\\\\server", {}},
        {"/home/u/" + kShiryo, "/", {"home", "u", kShiryo}},
        {"//home//u/", "/", {"home", "u"}}, // a doubled "/" is no network share
        {"\\" + kShiryo, "/", {kShiryo}},
        {"C:\\", "C:", {}},
        {"/", "/", {}},
        {"C:" + kShiryo, "C:", {kShiryo}},
        {kOld + "\\", "C:", {kShiryo, "2019"}},
        {"C:\\\\" + kShiryo + "\\\\\\2019", "C:", {kShiryo, "2019"}},
        {"C:/" + kShiryo + "\\2019/", "C:", {kShiryo, "2019"}},
        {"C:\\" + kHyou + "\\2019", "C:", {kHyou, "2019"}},
        {kHyou + kHyou + "\\x", "", {kHyou + kHyou, "x"}},
        {kShiryo + "/2019", "", {kShiryo, "2019"}},
        {"a\\\x95", "", {"a", "\x95"}}, // a lead byte cut off at the end
        {"", "", {}},
    };
    for (const Case& c : cases) {
        const FolderParts parts = SplitFolder(c.folder);
        EXPECT_EQ(parts.root, c.root) << c.folder;
        EXPECT_EQ(parts.components, c.components) << c.folder;
    }
}

// Fixture that builds a tree below the temporary folder, searches it and compares the tree
// afterwards. Names on disk are UTF-8; only the arguments that come from a record are code page
// 932.
class Relocate : public storetest::TempDirTest {
protected:
    // Makes files (and folders, for names ending in "/") below base.
    static void Make(const std::string& base, const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            // The names must be relative, since joining an absolute path would replace base. A
            // name starting with "../" lands beside base, which the row on parent steps relies on.
            const fs::path full = fs::path(base) / path;
            if (path.ends_with('/')) {
                // Folders that exist already are no error, so several names may share their
                // parents.
                fs::create_directories(full);
            } else {
                fs::create_directories(full.parent_path());
                // Every file gets the same content, so only name and place tell them apart.
                storetest::WriteBytes(full, "document");
            }
        }
    }

    // Creates missing parents too, so "row0/chosen" works in one call, and returns the path as the
    // string the search takes and its results are compared with.
    std::string Folder(const std::string& name) const {
        fs::create_directories(Path(name));
        return Path(name);
    }

    // Every entry below dir with what a move, rename, delete or write would change.
    std::vector<std::string> Tree() const {
        std::vector<std::string> entries;
        // The iterator does not descend into links to folders by default. Skipping denied folders
        // lets the snapshot work while a test holds one unreadable.
        for (const auto& entry :
             fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
            // Describes a link itself and not its target, so a link replaced by a file would show.
            struct stat st {};
            EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
            // The inode number gives away a file replaced by one of equal size, and the
            // nanoseconds a rewrite in place. The access time is left out, because mere reading
            // may change it.
            std::string line = entry.path().string() + " " + std::to_string(st.st_mode) + " " +
                               std::to_string(st.st_size) + " " + std::to_string(st.st_ino) + " " +
                               std::to_string(st.st_mtim.tv_sec) + "." +
                               std::to_string(st.st_mtim.tv_nsec);
            if (entry.is_symlink())
                line += " -> " + fs::read_symlink(entry.path()).string();
            entries.push_back(line);
        }
        // Directory iteration has no defined order, so two snapshots of an unchanged tree could
        // differ without this.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Wraps the search in two snapshots. It suits only searches during which the tree stays still;
    // a test whose progress callback alters the disk has to call FindMovedDoc itself.
    SearchResult Search(const std::string& oldFolder, const std::string& fileName,
                        const std::string& chosen, const SearchProgress& progress = {},
                        const SearchLimits& limits = {}) {
        const std::vector<std::string> before = Tree();
        SearchResult result = FindMovedDoc(oldFolder, fileName, chosen, progress, limits);
        EXPECT_EQ(Tree(), before) << "the search changed the disk";
        return result;
    }

    // Meant for folders that code page 932 can hold and that fit the record's field; the other two
    // fits are checked where they arise.
    static void ExpectFound(const SearchResult& result, const std::string& folder) {
        EXPECT_EQ(result.status, SearchStatus::Found);
        EXPECT_EQ(result.folder.path, folder);
        EXPECT_EQ(result.folder.bytes, cp932::FromUtf8(folder));
        EXPECT_EQ(result.folder.fit, FolderFit::Fits);
    }
};

// Pins the order of the places tried. For the old folder C:\資料\2019 that is the chosen folder
// itself, then chosen/2019, then chosen/資料/2019, and only then the subfolders, level by level and
// by name within a level.
TEST_F(Relocate, FindsTheDocumentDirectlyUnderTrailingFoldersThenInSubfolders) {
    struct Case {
        const char* what;
        std::string oldFolder;
        std::string fileName;
        std::vector<std::string> files; // below the chosen folder
        // Relative to the chosen folder: an empty string means the chosen folder itself, no value
        // means that nothing may be found.
        std::optional<std::string> found;
    };
    // Rows with two files decide between places. In "the whole old path before a shallower copy",
    // a/ lies one level down and 資料/2019 two, yet the deeper one wins, because trailing folders of
    // the old path are tried before any subfolder.
    const Case cases[] = {
        {"directly", kOld, kDoc, {"報告.doc"}, ""},
        {"one trailing folder", kOld, kDoc, {"2019/報告.doc"}, "2019"},
        {"two trailing folders", kOld, kDoc, {"資料/2019/報告.doc"}, "資料/2019"},
        {"directly before trailing", kOld, kDoc, {"報告.doc", "2019/報告.doc"}, ""},
        {"trailing before subfolders", kOld, kDoc, {"a/報告.doc", "2019/報告.doc"}, "2019"},
        {"fewer trailing before more", kOld, kDoc, {"資料/2019/報告.doc", "2019/報告.doc"}, "2019"},
        {"the whole old path before a shallower copy",
         kOld,
         kDoc,
         {"資料/2019/報告.doc", "a/報告.doc"},
         "資料/2019"},
        {"seven levels of the old path",
         "C:\\1\\2\\3\\4\\5\\6\\7",
         kDoc,
         {"1/2/3/4/5/6/7/報告.doc"},
         "1/2/3/4/5/6/7"},
        {"network share", "\\\\server\\share\\" + kShiryo, kDoc, {"資料/報告.doc"}, "資料"},
        {"trail byte in a folder",
         "C:\\" + kHyou + "\\2019",
         kDoc,
         {"表/2019/報告.doc"},
         "表/2019"},
        {"trail byte in the name", "C:\\x", kHyou + ".doc", {"表.doc"}, ""},
        {"Linux folder", "/home/old/" + kShiryo, kDoc, {"資料/報告.doc"}, "資料"},
        {"drive root", "C:\\", kDoc, {"報告.doc"}, ""},
        {"Linux root", "/", kDoc, {"報告.doc"}, ""},
        {"trailing separator", kOld + "\\", kDoc, {"資料/2019/報告.doc"}, "資料/2019"},
        {"doubled separators",
         "C:\\\\" + kShiryo + "\\\\2019",
         kDoc,
         {"資料/2019/報告.doc"},
         "資料/2019"},
        {"both separators", "C:/" + kShiryo + "\\2019/", kDoc, {"資料/2019/報告.doc"}, "資料/2019"},
        {"subfolder", "C:\\x", kDoc, {"a/b/c/報告.doc"}, "a/b/c"},
        {"shallower subfolder first", "C:\\x", kDoc, {"a/b/c/報告.doc", "z/報告.doc"}, "z"},
        {"name order within a level", "C:\\x", kDoc, {"b/報告.doc", "a/報告.doc"}, "a"},
        {"a folder of the name is no document", "C:\\x", kDoc, {"報告.doc/", "x/報告.doc"}, "x"},
        {"names compared byte for byte",
         kOld,
         kDoc,
         {"報告.DOC", "報告.doc.bak", "2019/報告"},
         std::nullopt},
        {"parent steps stay inside",
         "C:\\..\\" + kShiryo,
         kDoc,
         {"../資料/報告.doc"},
         std::nullopt},
        {"nothing there", kOld, kDoc, {"2019/other.doc"}, std::nullopt},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chosen folder lies one level below the row's folder, so a file made at "../資料" stays
        // within the row, outside the chosen folder, where no other row can meet it.
        const std::string chosen = Folder("row" + std::to_string(row++) + "/chosen");
        Make(chosen, c.files);
        const SearchResult result = Search(c.oldFolder, c.fileName, chosen);
        if (c.found)
            ExpectFound(result, c.found->empty() ? chosen : chosen + "/" + *c.found);
        else
            EXPECT_EQ(result.status, SearchStatus::NotFound);
        // Holds for hits and misses alike: a miss here comes from a complete search, not from a
        // limit.
        EXPECT_FALSE(result.cutShort);
    }
}

// The results are compared as strings, so a path joined as "chosen//2019" would fail although it
// names the same folder.
TEST_F(Relocate, ChosenFolderWithTrailingSlashGivesTheSameFolder) {
    const std::string chosen = Folder("chosen");
    Make(chosen, {"2019/報告.doc"});
    ExpectFound(Search(kOld, kDoc, chosen + "/"), chosen + "/2019");
    ExpectFound(Search(kOld, kDoc, chosen + "//"), chosen + "/2019");
}

TEST_F(Relocate, LinksToFoldersAreNeverFollowed) {
    const std::string chosen = Folder("chosen");
    // The document lies at three places outside, so following the link at the top, by the old
    // folder's name or into a subfolder would each give a hit.
    Make(Path("outside"), {"報告.doc", "link/報告.doc", "deeper/報告.doc"});
    // A relative target counts from the folder holding the link, so "../outside" is the folder
    // beside chosen.
    ASSERT_EQ(::symlink("../outside", (chosen + "/link").c_str()), 0);

    // The old folder's last component is the link's own name, so the link is offered both as a
    // trailing folder and as a subfolder.
    const SearchResult result = Search("C:\\link", kDoc, chosen);
    EXPECT_EQ(result.status, SearchStatus::NotFound);
    EXPECT_EQ(result.foldersRead, 1); // the chosen folder alone

    // A link to a file opens the file, so it counts as the document.
    ASSERT_EQ(::symlink("../outside/報告.doc", (chosen + "/報告.doc").c_str()), 0);
    // The folder given is the one holding the link, not the one its target lies in.
    ExpectFound(Search("C:\\link", kDoc, chosen), chosen);
}

// A folder swapped for a link to a folder outside while the search runs (between reading
// a folder and reading its subfolders) leads nowhere: nothing outside is ever reached.
TEST_F(Relocate, AFolderSwappedForALinkDuringTheSearchIsNotFollowed) {
    const std::string chosen = Folder("chosen");
    Make(chosen, {"a/b/", "a/c/d/", "z/"});
    // Mirrors the subfolders waiting in the queue: once a is a link, the paths a/b and a/c/d lead
    // to real documents.
    Make(Path("outside"), {"b/報告.doc", "c/d/報告.doc", "報告.doc"});
    const std::string a = chosen + "/a";
    SearchLimits limits;
    // A report after every folder read lets the callback act at an exact point between two reads.
    limits.progressEvery = 1;
    const auto swapAfterA = [&](int read) {
        if (read == 2) { // chosen, then a: a/b and a/c wait in the queue
            // The real folder is moved out of the chosen one and holds no document, so a search
            // that goes on in it through an open handle finds nothing either.
            fs::rename(a, Path("a-aside"));
            fs::create_symlink(Path("outside"), a);
        }
        return true;
    };
    // Called without the snapshot helper, since the swap itself changes the tree.
    const SearchResult result = FindMovedDoc("C:\\x", kDoc, chosen, swapAfterA, limits);
    EXPECT_EQ(result.status, SearchStatus::NotFound) << result.folder.path;
    // Proves that the callback got as far as the swap; without it, NotFound would only mean that
    // the tree never held the document.
    EXPECT_TRUE(fs::is_symlink(a));
}

TEST_F(Relocate, ChosenFolderMayBeALink) {
    Make(Path("real"), {"a/報告.doc"});
    ASSERT_EQ(::symlink("real", Path("chosen").c_str()), 0);
    // The path keeps the link's name as chosen and is not resolved to "real". Only links met below
    // the chosen folder are refused.
    ExpectFound(Search("C:\\x", kDoc, Path("chosen")), Path("chosen") + "/a");
}

TEST_F(Relocate, UnreadableFoldersArePassedOver) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any folder";
    const std::string chosen = Folder("chosen");
    // The unreadable folder sorts before the readable one, so the search meets the obstacle first
    // and has to go on past it.
    Make(chosen, {"a/x/報告.doc", "b/y/報告.doc"});
    ASSERT_EQ(::chmod((chosen + "/a").c_str(), 0), 0);
    // The snapshots taken in here leave out what lies below a, but still compare a itself, its
    // mode included.
    const SearchResult result = Search("C:\\x", kDoc, chosen);
    ::chmod((chosen + "/a").c_str(), 0755);
    ExpectFound(result, chosen + "/b/y");
}

TEST_F(Relocate, SubfolderDepthIsBounded) {
    struct Case {
        std::string below;
        int depth;
        bool found;
    };
    // Depth counts levels below the chosen folder: a document in 1/2 needs a depth of 2 and is
    // missed with 1. The old folder C:\x has no counterpart here, so no trailing folder can
    // shortcut the way down.
    const Case cases[] = {
        {"1/2/3/4/5/6", 6, true},
        {"1/2/3/4/5/6/7", 6, false},
        {"1/2", 2, true},
        {"1/2", 1, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below);
        const std::string chosen = Folder("row" + std::to_string(row++));
        Make(chosen, {c.below + "/報告.doc"});
        SearchLimits limits;
        limits.depth = c.depth;
        const SearchResult result = Search("C:\\x", kDoc, chosen, {}, limits);
        if (c.found)
            ExpectFound(result, chosen + "/" + c.below);
        else
            EXPECT_EQ(result.status, SearchStatus::NotFound);
    }
}

TEST_F(Relocate, FoldersReadAreBounded) {
    // The chosen folder, a0 to a9, then z: twelve folders in reading order.
    const std::string chosen = Folder("chosen");
    // Made in the order in which they are read, but that order comes from the names and not from
    // the time of creation.
    for (int i = 0; i < 10; ++i)
        Make(chosen, {"a" + std::to_string(i) + "/"});
    Make(chosen, {"z/報告.doc"});
    struct Case {
        int folders;
        SearchStatus status;
        int read;
        bool cutShort;
    };
    // A limit of exactly 12 still reaches z and is not called cut short. With 11 the search ends
    // before z, and cutShort tells that miss apart from a true one.
    const Case cases[] = {
        {12, SearchStatus::Found, 12, false},
        {11, SearchStatus::NotFound, 11, true},
        {1, SearchStatus::NotFound, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folders);
        SearchLimits limits;
        limits.folders = c.folders;
        const SearchResult result = Search("C:\\x", kDoc, chosen, {}, limits);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.foldersRead, c.read);
        EXPECT_EQ(result.cutShort, c.cutShort);
    }
    // Under the default limits all twelve folders are read and nothing is left over, so the miss
    // is final.
    const SearchResult all = Search("C:\\x", "other.doc", chosen);
    EXPECT_EQ(all.status, SearchStatus::NotFound);
    EXPECT_EQ(all.foldersRead, 12);
    EXPECT_FALSE(all.cutShort);
}

TEST_F(Relocate, ProgressIsReportedAndCancels) {
    const std::string chosen = Folder("chosen");
    for (int i = 0; i < 10; ++i)
        Make(chosen, {"a" + std::to_string(i) + "/"});
    Make(chosen, {"z/報告.doc"}); // the twelfth folder read
    struct Case {
        int cancelAt; // 0: never
        SearchStatus status;
        std::vector<int> calls;
        int read;
    };
    // With a report every 4 folders the calls come at 4 and 8. There is none at 12, because the
    // twelfth folder holds the document and the search ends there. A refusal at 8 stops with
    // exactly 8 folders read.
    const Case cases[] = {
        {0, SearchStatus::Found, {4, 8}, 12},
        {8, SearchStatus::Cancelled, {4, 8}, 8},
        {4, SearchStatus::Cancelled, {4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        std::vector<int> calls;
        SearchLimits limits;
        limits.progressEvery = 4;
        const SearchResult result = Search(
            "C:\\x", kDoc, chosen,
            [&](int read) {
                calls.push_back(read);
                // Counts start at 4 here, so a cancelAt of 0 never matches and the search runs on.
                return read != c.cancelAt;
            },
            limits);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(result.foldersRead, c.read);
    }
}

TEST_F(Relocate, NamesThatCannotBeLookedUpFindNothing) {
    const std::string chosen = Folder("chosen");
    // Gives the odd names something to hit: "2019/報告.doc" exists as a path, and "x\0y" cut at its
    // null would name the folder x.
    Make(chosen, {"2019/報告.doc", "x/"});
    // The explicit length keeps the null and the "y" behind it; built from the literal alone, the
    // string would end at "x".
    for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                    std::string("2019/") + kDoc, std::string("x\0y", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Search(kOld, name, chosen).status, SearchStatus::NotFound);
    }
    // A chosen folder that does not exist is an ordinary miss, not an exception.
    EXPECT_EQ(Search(kOld, kDoc, Path("missing")).status, SearchStatus::NotFound);
}

TEST_F(Relocate, FoundFolderIsGivenInCodePage932WhereItFits) {
    // The found folder's bytes are the row's folder, "/" and the subfolder's name.
    const std::size_t room = decltype(TDocRecord::DocFolder)::Capacity - Path("row0").size() - 1;
    struct Case {
        std::string sub;
        std::optional<std::string> bytes; // after the row's folder and "/"
        FolderFit fit;
    };
    // A folder one byte too long still comes with its bytes, and only the fit tells it apart.
    // Hangul has no place in code page 932, so that row has no bytes at all.
    const Case cases[] = {
        {"資料", kShiryo, FolderFit::Fits},
        {std::string(room, 'f'), std::string(room, 'f'), FolderFit::Fits},
        {std::string(room + 1, 'g'), std::string(room + 1, 'g'), FolderFit::TooLong},
        {"한국", std::nullopt, FolderFit::NotHoldable},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        const std::string chosen = Folder("row" + std::to_string(row++));
        Make(chosen + "/" + c.sub, {"報告.doc", "other.doc"});
        const std::optional<std::string> bytes =
            c.bytes ? std::optional(chosen + "/" + *c.bytes) : std::nullopt;

        const SearchResult result = Search("C:\\x", kDoc, chosen);
        ASSERT_EQ(result.status, SearchStatus::Found);
        EXPECT_EQ(result.folder.path, chosen + "/" + c.sub);
        EXPECT_EQ(result.folder.bytes, bytes);
        EXPECT_EQ(result.folder.fit, c.fit);

        // The others moved along are measured by the same rule.
        TDocList list = storetest::Filled(0);
        FillDocSlot(list, 0, 1, kDoc, "C:\\x", "", "");
        FillDocSlot(list, 1, 2, "other.doc", "C:\\x", "", "");
        // Slot 0 is the document already found, so the single result has to be slot 1.
        const std::vector<MovedDoc> moved =
            FindMovedAlongside(list, 2, 0, "C:\\x", result.folder.path);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].index, 1);
        EXPECT_EQ(moved[0].folder.bytes, bytes);
        EXPECT_EQ(moved[0].folder.fit, c.fit);
    }
}

TEST_F(Relocate, OthersUnderTheOldFolderFoundUnderTheNewOneMoveAlong) {
    const std::string target = Folder("new");
    // With the "/" between them, target and this name come to Capacity + 1 bytes, just one too
    // many.
    const std::string longName(decltype(TDocRecord::DocFolder)::Capacity - target.size(), 'l');
    // Nearly every name in the slots exists below the new folder, so a slot left out was refused
    // for its old folder, its place or the count, not for want of a file.
    Make(target, {"報告.doc", "a.doc", "sub/b.doc", "c.doc", "d.doc", "e.doc", "f.doc", "i.doc",
                  "k.doc", longName + "/j.doc"});
    // This is where new/../x would lead.
    Make(Path("x"), {"g.doc"});
    Make(Path("outside"), {"h.doc"});
    ASSERT_EQ(::symlink("../outside", (target + "/link").c_str()), 0);

    struct Slot {
        std::string folder;
        std::string name;
    };
    const std::string old2018 = "C:\\" + kShiryo + "\\2018";
    const Slot slots[] = {
        {kOld, kDoc},                                 // 0: the one searched for
        {kOld, "a.doc"},                              // 1: moves
        {kOld + "\\sub", "b.doc"},                    // 2: moves to new/sub
        {kOld, "missing.doc"},                        // 3: not found
        {old2018, "c.doc"},                           // 4: another folder
        {"D:\\" + kShiryo + "\\2019", "d.doc"},       // 5: another drive
        {kOld + "0", "e.doc"},                        // 6: 20190 is not below 2019
        {"C:\\\\" + kShiryo + "\\\\2019\\", "f.doc"}, // 7: moves
        {kOld + "\\..\\x", "g.doc"},                  // 8: would leave new
        {kOld + "\\link", "h.doc"},                   // 9: would follow a link
        {"C:\\" + kShiryo, "i.doc"},                  // 10: above the old folder
        {kOld + "\\" + longName, "j.doc"},            // 11: moves, too long
        {kOld, "k.doc"},                              // 12: behind the count
    };
    TDocList list = storetest::Filled(0);
    for (int i = 0; i < 13; ++i)
        FillDocSlot(list, i, i + 1, slots[i].name, slots[i].folder, "", "");

    const std::vector<std::string> before = Tree();
    // A count of 12 covers slots 0 to 11, and slot 0 is the one searched for. Slot 12 would
    // qualify by its folder and name but lies behind the count.
    const std::vector<MovedDoc> moved = FindMovedAlongside(list, 12, 0, kOld, target);
    EXPECT_EQ(Tree(), before);

    struct Expected {
        int index;
        std::string path;
        FolderFit fit;
    };
    // In the order of the slots. Slot 2 keeps its path below the old folder: C:\資料\2019\sub
    // becomes new/sub.
    const Expected expected[] = {
        {1, target, FolderFit::Fits},
        {2, target + "/sub", FolderFit::Fits},
        {7, target, FolderFit::Fits},
        {11, target + "/" + longName, FolderFit::TooLong},
    };
    // Has to stop the test on a mismatch, since the loop indexes expected by the size of moved.
    ASSERT_EQ(moved.size(), std::size(expected));
    for (std::size_t i = 0; i < moved.size(); ++i) {
        EXPECT_EQ(moved[i].index, expected[i].index);
        EXPECT_EQ(moved[i].folder.path, expected[i].path);
        EXPECT_EQ(moved[i].folder.bytes, expected[i].path); // ASCII: the same bytes
        EXPECT_EQ(moved[i].folder.fit, expected[i].fit);
    }

    // A count of 0 is valid and gives nothing, even though the index 0 then lies outside it.
    // Counts below 0 or above MaxDocs throw.
    EXPECT_TRUE(FindMovedAlongside(list, 0, 0, kOld, target).empty());
    EXPECT_THROW(FindMovedAlongside(list, MaxDocs + 1, 0, kOld, target), std::out_of_range);
    EXPECT_THROW(FindMovedAlongside(list, -1, 0, kOld, target), std::out_of_range);
}

// Here the old folder is a real one on this disk, so a document can be present in both places; one
// that is still in its old place is not reported.
TEST_F(Relocate, DocumentsStillInTheirPlaceStayThere) {
    const std::string old = Folder("old");
    const std::string target = Folder("new");
    Make(old, {"kept.doc", "sub/kept.doc"});
    Make(target, {"self.doc", "kept.doc", "gone.doc", "sub/kept.doc", "sub/gone.doc"});
    TDocList list = storetest::Filled(0);
    // Slot 0 is gone from the old folder and present in the new one, yet is not listed, because it
    // is the document searched for.
    FillDocSlot(list, 0, 1, "self.doc", old, "", "");
    FillDocSlot(list, 1, 2, "kept.doc", old, "", "");
    FillDocSlot(list, 2, 3, "gone.doc", old, "", "");
    FillDocSlot(list, 3, 4, "kept.doc", old + "/sub", "", "");
    FillDocSlot(list, 4, 5, "gone.doc", old + "/sub", "", "");

    const std::vector<MovedDoc> moved = FindMovedAlongside(list, 5, 0, old, target);
    // Only the two gone.doc slots remain. The sub folder shows that the old place is checked for
    // each slot's own folder, not just for the top one.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].index, 2);
    EXPECT_EQ(moved[0].folder.path, target);
    EXPECT_EQ(moved[1].index, 4);
    EXPECT_EQ(moved[1].folder.path, target + "/sub");
}

} // namespace
