#include "tests/support/TestFiles.h"

#include "store/Cp932.h"
#include "store/Csv.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;

std::string Sjis(const char* utf8) { return cp932::FromUtf8(utf8).value(); }

// Texts that break a careless writer, and what they read as.
struct Hostile {
    std::string stored; // code page 932, as the list holds it
    std::string text;   // UTF-8
};

// What a spreadsheet shows of a text: nothing it would run as a formula.
std::string Guarded(const std::string& text) {
    return !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos ? "'" + text
                                                                                       : text;
}
std::vector<Hostile> HostileTexts() {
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

// The cells as Python's csv module reads the file, one "row/column=hex" line each.
std::vector<std::vector<std::string>> ReadWithPython(const std::string& path,
                                                     const char* encoding) {
    const std::string script =
        "import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
        "    for row in csv.reader(f, strict=True):\n"
        "        print(' '.join(c.encode('utf-8').hex() or '-' for c in row))\n";
    const std::string command =
        "python3 -c \"" + script + "\" '" + path + "' " + encoding + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<std::vector<std::string>> rows;
    if (!pipe)
        return rows;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (;;) {
            const std::size_t space = line.find(' ', start);
            const std::string hex = line.substr(start, space - start);
            std::string cell;
            for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                cell += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            cells.push_back(cell);
            if (space == std::string::npos)
                break;
            start = space + 1;
        }
        rows.push_back(cells);
        line.clear();
    }
    EXPECT_EQ(::pclose(pipe), 0) << line;
    return rows;
}

class Csv : public TempDirTest {};

TEST_F(Csv, ARealCsvReaderGetsBackEveryTextInBothEncodings) {
    const std::vector<Hostile> texts = HostileTexts();
    // Each text once in every field, the texts taking turns, in as many lists as it takes.
    for (std::size_t first = 0; first < texts.size(); first += MaxDocs) {
        TDocList list{};
        int count = 0;
        for (std::size_t i = first; i < texts.size() && count < MaxDocs; ++i, ++count) {
            const auto& t = [&](std::size_t k) { return texts[(i + k) % texts.size()].stored; };
            // A file name is never empty in a used slot.
            FillDocSlot(list, count, count + 1, t(0).empty() ? "f" : t(0), t(1), t(2), t(3));
        }
        for (const auto& [encoding, name] :
             {std::pair{CsvEncoding::Utf8WithBom, "utf-8-sig"}, {CsvEncoding::Cp932, "cp932"}}) {
            SCOPED_TRACE(name);
            const std::string path = Path("out.csv");
            WriteExportFile(path, ListToCsv(list, count, encoding));
            const auto rows = ReadWithPython(path, name);
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(count + 1));
            EXPECT_EQ(rows[0],
                      (std::vector<std::string>{"資料No.", "資料のファイル名", "ディレクトリ",
                                                "資料の種類", "資料の説明", "フルパス"}));
            for (int r = 0; r < count; ++r) {
                const TDocRecord& record = list[r];
                const auto text = [&](const ShortString<127>& field) {
                    for (const Hostile& h : texts)
                        if (h.stored == field.value())
                            return h.text;
                    return field.value();
                };
                ShortString<127> fileName{};
                fileName.assign(record.DocFilename.value());
                ShortString<127> docType{};
                docType.assign(record.DocType.value());
                EXPECT_EQ(rows[r + 1], (std::vector<std::string>{
                                           std::to_string(r + 1), Guarded(text(fileName)),
                                           Guarded(text(record.DocFolder)), Guarded(text(docType)),
                                           Guarded(text(record.DocMemo)),
                                           Guarded(text(record.DocFolder) + "/" + text(fileName))}))
                    << "row " << r + 1;
            }
        }
    }
}

TEST_F(Csv, LinesEndInCrLfUnderTheHeaderAndCellsAreQuotedOnlyWhenNeeded) {
    TDocList list{};
    FillDocSlot(list, 0, 1, "a.doc", "/d", Sjis("報告"), "x,y");
    FillDocSlot(list, 1, 2, "=b.doc", "/e", "", "q\"r");
    const std::string rows = "1,a.doc,/d," + Sjis("報告") + ",\"x,y\",/d/a.doc\r\n" +
                             "2,'=b.doc,/e,,\"q\"\"r\",/e/=b.doc\r\n";
    EXPECT_EQ(ListToCsv(list, 2, CsvEncoding::Cp932),
              Sjis("資料No.,資料のファイル名,ディレクトリ,資料の種類,資料の説明,フルパス") +
                  "\r\n" + rows);
    EXPECT_EQ(
        ListToCsv(list, 2, CsvEncoding::Utf8WithBom),
        "\xEF\xBB\xBF資料No.,資料のファイル名,ディレクトリ,資料の種類,資料の説明,フルパス\r\n" +
            cp932::ToUtf8(rows));
    EXPECT_EQ(ListToCsv(list, 0, CsvEncoding::Cp932),
              Sjis("資料No.,資料のファイル名,ディレクトリ,資料の種類,資料の説明,フルパス\r\n"));
}

TEST_F(Csv, NeverGoesOverAListOrTheConfigurationOfTheDataFolder) {
    const std::string data = Path("data");
    const std::string other = Path("other");
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    WriteBytes(data + "/a.pwl", "list");
    WriteBytes(data + "/Config.pwk", "config");
    ASSERT_EQ(::symlink((data + "/a.pwl").c_str(), (other + "/link.csv").c_str()), 0);
    ASSERT_EQ(::link((data + "/Config.pwk").c_str(), (other + "/hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink(data.c_str(), Path("datalink").c_str()), 0);
    const struct {
        std::string path;
        bool refused;
    } cases[] = {
        {data + "/a.pwl", true},
        {data + "/new.pwl", true}, // a list by its name, though none is there yet
        {data + "/NEW.PWL", true},
        {data + "/Config.pwk", true},
        {Path("datalink") + "/a.pwl", true},
        {data + "/../data/b.pwl", true},
        {other + "/link.csv", true},
        {other + "/hard.csv", true},
        {data + "/a.csv", false},
        {other + "/a.pwl", false},
        {other + "/a.csv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDataFile(data, c.path), c.refused) << c.path;
}

TEST_F(Csv, ReplacesAFileWholeAndKeepsItsPermissions) {
    const std::string path = Path("out.csv");
    WriteBytes(path, std::string(10000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteExportFile(path, "new\r\n");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"out.csv"}); // no temporary file left
    ExpectFileError([&] { WriteExportFile(Path("no/such/folder.csv"), "x"); },
                    std::errc::no_such_file_or_directory, CreateText(Path("no/such/folder.csv")));
}

} // namespace
