/*
 * Builds the whole CSV text in memory: ListToCsv gathers a list's records into rows, and DocsToCsv
 * writes the header and the rows. Text cells are encoded first and quoted afterwards, so CsvCell
 * works on the bytes the file will hold. Records arrive in code page 932 but the headers are UTF-8
 * literals, so which of them needs converting depends on the encoding asked for.
 */
#include "store/Csv.h"

#include "store/Cp932.h"

namespace store {
namespace {

constexpr std::string_view ListHeader = "資料リスト";
constexpr std::string_view Headers[] = {"資料No.",    "資料のファイル名", "ディレクトリ",
                                        "資料の種類", "資料の説明",       "フルパス"};

// A lead byte keeps its place only before a byte that can end its character: alone at the
// end of a field it would take the comma or quote behind it into a character.
std::string WholeCharacters(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        if (!cp932::IsLeadByte(b)) {
            out += sjis[i];
            continue;
        }
        // The 0 stands for no next byte; it is outside the trail ranges, so a lead byte at the
        // very end is dropped.
        const auto t = i + 1 < sjis.size() ? static_cast<unsigned char>(sjis[i + 1]) : 0;
        // When the next byte cannot be a trail byte, the lead byte alone is dropped and the next
        // one is looked at afresh: 0x81 0x22 gives 0x22.
        if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
            out += sjis.substr(i, 2);
            ++i;
        }
    }
    return out;
}

std::string Encoded(std::string_view sjis, CsvEncoding encoding) {
    // ToUtf8 deals with broken characters itself, so it gets the raw bytes.
    return encoding == CsvEncoding::Cp932 ? WholeCharacters(sjis) : cp932::ToUtf8(sjis);
}

void AddCell(std::string& csv, std::string_view sjis, CsvEncoding encoding) {
    csv += CsvCell(Encoded(sjis, encoding));
}

} // namespace

std::string CsvCell(std::string_view text) {
    std::string cell = "\"";
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        cell += '\'';
    for (char c : text) {
        // Quotes inside are doubled: the text =1" comes out as "'=1""".
        if (c == '"')
            cell += '"';
        cell += c;
    }
    return cell + '"';
}

std::string DocsToCsv(const std::vector<CsvDoc>& docs, ListColumn listColumn,
                      CsvEncoding encoding) {
    std::string csv = encoding == CsvEncoding::Utf8WithBom ? "\xEF\xBB\xBF" : "";
    std::vector<std::string_view> headers(std::begin(Headers), std::end(Headers));
    if (listColumn == ListColumn::With)
        headers.insert(headers.begin(), ListHeader);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string_view header = headers[i];
        if (i > 0)
            csv += ',';
        // value() throws if code page 932 cannot hold a header, so new headers must stay within
        // it.
        csv += CsvCell(encoding == CsvEncoding::Cp932 ? cp932::FromUtf8(header).value()
                                                      : std::string(header));
    }
    csv += "\r\n";
    for (const CsvDoc& doc : docs) {
        if (listColumn == ListColumn::With) {
            AddCell(csv, doc.listName, encoding);
            csv += ',';
        }
        csv += std::to_string(doc.number);
        for (std::string_view text : {doc.fileName, doc.folder, doc.docType, doc.memo}) {
            csv += ',';
            AddCell(csv, text, encoding);
        }
        csv += ',';
        // The path the document is opened by, in code page 932 again.
        AddCell(csv, cp932::FromFsName(DocPath(doc.folder, doc.fileName)), encoding);
        csv += "\r\n";
    }
    return csv;
}

std::string ListToCsv(const TDocList& list, int count, CsvEncoding encoding) {
    // The views point into copies that live as long as the call.
    std::vector<std::array<std::string, 4>> texts;
    std::vector<CsvDoc> docs;
    // A count beyond MaxDocs is cut to it; zero or less gives the header row alone.
    for (int i = 0; i < count && i < MaxDocs; ++i) {
        const TDocRecord& r = list[i];
        texts.push_back(
            {r.DocFilename.value(), r.DocFolder.value(), r.DocType.value(), r.DocMemo.value()});
    }
    // A second pass, once texts has stopped growing: push_back may move the strings, and short
    // ones keep their characters inside the object, so views taken earlier would dangle.
    for (std::size_t i = 0; i < texts.size(); ++i)
        docs.push_back({{}, list[i].DocNo, texts[i][0], texts[i][1], texts[i][2], texts[i][3]});
    return DocsToCsv(docs, ListColumn::Without, encoding);
}

} // namespace store
