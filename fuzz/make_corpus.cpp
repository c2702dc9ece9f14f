// Writes the seed corpus: list files, Config.pwk files and codec texts like the
// ones the tests use, each through the store where the store can make it.
//   papyrell_fuzz_corpus DIR   (DIR/listfile, DIR/config, DIR/cp932)
#include "store/Config.h"
#include "store/Cp932.h"
#include "store/DocList.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace store;

// Throws instead of returning an empty text, so a seed that the code page cannot hold ends the
// run.
std::string Sjis(const char* utf8) {
    const auto bytes = cp932::FromUtf8(utf8);
    if (!bytes)
        throw std::runtime_error(std::string("not code page 932: ") + utf8);
    return *bytes;
}

// Binary mode keeps the line ends as given. The flush comes before the test because a write error
// may show only when the buffer goes out, and the destructor would not report it.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string, without an error.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Bytes(const TDocList& list) {
    return {reinterpret_cast<const char*>(list.data()), ListFileSize};
}

struct Reg {
    const char *fileName, *folder, *docType, *memo;
};

// Written in UTF-8 and converted by Fill. 表 and ソ end in the byte 0x5C in code page 932, the same
// value as a backslash.
const Reg Regs[] = {
    {"報告.doc", "/home/資料", "報告書", "四月の報告"},
    {"議事録.txt", "/home/会議", "議事録", "定例会"},
    {"表示.doc", "/srv/ソフト", "表", "0x5C を後ろに持つ文字"},
    {"①～③.pdf", "/", "ﾊﾝｶｸ", "NEC 特殊文字と半角カナ"},
    {"a.txt", "//", "", ""},
};

void Fill(TDocList& list, int slot, const Reg& reg) {
    FillDocSlot(list, slot, slot + 1, Sjis(reg.fileName), Sjis(reg.folder), Sjis(reg.docType),
                Sjis(reg.memo));
}

// Repeats the samples when count exceeds them: slot 5 gets the first one again, with number 6.
// Slots from count on stay zero.
TDocList Listed(int count) {
    TDocList list{};
    for (int i = 0; i < count; ++i)
        Fill(list, i, Regs[i % std::size(Regs)]);
    return list;
}

void ListFiles(const fs::path& dir) {
    Write(dir / "empty", "");
    // A file that ends after the first record, shorter than a whole list.
    Write(dir / "one-record", Bytes(Listed(1)).substr(0, DocRecordSize));
    Write(dir / "three", Bytes(Listed(3)));
    Write(dir / "full", Bytes(Listed(MaxDocs)));
    Write(dir / "longer-file", Bytes(Listed(3)) + std::string(900, '\x5A'));

    TDocList gap = Listed(3);
    // Slots 3 to 6 stay empty and slot 7 is used, so a count from the front stops at 3.
    Fill(gap, 7, Regs[1]);
    Write(dir / "used-behind-a-gap", Bytes(gap));

    // Shorter values over longer ones, then a removal: the leftovers stay.
    TDocList leftovers = Listed(5);
    // Filling writes the length and the new value only, so the rest of the longer old names
    // remains in the records.
    for (int i = 0; i < 5; ++i)
        FillDocSlot(leftovers, i, i + 1, "x", "/", "", "");
    RemoveDocSlot(leftovers, 1, 5);
    Write(dir / "leftovers", Bytes(leftovers));

    // A double-byte character cut at the capacity leaves its lead byte last.
    TDocList cut{};
    const std::string kanji = Sjis("資料資料資料資料資料資料資料資料資料資料.doc");
    // At two bytes a character, a field of 31 bytes holds 15 kanji and the lead byte of the next.
    // The memo, cut at 127, likewise ends in a single 0x82.
    FillDocSlot(cut, 0, 1, kanji, std::string(200, 'f'), kanji, std::string(200, '\x82'));
    Write(dir / "cut-characters", Bytes(cut));

    TDocList numbers = Listed(4);
    const std::int32_t odd[] = {0, -1, 1000, 0x7FFFFFFF};
    // Set directly in the record, since Fill would number the slot as slot + 1.
    for (int i = 0; i < 4; ++i)
        numbers[i].DocNo = odd[i];
    Write(dir / "odd-numbers", Bytes(numbers));

    // Each length byte is 255, above the capacity of its field, and each DocNo reads as -1.
    Write(dir / "length-bytes-too-large", std::string(ListFileSize, '\xFF'));
}

