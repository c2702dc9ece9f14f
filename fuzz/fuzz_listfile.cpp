// Arbitrary bytes as a list file, through everything that reads or changes a list.
#include "FuzzSupport.h"
#include "store/Cp932.h"
#include "store/DocList.h"
#include "tests/support/RecordLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace store;
using fuzz::Check;
using fuzz::Image;

using Field = testsupport::TextField;
// CheckFill pairs Fields[k] with the k-th text given to FillDocSlot, so the order of this table
// has to match the order of those arguments.
constexpr auto& Fields = testsupport::kTextFields;

// The raw view of a record, which lets the checks see length bytes and leftovers that value() does
// not show. The stride assumes that the records lie DocRecordSize bytes apart.
const unsigned char* SlotBytes(const TDocList& list, int slot) {
    return reinterpret_cast<const unsigned char*>(list.data()) + slot * DocRecordSize;
}

bool SameBytes(const TDocList& a, const TDocList& b, int slot, std::size_t from, std::size_t n) {
    return std::memcmp(SlotBytes(a, slot) + from, SlotBytes(b, slot) + from, n) == 0;
}

// The list after RemoveDocSlot(index, rows), byte by byte against the list before.
void CheckRemoved(const TDocList& before, const TDocList& after, int index, int rows) {
    for (int slot = 0; slot < MaxDocs; ++slot) {
        // With index 1 and rows 4, slot 0 and the slots from 4 on stay whole, slots 1 and 2 take
        // the texts of 2 and 3, and slot 3 is emptied.
        if (slot < index || slot >= rows) {
            Check(SameBytes(before, after, slot, 0, DocRecordSize), "remove: untouched slot");
            continue;
        }
        // The number belongs to the slot: only the four texts move up, and the first four bytes
        // stay.
        Check(SameBytes(before, after, slot, 0, 4), "remove: DocNo moved");
        for (const Field& f : Fields) {
            const unsigned char newLen = SlotBytes(after, slot)[f.at];
            // The last row has nothing to take over. Only its length bytes become 0; the old value
            // bytes stay behind them.
            if (slot == rows - 1) {
                Check(newLen == 0, "remove: last row not emptied");
                Check(SameBytes(before, after, slot, f.at + 1, f.capacity),
                      "remove: last row's value bytes changed");
                continue;
            }
            // Arbitrary input can hold a length byte above the capacity. A byte of 255 in a field
            // of 31 counts as 31, and the moved field must carry the corrected length.
            const std::size_t moved =
                std::min<std::size_t>(SlotBytes(before, slot + 1)[f.at], f.capacity);
            Check(newLen == moved, "remove: moved length");
            Check(std::memcmp(SlotBytes(after, slot) + f.at + 1,
                              SlotBytes(before, slot + 1) + f.at + 1, moved) == 0,
                  "remove: moved value");
            // A 5-byte value moved over a 12-byte one leaves the last 7 bytes of the old value in
            // place, so these are compared with the same slot, not with the next one.
            Check(SameBytes(before, after, slot, f.at + 1 + moved, f.capacity - moved),
                  "remove: bytes behind the moved value");
        }
    }
}

// The count ends at the first empty slot: all slots before it are used and the one at the count is
// not. Used slots behind a gap are not counted.
void CheckCount(const TDocList& list) {
    const int count = CountDocs(list);
    Check(count >= 0 && count <= MaxDocs, "count range");
    for (int i = 0; i < count; ++i)
        Check(IsDocSlotUsed(list, i), "counted slot is empty");
    if (count < MaxDocs)
        Check(!IsDocSlotUsed(list, count), "slot after the count is used");
}

void CheckDisplay(const TDocList& list) {
    for (const TDocRecord& record : list) {
        // The capacities are written out here rather than taken from Fields, and must change
        // together with the record layout.
        const std::pair<std::string, std::size_t> values[] = {{record.DocFilename.value(), 31},
                                                              {record.DocFolder.value(), 127},
                                                              {record.DocType.value(), 31},
                                                              {record.DocMemo.value(), 127}};
        for (const auto& [value, capacity] : values) {
            Check(value.size() <= capacity, "value longer than its field");
            Check(fuzz::IsUtf8(cp932::ToUtf8(value)), "decoded field is not UTF-8");
        }
    }
}

// A piece of the input, to be written into a slot; may be longer than any field.
std::string Piece(const std::string& input, std::size_t& at, std::size_t length) {
    // Reads round the end of the input. From 10 bytes with at 9 and length 3 it takes bytes 9, 0
    // and 1 and leaves at on 12, so the next piece starts at byte 2.
    std::string piece;
    for (std::size_t k = 0; k < length && !input.empty(); ++k)
        piece += input[(at + k) % input.size()];
    at += length;
    return piece;
}

