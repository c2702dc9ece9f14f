/*
 * Exercises the search through list files, from decoding code page 932 and splitting a query into
 * words, through matching with hiragana and katakana treated alike or apart, to whole runs over
 * lists on disk. The fixtures write lists as record bytes, hand the split query to a searcher and
 * gather the hits from its callback as plain strings. One searcher serves all searches of a test,
 * so what it remembers between them is tested as well. A second fixture sets the searcher's clock
 * by hand, since a list's times measured against that clock decide whether the list is opened
 * again.
 */
#include "tests/support/TestFiles.h"

#include "store/Cp932.h"
#include "store/Search.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

using namespace store;
using namespace storetest;

// Throws when a character has no place in code page 932, so an unsuitable literal fails at once
// and does not reach a list.
std::string Sjis(const char* utf8) { return cp932::FromUtf8(utf8).value(); }

// A small decoder of its own, so that the expected texts do not come from the code under test. It
// takes well-formed UTF-8 for granted and checks no continuation byte.
std::u16string U16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead byte. For 契, E5 A5 91, n is 3 and the mask
        // 0F: 5, then 5 << 6 | 25 = 165, then 165 << 6 | 11 = 5951, all in hex, which is U+5951.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Beyond the 16-bit range a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its
        // upper bits give D83D and its low ten bits DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += static_cast<std::size_t>(n);
    }
    return out;
}

TEST(SearchDecode, GivesWhatTheDisplayDecodingGivesForEveryByteAndPair) {
    // Covers all 256 single bytes and all 65536 pairs, lone lead bytes and impossible trail bytes
    // included. The first difference ends the test, so that one fault does not print thousands of
    // lines.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        ASSERT_EQ(DecodeCp932(one), U16(cp932::ToUtf8(one))) << b;
        // Each pair stands between letters, so that a cut or a swallowed byte shows.
        for (int t = 0; t < 256; ++t) {
            const std::string text = "a" + one + std::string(1, static_cast<char>(t)) + "z";
            ASSERT_EQ(DecodeCp932(text), U16(cp932::ToUtf8(text))) << b << " " << t;
        }
    }
    EXPECT_EQ(DecodeCp932(Sjis("報告") + "\x95"), u"報告"); // a cut character is dropped
}

