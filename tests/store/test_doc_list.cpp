/*
 * Checks the list of 25 document records down to single bytes: counting, filling, clearing and
 * removing slots, and splitting a path into folder and name. A text field is a length byte
 * followed by a fixed array, and a shorter value leaves older bytes behind it. The list tests
 * therefore start from a list filled with a known byte and compare afterwards either the whole
 * list as bytes or, through Raw, what lies past a value. Abcd builds a four-slot list for removal,
 * and ExpectSlot holds a slot against the values and tails written down in a SlotAfter.
 */
#include "tests/support/RecordLayout.h"
#include "tests/support/TestFiles.h"

#include "store/DocList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace {

using namespace store;
using storetest::Bytes;
using storetest::Filled;
using namespace testsupport;

// Ignores Len, so bytes left over behind the current value show up too; n must not exceed the
// field's capacity.
template <std::size_t C> std::string Raw(const ShortString<C>& s, std::size_t n) {
    return std::string(s.Data, n);
}

// The slots are used when their file name is set; the other fields do not count.
TEST(CountDocs, CountsTheRunFromSlotZero) {
    struct Case {
        std::vector<int> named;
        int count;
    };
    const Case cases[] = {
        {{}, 0},
        {{0, 1, 2, 7}, 3}, // a used slot behind an empty one is not counted
        {{1, 2}, 0},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         25},
    };
    for (const Case& c : cases) {
        // With the folder, type and memo set in all 25 slots, a check that looked at those fields
        // would report 25 for each case.
        TDocList list = Filled(0);
        for (TDocRecord& slot : list) {
            slot.DocFolder.assign("/d");
            slot.DocType.assign("t");
            slot.DocMemo.assign("m");
        }
        for (int i : c.named)
            list[i].DocFilename.assign("x.doc");
        EXPECT_EQ(CountDocs(list), c.count);
        // Use is decided slot by slot, without regard to the count: for {0, 1, 2, 7} the count is
        // 3, yet slot 7 still reads as used.
        for (int i = 0; i < MaxDocs; ++i)
            EXPECT_EQ(IsDocSlotUsed(list, i),
                      std::find(c.named.begin(), c.named.end(), i) != c.named.end());
    }
}

TEST(FillDocSlot, WritesOnlyLengthAndValueBytesAtTheirOffsets) {
    // 0xEE stands in each byte beforehand, so a write outside the length and value bytes, such as
    // zeroing the rest of a field, shows in the comparison.
    TDocList list = Filled(0xEE);
    FillDocSlot(list, 1, -2, "ab", "/dir", "t", "memo");

    std::string expected = Bytes(Filled(0xEE));
    // Slot 1 starts one record in. Each replacement below is as long as what it replaces, for
    // example 1 + 4 bytes for "/dir", so later offsets stay right.
    const std::size_t base = kRecordSize;
    expected.replace(base + DocNoAt, 4, "\xFE\xFF\xFF\xFF"); // -2, little-endian
    // The letters are written as hex escapes because a and b are hex digits: "\x02ab" would be
    // read as one long escape.
    expected.replace(base + FileNameAt, 3, "\x02\x61\x62");  // "ab"
    expected.replace(base + FolderAt, 5, "\x04/dir");
    expected.replace(base + TypeAt, 2, "\x01t");
    expected.replace(base + MemoAt, 5, "\x04memo");
    EXPECT_EQ(Bytes(list), expected);
}

TEST(FillDocSlot, CutsAtTheCapacityInBytes) {
    const std::string a = "\x82\xA0"; // あ
    const std::string i = "\x82\xA2"; // い
    // 15 × 2 = 30 and 63 × 2 = 126 bytes, each one short of a capacity (31 and 127), so the next
    // double-byte character straddles the limit.
    std::string thirtyBytes, hundredTwentySixBytes;
    for (int k = 0; k < 15; ++k)
        thirtyBytes += a;
    for (int k = 0; k < 63; ++k)
        hundredTwentySixBytes += a;

    struct Case {
        std::string text, short31, long127;
    };
    // The columns are the input, what a 31-byte field keeps and what a 127-byte field keeps. In
    // the last row the text is 128 bytes: the long field keeps 126 and one lead byte, the short
    // one 30 and one lead byte.
    const Case cases[] = {
        {"", "", ""},
        {std::string(31, 'n'), std::string(31, 'n'), std::string(31, 'n')},
        {std::string(40, 'n'), std::string(31, 'n'), std::string(40, 'n')},
        {std::string(200, 'm'), std::string(31, 'm'), std::string(127, 'm')},
        // A double-byte character across the limit leaves its lead byte last.
        {thirtyBytes + i, thirtyBytes + "\x82", thirtyBytes + i},
        {hundredTwentySixBytes + i, thirtyBytes + "\x82", hundredTwentySixBytes + "\x82"},
    };
    for (const Case& c : cases) {
        TDocList list = Filled(0);
        // Slot 24 is the last one, and the same text goes into all four fields so that both
        // capacities are tried at once.
        FillDocSlot(list, 24, 25, c.text, c.text, c.text, c.text);
        const TDocRecord& slot = list[24];
        EXPECT_EQ(slot.DocNo, 25);
        EXPECT_EQ(std::size_t{slot.DocFilename.Len}, c.short31.size());
        EXPECT_EQ(slot.DocFilename.value(), c.short31);
        EXPECT_EQ(slot.DocType.value(), c.short31);
        EXPECT_EQ(std::size_t{slot.DocFolder.Len}, c.long127.size());
        EXPECT_EQ(slot.DocFolder.value(), c.long127);
        EXPECT_EQ(slot.DocMemo.value(), c.long127);
        EXPECT_EQ(list[23].DocMemo.Len, 0); // the next record is untouched
    }
}