void CheckFill(const TDocList& before, const std::string& input) {
    // Byte 0 picks the slot, bytes 1 to 4 the number and bytes 5 to 8 the four text lengths. The
    // texts start at 9 and wrap to the front if the input ends there.
    if (input.size() < 9)
        return;
    const int index = static_cast<unsigned char>(input[0]) % MaxDocs;
    std::int32_t number;
    std::memcpy(&number, input.data() + 1, sizeof number);
    std::size_t at = 9;
    std::string texts[4];
    for (int k = 0; k < 4; ++k)
        texts[k] = Piece(input, at, static_cast<unsigned char>(input[5 + k]));

    TDocList after = before;
    FillDocSlot(after, index, number, texts[0], texts[1], texts[2], texts[3]);
    for (int slot = 0; slot < MaxDocs; ++slot)
        if (slot != index)
            Check(SameBytes(before, after, slot, 0, DocRecordSize), "fill: another slot changed");
    Check(std::memcmp(SlotBytes(after, index), &number, 4) == 0, "fill: DocNo");
    for (int k = 0; k < 4; ++k) {
        const Field& f = Fields[k];
        // A length taken from one byte reaches 255, so texts longer than the field occur and must
        // be cut at its capacity.
        const std::size_t n = std::min(texts[k].size(), f.capacity);
        Check(SlotBytes(after, index)[f.at] == n, "fill: length byte");
        Check(std::memcmp(SlotBytes(after, index) + f.at + 1, texts[k].data(), n) == 0,
              "fill: value");
        Check(SameBytes(before, after, index, f.at + 1 + n, f.capacity - n),
              "fill: bytes behind the value");
    }
    // The file name alone decides whether a slot is used; the number and the other texts do not
    // count.
    Check(IsDocSlotUsed(after, index) == !texts[0].empty(), "fill: used");
    CheckCount(after);
}

// Needs input.pwl to hold the raw input still, as the entry point wrote it, because the expected
// tail is taken from there.
void CheckSaves(const TDocList& list, const std::string& input) {
    const std::string& dir = fuzz::ScratchFolder();
    // Saving replaces the first ListFileSize bytes only: a file 900 bytes longer keeps its last
    // 900 bytes.
    const std::string tail = input.size() > ListFileSize ? input.substr(ListFileSize) : "";
    SaveDocList(list, dir, "input.pwl");
    Check(fuzz::ReadFile(dir + "/input.pwl") == std::string(Image(list)) + tail,
          "save: file is not the image and the old tail");

    CreateDocListFile(list, dir, "created.pwl");
    Check(fuzz::ReadFile(dir + "/created.pwl") == Image(list), "create: file is not the image");
    TDocList back{};
    LoadDocList(back, dir, "created.pwl", Access::ReadOnly);
    Check(Image(back) == Image(list), "create: loads back differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string& dir = fuzz::ScratchFolder();
    fuzz::WriteFile(dir + "/input.pwl", input);

    // Starts zeroed, which the check for short files below relies on: bytes that the file does not
    // reach must still be 0.
    TDocList list{};
    LoadDocList(list, dir, "input.pwl", Access::ReadWrite);
    const std::size_t n = std::min(size, ListFileSize);
    Check(Image(list).substr(0, n) == std::string_view(input).substr(0, n), "load: bytes read");
    Check(Image(list).substr(n).find_first_not_of('\0') == std::string_view::npos,
          "load: bytes behind a short file changed");

    CheckCount(list);
    CheckDisplay(list);
    // Tries each row count, not just the one CountDocs gives, so removal also runs over empty rows
    // and gaps.
    for (int rows = 1; rows <= MaxDocs; ++rows) {
        for (int index = 0; index < rows; ++index) {
            TDocList copy = list;
            RemoveDocSlot(copy, index, rows);
            CheckRemoved(list, copy, index, rows);
            CheckCount(copy);
        }
        TDocList copy = list;
        bool refused = false;
        try {
            // An index equal to rows is the first one outside. It must throw before anything in
            // the list has changed.
            RemoveDocSlot(copy, rows, rows);
        } catch (const std::out_of_range&) {
            refused = true;
        }
        Check(refused && Image(copy) == Image(list), "remove outside the rows");
    }
    CheckFill(list, input);
    CheckSaves(list, input);
    return 0;
}
