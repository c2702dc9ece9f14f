/*
 * Checks the CSV export from two sides: a round trip through Python's reader, which shows that
 * other programs get the texts back, and a comparison with exact bytes, which fixes quoting and
 * line ends. HostileTexts supplies pairs of stored bytes and expected UTF-8, and Guarded adds the
 * apostrophe that the export puts before formula-like cells. The round trip fills lists from those
 * pairs, writes them in both encodings and looks up each field's expected text by its stored
 * bytes.
 */
#include "tests/support/TestFiles.h"

#include "store/Cp932.h"
#include "store/Csv.h"
#include "store/Export.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;

// Throws if code page 932 lacks a character, so a mistyped test text stops the test.
std::string Sjis(const char* utf8) { return cp932::FromUtf8(utf8).value(); }

// Texts that break a careless writer, and what they read as.
struct Hostile {
    std::string stored; // code page 932, as the list holds it
    std::string text;   // UTF-8
};

// What a spreadsheet shows of a text: nothing it would run as a formula.
std::string Guarded(const std::string& text) {
    // Only the first character decides: "=b.doc" becomes "'=b.doc", while "a=b" and "/e/=b.doc"
    // stay as they are. An empty text has no first character and is tested before the lookup.
    return !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos ? "'" + text
                                                                                       : text;
}
std::vector<Hostile> HostileTexts() {
    // The second text has two characters of two bytes, and three bytes of it leave a lone lead
    // byte at the end: 63 + 2 + 3 = 68 bytes.
    const std::string cut = std::string(63, 'x') + Sjis("あ") + Sjis("漢字").substr(0, 3);
    return {
        {"a,b", "a,b"},
        {"say \"hi\"", "say \"hi\""},
        {"\"", "\""},
        {"two\r\nlines", "two\r\nlines"},
        {"line\nfeed", "line\nfeed"},
        {"=SUM(A1:A9)", "=SUM(A1:A9)"},
        {"+1", "+1"},
        {"-2", "-2"},
        {"@cmd", "@cmd"},
        {"\tx", "\tx"},
        {"\rx", "\rx"},
        {"a=b", "a=b"},
        {Sjis("\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC"), "～－∥―￠￡￢"},
        {Sjis("ｶﾀｶﾅ表\\"), "ｶﾀｶﾅ表\\"},
        {std::string(127, 'w'), std::string(127, 'w')},
        {cut, std::string(63, 'x') + "あ漢"}, // the cut character is dropped
        {"", ""},
    };
}

class Csv : public TempDirTest {};