TEST(FillDocSlot, ShorterValueLeavesTheOldTail) {
    TDocList list = Filled(0);
    FillDocSlot(list, 0, 1, "ABCDEF", "/folder", "type", "memo text");
    // Only the new bytes are laid over the old: "xy" on "ABCDEF" gives "xyCDEF" with length 2, and
    // an empty folder changes nothing but its length byte.
    FillDocSlot(list, 0, 1, "xy", "", "T", "m");
    EXPECT_EQ(list[0].DocFilename.Len, 2);
    // The length is passed because the seventh byte is a NUL from the zeroed list, where a plain
    // literal would end.
    EXPECT_EQ(Raw(list[0].DocFilename, 7), std::string("xyCDEF\0", 7));
    EXPECT_EQ(list[0].DocFolder.Len, 0);
    EXPECT_EQ(Raw(list[0].DocFolder, 7), "/folder");
    EXPECT_EQ(Raw(list[0].DocType, 4), "Type");
    EXPECT_EQ(Raw(list[0].DocMemo, 9), "memo text");
    EXPECT_EQ(list[0].DocMemo.value(), "m");
}

TEST(ShortString, ReadsNoFurtherThanItsFieldWhenTheLengthByteIsTooLarge) {
    TDocList list = Filled('q');
    // A list can hold any length byte from 0 to 255, so value() has to stop at the capacity: 200
    // reads as 31 bytes and 255 as 127.
    list[0].DocFilename.Len = 200;
    list[0].DocFolder.Len = 255;
    EXPECT_EQ(list[0].DocFilename.value(), std::string(31, 'q'));
    EXPECT_EQ(list[0].DocFolder.value(), std::string(127, 'q'));
    EXPECT_TRUE(IsDocSlotUsed(list, 0));
}

TEST(ClearDocSlots, ZeroesOnlyTheLengthBytesOfTheFirstSlots) {
    for (int count : {0, 3, 25}) {
        TDocList list = Filled(0x41);
        ClearDocSlots(list, count);
        // The expected bytes are the untouched fill with a zero at each length position of the
        // first count slots; the numbers and the old text must keep 0x41.
        std::string expected = Bytes(Filled(0x41));
        for (int s = 0; s < count; ++s)
            for (const TextField& field : kTextFields)
                expected[s * kRecordSize + field.at] = '\0';
        EXPECT_EQ(Bytes(list), expected) << count;
    }
    // 25 is the largest count accepted; one more would reach behind the last record.
    TDocList list = Filled(0);
    EXPECT_THROW(ClearDocSlots(list, 26), std::out_of_range);
}

// Slot j holds the file name n×'A'+j, folder n×'a'+j, type n×'0'+j, memo n×'p'+j,
// with n = 1, 8, 4, 2 for A, B, C, D, so that moved values and left tails show.
TDocList Abcd() {
    TDocList list = Filled(0);
    // Unequal lengths make leftovers visible: C's 4 bytes over B's 8 leave four B's, and D's 2
    // over C's 4 leave two C's.
    const std::size_t lengths[] = {1, 8, 4, 2};
    for (int j = 0; j < 4; ++j) {
        const std::size_t n = lengths[j];
        FillDocSlot(list, j, j + 1, std::string(n, char('A' + j)), std::string(n, char('a' + j)),
                    std::string(n, char('0' + j)), std::string(n, char('p' + j)));
    }
    return list;
}

// All four raw strings of one entry must have the same length, because ExpectSlot takes the number
// of bytes to compare from the first.
struct SlotAfter {
    std::array<std::string, 4> values; // file name, folder, type, memo
    std::array<std::string, 4> raw;    // the first bytes of each field, value and tail
};

// Compares the value that the length byte admits and then the stored bytes, so it tells a slot
// that was emptied from one that was wiped.
void ExpectSlot(const TDocRecord& slot, int docNo, const SlotAfter& after) {
    EXPECT_EQ(slot.DocNo, docNo);
    EXPECT_EQ(slot.DocFilename.value(), after.values[0]);
    EXPECT_EQ(slot.DocFolder.value(), after.values[1]);
    EXPECT_EQ(slot.DocType.value(), after.values[2]);
    EXPECT_EQ(slot.DocMemo.value(), after.values[3]);
    const std::size_t n = after.raw[0].size();
    EXPECT_EQ(Raw(slot.DocFilename, n), after.raw[0]);
    EXPECT_EQ(Raw(slot.DocFolder, n), after.raw[1]);
    EXPECT_EQ(Raw(slot.DocType, n), after.raw[2]);
    EXPECT_EQ(Raw(slot.DocMemo, n), after.raw[3]);
}