// All variants pass through one scratch file, so each must be read back before the next call
// replaces it. The file is removed at the end, or it would stay in the folder as one more seed.
void ConfigFiles(const fs::path& dir) {
    const fs::path scratch = dir / "scratch.pwk";
    CreateDefaultConfig(scratch);
    const std::string defaults = Read(scratch);
    WriteConfig(scratch, {Sjis("業務.pwl"), Sjis("個人.pwl")}, Sjis("個人.pwl"),
                {Sjis("報告書"), Sjis("議事録"), Sjis("図面")});
    const std::string written = Read(scratch);
    WriteConfig(scratch, {"a.pwl", "", Sjis("表示.pwl"), "b.pwl", "c.pwl", "d.pwl", "e.pwl"}, "",
                {"", Sjis("未設定"), Sjis("ﾒﾓ")});
    const std::string second = Read(scratch);
    fs::remove(scratch);

    std::string lfOnly = written;
    // Drops the CR of each pair and searches again from the front until no pair is left.
    for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;)
        lfOnly.erase(at, 1);
    std::string spaced = written;
    // Only the first mark gets the spaces. If the written file held none, replace would throw and
    // main would report it.
    spaced.replace(spaced.find(NotSetMark), NotSetMark.size(), " " + NotSetMark + " ");
    std::string crInside = written;
    crInside.insert(2, "\r");

    Write(dir / "default", defaults);
    Write(dir / "written", written);
    Write(dir / "lf-only", lfOnly);
    // The text must have at least 120 bytes, or substr throws.
    Write(dir / "ctrl-z", written.substr(0, 120) + "\x1A" + written.substr(120));
    Write(dir / "two-blocks", written + second);
    Write(dir / "extra-line", written + "\r\n");
    Write(dir / "three-lines", "a.pwl\r\n\r\nb.pwl\r\n");
    Write(dir / "empty", "");
    Write(dir / "mark-with-spaces", spaced);
    Write(dir / "cr-inside-a-line", crInside);
}

void CodecTexts(const fs::path& dir) {
    // Broken sequences are given as raw bytes, because Sjis can only return what FromUtf8 accepts.
    // A hex escape takes in all hex digits after it, so a letter A to F directly behind one has to
    // be an escape too. A literal ends at its first zero byte.
    const std::pair<const char*, std::string> texts[] = {
        {"ascii", "a.pwl \\~"},
        {"kanji-kana", Sjis("報告書と議事録、ｶﾅ")},
        {"trail-5c", "\x95\x5C\x8E\xA6\x83\x5C"},
        {"nec-row13", "\x87\x40\x87\x54\x87\x90"},
        {"ibm-extensions", "\xFA\x40\xFA\x5C\xED\x40\xEE\xFC"},
        {"user-defined", "\xF0\x40\xF9\xFC"},
        {"invalid-bytes", "\x80\x41\xA0\xFD\xFE\xFF"},
        {"bad-trail", "\x81\x20\x42\x82\x0A"},
        {"cut-lead", "ab\x82"},
        {"utf8-names", "\xE8\xA1\xA8.pwl \xE6\x9C\xAA\xE8\xA8\xAD\xE5\xAE\x9A"},
        {"utf8-refused", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xC2\xA5 \xE2\x80\xBE \xE2\x88\x92"},
        {"utf8-broken", "a\xC3 \xC0\xAF \xED\xA0\x80"},
        {"utf8-fullwidth", "\xEF\xBD\x9E\xEF\xBC\xBC\xEF\xBD\xB1\xEE\x80\x80"},
    };
    // The name becomes the file name, so it must be unique: a second text of the same name would
    // overwrite the first.
    for (const auto& [name, bytes] : texts)
        Write(dir / name, bytes);
}

} // namespace

// Returns 2 for wrong usage, 1 when a seed could not be made or written, and 0 when all were.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    try {
        const fs::path dir = argv[1];
        // The folders must exist before the writers run, since opening a stream does not create
        // them. Existing folders are accepted, so the tool can run again on the same DIR.
        for (const char* sub : {"listfile", "config", "cp932"})
            fs::create_directories(dir / sub);
        ListFiles(dir / "listfile");
        ConfigFiles(dir / "config");
        CodecTexts(dir / "cp932");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