TEST_F(Csv, ARealCsvReaderGetsBackEveryTextInBothEncodings) {
    const std::vector<Hostile> texts = HostileTexts();
    // Each text once in every field, the texts taking turns, in as many lists as it takes.
    for (std::size_t first = 0; first < texts.size(); first += MaxDocs) {
        TDocList list{};
        int count = 0;
        for (std::size_t i = first; i < texts.size() && count < MaxDocs; ++i, ++count) {
            // Field k of a row takes the text k places on, wrapping round: the row of the last
            // text, the empty one, gets "f" as its file name and texts 0, 1 and 2 as folder, type
            // and memo.
            const auto& t = [&](std::size_t k) { return texts[(i + k) % texts.size()].stored; };
            // A file name is never empty in a used slot.
            FillDocSlot(list, count, count + 1, t(0).empty() ? "f" : t(0), t(1), t(2), t(3));
        }
        for (const auto& [encoding, name] :
             {std::pair{CsvEncoding::Utf8WithBom, "utf-8-sig"}, {CsvEncoding::Cp932, "cp932"}}) {
            SCOPED_TRACE(name);
            const std::string path = Path("out.csv");
            WriteExportFile(path, ListToCsv(list, count, encoding));
            const auto rows = ReadCsvWithPython(path, name);
            // Line breaks inside quoted cells must not add rows. Stopping here also keeps rows[r +
            // 1] below in range.
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(count + 1));
            EXPECT_EQ(rows[0],
                      (std::vector<std::string>{"資料No.", "資料のファイル名", "ディレクトリ",
                                                "資料の種類", "資料の説明", "フルパス"}));
            for (int r = 0; r < count; ++r) {
                const TDocRecord& record = list[r];
                // A value not in the table, such as the "f" put in for an empty file name, is
                // returned as stored, which is right for ASCII only.
                const auto text = [&](const ShortString<127>& field) {
                    for (const Hostile& h : texts)
                        if (h.stored == field.value())
                            return h.text;
                    return field.value();
                };
                // The path is read as one text: a character cut at the folder's end
                // stays a character there in UTF-8 and cannot be written in code page 932.
                const auto fullPath = [&](const TDocRecord& d) {
                    const std::string joined = d.DocFolder.value() + "/" + d.DocFilename.value();
                    return encoding == CsvEncoding::Utf8WithBom
                               ? cp932::ToUtf8(joined)
                               : text(d.DocFolder) + "/" + cp932::ToUtf8(d.DocFilename.value());
                };
                // The lambda text takes ShortString<127> alone, so the file name and type are
                // copied into one.
                ShortString<127> fileName{};
                fileName.assign(record.DocFilename.value());
                ShortString<127> docType{};
                docType.assign(record.DocType.value());
                EXPECT_EQ(rows[r + 1],
                          (std::vector<std::string>{
                              std::to_string(r + 1), Guarded(text(fileName)),
                              Guarded(text(record.DocFolder)), Guarded(text(docType)),
                              Guarded(text(record.DocMemo)), Guarded(fullPath(record))}))
                    << "row " << r + 1;
            }
        }
    }
}

TEST_F(Csv, EveryTextCellIsQuotedTheNumbersAreBareAndLinesEndInCrLf) {
    TDocList list{};
    // Texts that look like a number, a date or a truth value are quoted like the rest; the
    // document number alone stands bare.
    FillDocSlot(list, 0, 1, "0123", "2019/04/01", Sjis("報告"), "TRUE");
    FillDocSlot(list, 1, 2, "=b.doc", "/e", "", "q\"r,s");
    const std::string header = "\"資料No.\",\"資料のファイル名\",\"ディレクトリ\",\"資料の種類\","
                               "\"資料の説明\",\"フルパス\"\r\n";
    // These bytes are code page 932, so the UTF-8 check decodes them, while the header is UTF-8
    // and is encoded for the other check.
    const std::string rows = "1,\"0123\",\"2019/04/01\",\"" + Sjis("報告") +
                             "\",\"TRUE\",\"2019/04/01/0123\"\r\n" +
                             "2,\"'=b.doc\",\"/e\",\"\",\"q\"\"r,s\",\"/e/=b.doc\"\r\n";
    EXPECT_EQ(ListToCsv(list, 2, CsvEncoding::Cp932), Sjis(header.c_str()) + rows);
    EXPECT_EQ(ListToCsv(list, 2, CsvEncoding::Utf8WithBom),
              "\xEF\xBB\xBF" + header + cp932::ToUtf8(rows));
    EXPECT_EQ(ListToCsv(list, 0, CsvEncoding::Cp932), Sjis(header.c_str()));

    // The list column comes first, a text like the others.
    const std::string meeting = Sjis("会議.pwl");
    // The number 7 in the first row shows that a document keeps its own number and is not counted
    // anew. The list name is guarded like other text cells.
    const std::vector<CsvDoc> found = {
        {meeting, 7, "a.doc", "/d", "", ""},
        {"=x.pwl", 1, "b.doc", "/e", "", ""},
    };
    EXPECT_EQ(DocsToCsv(found, ListColumn::With, CsvEncoding::Utf8WithBom),
              "\xEF\xBB\xBF\"資料リスト\"," + header +
                  "\"会議.pwl\",7,\"a.doc\",\"/d\",\"\",\"\",\"/d/a.doc\"\r\n"
                  "\"'=x.pwl\",1,\"b.doc\",\"/e\",\"\",\"\",\"/e/b.doc\"\r\n");
}

} // namespace