TEST(RemoveDocSlot, ClosesTheGapAndKeepsEveryNumber) {
    const SlotAfter a{{"A", "a", "0", "p"}, {"A", "a", "0", "p"}};
    const SlotAfter b{{"BBBBBBBB", "bbbbbbbb", "11111111", "qqqqqqqq"},
                      {"BBBBBBBB", "bbbbbbbb", "11111111", "qqqqqqqq"}};
    const SlotAfter c{{"CCCC", "cccc", "2222", "rrrr"}, {"CCCC", "cccc", "2222", "rrrr"}};
    // C moved into B's slot: the length is 4, and the last four of B's 8 bytes stay behind it.
    const SlotAfter cOverB{{"CCCC", "cccc", "2222", "rrrr"},
                           {"CCCCBBBB", "ccccbbbb", "22221111", "rrrrqqqq"}};
    const SlotAfter dOverC{{"DD", "dd", "33", "ss"}, {"DDCC", "ddcc", "3322", "ssrr"}};
    const SlotAfter emptiedD{{"", "", "", ""}, {"DD", "dd", "33", "ss"}};
    const SlotAfter emptiedA{{"", "", "", ""}, {"A", "a", "0", "p"}};

    struct Case {
        int index, rows;
        std::vector<SlotAfter> slots;
    };
    // Removing slot 1 of 4 moves C and D down one and empties slot 3. With one row there is
    // nothing to move, so slot 0 is just emptied.
    const Case cases[] = {
        {1, 4, {a, cOverB, dOverC, emptiedD}},
        {3, 4, {a, b, c, emptiedD}},
        {0, 1, {emptiedA}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "RemoveDocSlot(" << k.index << ", " << k.rows << ")");
        TDocList list = Abcd();
        const TDocList before = list;
        RemoveDocSlot(list, k.index, k.rows);
        // The number belongs to the position and does not move with the text: slot j still has j +
        // 1, even once it is emptied.
        for (int j = 0; j < k.rows; ++j)
            ExpectSlot(list[j], j + 1, k.slots[j]);
        // Slots from rows on must stay byte for byte the same. For (0, 1) those include B, C and
        // D, yet the count is 0 because slot 0 is now empty.
        EXPECT_EQ(Bytes(list).substr(k.rows * DocRecordSize),
                  Bytes(before).substr(k.rows * DocRecordSize));
        EXPECT_EQ(CountDocs(list), k.rows - 1);
    }
}

TEST(RemoveDocSlot, CopiesNoMoreThanTheFieldHolds) {
    TDocList list = Filled('z');
    // Both lengths exceed their fields. The move has to store the cut length, 31 or 127, and not
    // pass the oversized byte on.
    list[1].DocFilename.Len = 250;
    list[1].DocMemo.Len = 255;
    RemoveDocSlot(list, 0, 2);
    EXPECT_EQ(list[0].DocFilename.Len, 31);
    EXPECT_EQ(list[0].DocMemo.Len, 127);
    EXPECT_EQ(list[0].DocFilename.value(), std::string(31, 'z'));
}

TEST(RemoveDocSlot, RefusesSlotsOutsideTheRows) {
    TDocList list = Abcd();
    const std::string before = Bytes(list);
    // The index must be below rows, so 4 of 4 is one too far, and rows may not exceed 25. The
    // check comes before the first write, as the unchanged bytes show.
    EXPECT_THROW(RemoveDocSlot(list, 4, 4), std::out_of_range);
    EXPECT_THROW(RemoveDocSlot(list, 0, 26), std::out_of_range);
    EXPECT_EQ(Bytes(list), before);
}

TEST(SplitPath, SplitsAtTheLastSlash) {
    struct Case {
        std::string path, folder, name;
    };
    // The name is what follows the last "/". The folder drops that slash unless it is the root or
    // another slash stands before it. Searching by bytes works in code page 932 because 0x2F is
    // never the second byte of a character, while 0x5C can be.
    const Case cases[] = {
        {"/a/b/c.doc", "/a/b", "c.doc"},
        {"/\x95\xF1\x8D\x90.doc", "/", "\x95\xF1\x8D\x90.doc"}, // the root keeps its "/"
        {"/", "/", ""},
        {"/a/", "/a", ""},
        {"c.doc", "", "c.doc"},
        {"", "", ""},
        {"a//c.doc", "a//", "c.doc"}, // a doubled separator stays
        {"//c.doc", "//", "c.doc"},
        {"x:/c.doc", "x:", "c.doc"},                             // ":" is an ordinary byte here
        {"\\a\\b.doc", "", "\\a\\b.doc"},                        // and so is "\"
        {"/\x95\x5C/\x95\x5C.doc", "/\x95\x5C", "\x95\x5C.doc"}, // 表 ends in 0x5C
    };
    for (const Case& c : cases) {
        const PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
    }
}

} // namespace