TEST(SearchWords, SplitAtEverySpaceKind) {
    // Leading, trailing and repeated spaces must make no empty word, since an empty word is found
    // in every text, as the "abc" row of the next test shows.
    const struct {
        const char* query;
        std::vector<std::u16string> words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"契約", {u"契約"}},
        {" 契約  2019 ", {u"契約", u"2019"}},
        {"契約\u30002019\u3000\u3000a", {u"契約", u"2019", u"a"}},
        {"a\tb", {u"a", u"b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitWords(U16(c.query)), c.words) << c.query;
}

TEST(SearchWords, HiraganaMatchesKatakanaOnlyWhenAsked) {
    // The position counts UTF-16 units: in 報告書の控え the word ノ控 starts at 3. Katakana may stand in
    // the text or in the word, so both sides have to be folded. ゟ (U+309F) and ヿ (U+30FF) lie 0x60
    // apart just like true pairs, so a fold by distance alone would wrongly join them.
    const struct {
        const char* text;
        const char* word;
        bool kanaEqual;
        std::size_t at;
    } cases[] = {
        {"カタカナの資料", "かたかな", true, 0},
        {"カタカナの資料", "かたかな", false, std::u16string::npos},
        {"ひらがな", "ヒラガナ", true, 0},
        {"いすゞ自動車", "イスヾ", true, 0},
        {"報告書の控え", "ノ控", true, 3},
        {"報告書", "報告書類", true, std::u16string::npos},
        {"abc", "", true, 0},
        // The first and last of the folded range, and the two iteration marks.
        {"ァ", "ぁ", true, 0},
        {"ヶ", "ゖ", true, 0},
        {"ヽ", "ゝ", true, 0},
        {"ヾ", "ゞ", true, 0},
        {"ァ", "ぁ", false, std::u16string::npos},
        {"ゟ", "ヿ", true, std::u16string::npos}, // beside the range: no pair
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindWord(U16(c.text), U16(c.word), c.kanaEqual), c.at)
            << c.text << " / " << c.word << " " << c.kanaEqual;
}

class Search : public TempDirTest {
protected:
    // Texts are UTF-8 literals here; Write turns them into code page 932.
    struct Reg {
        const char *fileName, *folder, *docType, *memo;
    };
    // Fills the slots from 0 without a gap and numbers them from 1, which makes the unbroken run a
    // search goes through. The whole list is written each time, so the file size does not depend
    // on the number of registrations.
    void Write(const std::string& name, const std::vector<Reg>& regs) {
        TDocList list{};
        for (std::size_t i = 0; i < regs.size(); ++i)
            FillDocSlot(list, static_cast<int>(i), static_cast<int>(i + 1), Sjis(regs[i].fileName),
                        Sjis(regs[i].folder), Sjis(regs[i].docType), Sjis(regs[i].memo));
        WriteBytes(Path(name), Bytes(list));
    }
    // Slot and file name of every hit, in the order they came.
    std::vector<std::string> Find(const std::vector<std::string>& names, const char* query,
                                  bool kanaEqual = true) {
        // The hits become strings inside the callback, so nothing of a batch has to outlive the
        // call.
        outcome = searcher.Search(
            dir, {names}, {SplitWords(U16(query)), kanaEqual},
            [&](std::vector<SearchHit>&& hits) {
                for (const SearchHit& hit : hits)
                    found.push_back(cp932::ToUtf8(hit.listName) + ":" + std::to_string(hit.slot) +
                                    ":" + cp932::ToUtf8(hit.Text(ListTexts::FileName)));
            },
            [](int) { return true; });
        // Emptied for the next call, so that each result holds the hits of one search only. The
        // outcome stays, for the test to look at.
        auto result = found;
        found.clear();
        return result;
    }
    // The texts come here decoded; folding is the window side's, so none here.
    ListSearcher searcher{[](std::u16string_view text) { return std::u16string(text); }};
    // Belongs to the latest search; each Find overwrites it.
    SearchOutcome outcome;
    std::vector<std::string> found;
};

TEST_F(Search, FindsRegistrationsHoldingEveryWordInAnyOfTheirTexts) {
    // Slot 0 holds 契約 in its name and 2019 in its folder, so the words of one query may be spread
    // over different texts of a registration. Slot 1 shares the folder but lacks 契約.
    Write("a.pwl", {{"契約書.pdf", "/資料/2019", "契約", "株式会社山田との取引"},
                    {"見積.xls", "/資料/2019", "見積", "山田"},
                    {"contract.doc", "/docs", "Contract", "2019 signed"}});
    Write("b.pwl", {{"議事録.txt", "/資料/2020", "議事録", "やまだ 出席"}});
    const std::vector<std::string> names = {"a.pwl", "b.pwl"};
    EXPECT_EQ(Find(names, "契約 2019"), (std::vector<std::string>{"a.pwl:0:契約書.pdf"}));
    EXPECT_EQ(Find(names, "山田"),
              (std::vector<std::string>{"a.pwl:0:契約書.pdf", "a.pwl:1:見積.xls"}));
    EXPECT_EQ(Find(names, "2019"),
              (std::vector<std::string>{"a.pwl:0:契約書.pdf", "a.pwl:1:見積.xls",
                                        "a.pwl:2:contract.doc"}));
    // ASCII is folded here; a word must be folded as the texts are.
    EXPECT_EQ(Find(names, "contract signed"), (std::vector<std::string>{"a.pwl:2:contract.doc"}));
    // Matches the やまだ in the memo by kana alone; 山田 in the other list is not found by its reading.
    EXPECT_EQ(Find(names, "ヤマダ"), (std::vector<std::string>{"b.pwl:0:議事録.txt"}));
    EXPECT_EQ(Find(names, "ヤマダ", false), std::vector<std::string>{});
    // Both words occur, but in different lists: all of them must meet in one registration.
    EXPECT_EQ(Find(names, "契約 2020"), std::vector<std::string>{});
    // A query without words gives no hit at all rather than every registration. The counts below
    // belong to this search, so both lists were still counted as read.
    EXPECT_EQ(Find(names, "  "), std::vector<std::string>{});
    EXPECT_EQ(outcome.listsRead, 2);
    EXPECT_EQ(outcome.unreadable, 0);
}

TEST_F(Search, CountsListsThatCannotBeReadAndReadsNothingElse) {
    Write("good.pwl", {{"報告.doc", "/d", "t", "報告"}});
    Write("held.pwl", {{"報告.doc", "/d", "t", "報告"}});
    ASSERT_EQ(::mkdir(Path("folder.pwl").c_str(), 0755), 0);
    // Its content is a proper list, so only the name can rule it out.
    Write("notalist.txt", {{"報告.doc", "/d", "t", "報告"}});
    const std::string before = ReadBytes(Path("good.pwl"));
    struct stat was {};
    ASSERT_EQ(::stat(Path("good.pwl").c_str(), &was), 0);
    // Held to the end of the test, so the search has to give up on this list and not wait for the
    // lock.
    HeldLock held(Path("held.pwl"), LOCK_EX);
    EXPECT_EQ(Find({"good.pwl", "held.pwl", "folder.pwl", "gone.pwl", "notalist.txt"}, "報告"),
              (std::vector<std::string>{"good.pwl:0:報告.doc"}));
    // Lists that fail count as read too: five were asked for, and the held, the folder, the
    // missing and the misnamed one make four unreadable.
    EXPECT_EQ(outcome.listsRead, 5);
    EXPECT_EQ(outcome.unreadable, 4);
    EXPECT_EQ(outcome.hits, 1);
    struct stat is {};
    ASSERT_EQ(::stat(Path("good.pwl").c_str(), &is), 0);
    // Content and modification time together show that the list was only read; writing back the
    // same bytes would still move the time.
    EXPECT_EQ(ReadBytes(Path("good.pwl")), before);
    EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
}

TEST_F(Search, SeesEveryChangeOfAListSinceTheLastSearch) {
    Write("a.pwl", {{"古い.doc", "/d", "t", "m"}});
    EXPECT_EQ(Find({"a.pwl"}, "古い"), (std::vector<std::string>{"a.pwl:0:古い.doc"}));
    // Same size, same second: only the content and the change time differ.
    Write("a.pwl", {{"新し.doc", "/d", "t", "m"}});
    // Asking for the old text first shows that what was remembered is gone, not merely joined by
    // the new.
    EXPECT_EQ(Find({"a.pwl"}, "古い"), std::vector<std::string>{});
    EXPECT_EQ(Find({"a.pwl"}, "新し"), (std::vector<std::string>{"a.pwl:0:新し.doc"}));
    ASSERT_EQ(::unlink(Path("a.pwl").c_str()), 0);
    // A deleted list must not live on in memory: its hits vanish and it counts as unreadable.
    EXPECT_EQ(Find({"a.pwl"}, "新し"), std::vector<std::string>{});
    EXPECT_EQ(outcome.unreadable, 1);
}

TEST_F(Search, PlainAsciiTextsAreFoldedAtEveryLetter) {
    // Plain ASCII never reaches the fold: its case is folded here.
    Write("a.pwl", {{"AZ.doc", "/d", "@[", "`{"}});
    EXPECT_EQ(Find({"a.pwl"}, "az.doc"), (std::vector<std::string>{"a.pwl:0:AZ.doc"}));
    EXPECT_EQ(Find({"a.pwl"}, "a"), (std::vector<std::string>{"a.pwl:0:AZ.doc"}));
    EXPECT_EQ(Find({"a.pwl"}, "z"), (std::vector<std::string>{"a.pwl:0:AZ.doc"}));
    // The neighbours of A and Z stay as they are.
    EXPECT_EQ(Find({"a.pwl"}, "@[ `{"), (std::vector<std::string>{"a.pwl:0:AZ.doc"}));
    // "[" is 5B and "{" is 7B, the same 20 hex apart as a capital and its small letter, so a fold
    // reaching one step past Z would bring the two together.
    EXPECT_EQ(Find({"a.pwl"}, "`["), std::vector<std::string>{});
}

// Times of the searcher's clock and of the files, for stamps that are or are not trusted.
class SearchClock : public Search {
protected:
    static constexpr std::int64_t Second = 1'000'000'000;
    static std::int64_t Ns(const timespec& t) { return t.tv_sec * Second + t.tv_nsec; }
    // Takes the later of the two times. After SetModified this is normally the change time, which
    // the system sets to the present and which cannot be set back that way.
    std::int64_t ChangedAt(const std::string& name) {
        struct stat info {};
        EXPECT_EQ(::stat(Path(name).c_str(), &info), 0);
        return std::max(Ns(info.st_mtim), Ns(info.st_ctim));
    }
    // Sets the access and modification times to a full second; the call itself renews the change
    // time.
    void SetModified(const std::string& name, std::time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
    }
    // In nanoseconds, like ChangedAt. The searcher's clock reads this member at each call, so a
    // test sets it right before the search it is meant for.
    std::int64_t now = 0;
    ListSearcher clocked{[](std::u16string_view text) { return std::u16string(text); },
                         [this] { return now; }};
    // Like Find, but with the clocked searcher, the single list a.pwl and the bare file names as
    // results.
    std::vector<std::string> FindClocked(const char* query) {
        std::vector<std::string> hits;
        outcome = clocked.Search(
            dir, {{"a.pwl"}}, {SplitWords(U16(query)), true},
            [&](std::vector<SearchHit>&& found) {
                for (const SearchHit& hit : found)
                    hits.push_back(cp932::ToUtf8(hit.Text(ListTexts::FileName)));
            },
            [](int) { return true; });
        return hits;
    }
};

TEST_F(SearchClock, AStampYoungerThanTheClocksStepIsReadAgain) {
    Write("a.pwl", {{"報告.doc", "/d", "t", "m"}});
    // Read in the tick the file was written in: a write in that tick would not show in
    // its stamp, so the next search opens the file again, and finds it held.
    now = ChangedAt("a.pwl");
    EXPECT_EQ(FindClocked("報告"), std::vector<std::string>{"報告.doc"});
    // The lock serves as a probe: a searcher answering from memory would still give the hit, while
    // one that opens the file fails on it and counts it unreadable.
    HeldLock held(Path("a.pwl"), LOCK_EX);
    EXPECT_EQ(FindClocked("報告"), std::vector<std::string>{});
    EXPECT_EQ(outcome.unreadable, 1);
}

TEST_F(SearchClock, ASettledListIsReadAgainOnceItsStampChanged) {
    Write("a.pwl", {{"古い.doc", "/d", "t", "m"}});
    // A fixed time long past makes the stamp differ for certain from the one set further down,
    // however quickly the two writes follow each other.
    SetModified("a.pwl", 1'500'000'000);
    now = ChangedAt("a.pwl") + 10 * Second;
    EXPECT_EQ(FindClocked("古い"), std::vector<std::string>{"古い.doc"});
    // Settled and unchanged: known, not opened again.
    {
        HeldLock held(Path("a.pwl"), LOCK_EX);
        // The hit comes although the list is locked, so it can only stem from the earlier reading.
        // This is the counterpart to the test before, where the stamp was too young for that.
        EXPECT_EQ(FindClocked("古い"), std::vector<std::string>{"古い.doc"});
    }
    // Same size, a time of its own; as old to the clock.
    Write("a.pwl", {{"新し.doc", "/d", "t", "m"}});
    SetModified("a.pwl", 1'600'000'000);
    // Ten seconds past the new times, the list again counts as settled, so only the changed stamp
    // can be the reason for reading it anew.
    now = ChangedAt("a.pwl") + 10 * Second;
    EXPECT_EQ(FindClocked("古い"), std::vector<std::string>{});
    EXPECT_EQ(FindClocked("新し"), std::vector<std::string>{"新し.doc"});
}

TEST_F(SearchClock, TheFoldersListsAreFoundAgainOnceItChanged) {
    Write("a.pwl", {});
    WriteBytes(Path("\xE6\xB3\xA2\xE3\x80\x9C.pwl"), ""); // 波〜: no list's name
    // "." is the test's own folder. Adding a file renews that folder's times, and the clock is set
    // well past them so that its stamp counts as settled.
    now = ChangedAt(".") + 10 * Second;
    EXPECT_EQ(clocked.ListsOf(dir).names, std::vector<std::string>{"a.pwl"});
    EXPECT_EQ(clocked.ListsOf(dir).passedOver, 1);
    // a.pwl is empty but readable, so the one unreadable list is the file passed over by name:
    // ListsOf hands that count on to the search.
    outcome = clocked.Search(
        dir, clocked.ListsOf(dir), {{u"x"}, true}, [](std::vector<SearchHit>&&) {},
        [](int) { return true; });
    EXPECT_EQ(outcome.unreadable, 1);
    Write("b.pwl", {});
    // The clock has to be moved again, because b.pwl gave the folder a newer time.
    now = ChangedAt(".") + 10 * Second;
    EXPECT_EQ(clocked.ListsOf(dir).names, (std::vector<std::string>{"a.pwl", "b.pwl"}));
}

TEST_F(Search, OnlyTheUnbrokenRunOfRegistrationsCounts) {
    // The word stands in the memo of all three slots, so only the run decides: slot 0 counts, the
    // empty slot 1 ends it, and slot 2 is not reached although it is filled.
    TDocList list{};
    FillDocSlot(list, 0, 1, "a.doc", "/d", "t", "x");
    FillDocSlot(list, 2, 3, "c.doc", "/d", "t", "x"); // behind an empty slot
    list[1].DocMemo.assign("x");                      // an empty slot's leftover text
    WriteBytes(Path("a.pwl"), Bytes(list));
    EXPECT_EQ(Find({"a.pwl"}, "x"), (std::vector<std::string>{"a.pwl:0:a.doc"}));
}

TEST_F(Search, StopsBeforeTheNextListWhenToldTo) {
    for (const char* name : {"a.pwl", "b.pwl", "c.pwl"})
        Write(name, {{"x.doc", "/d", "t", "m"}});
    int hits = 0;
    // The callback gets the number of lists read so far: 1 lets the search go on, 2 stops it. The
    // hits of the second list have been handed over by then, which makes two hits from two lists,
    // and c.pwl is left unread.
    const SearchOutcome stopped = searcher.Search(
        dir, {{"a.pwl", "b.pwl", "c.pwl"}}, {{u"x"}, true},
        [&](std::vector<SearchHit>&& found) { hits += static_cast<int>(found.size()); },
        [](int read) { return read < 2; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.listsRead, 2);
    EXPECT_EQ(hits, 2);
}

} // namespace
