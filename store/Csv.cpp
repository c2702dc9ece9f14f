#include "store/Csv.h"

#include "store/Cp932.h"
#include "store/FileIo.h"

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace store {
namespace {

constexpr std::string_view Header =
    "資料No.,資料のファイル名,ディレクトリ,資料の種類,資料の説明,フルパス";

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
        const auto t = i + 1 < sjis.size() ? static_cast<unsigned char>(sjis[i + 1]) : 0;
        if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
            out += sjis.substr(i, 2);
            ++i;
        }
    }
    return out;
}

std::string Encoded(const std::string& sjis, CsvEncoding encoding) {
    return encoding == CsvEncoding::Cp932 ? WholeCharacters(sjis) : cp932::ToUtf8(sjis);
}

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : std::string();
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsDataName(std::string_view name) {
    const bool list = name.size() >= 4 && ::strcasecmp(name.data() + name.size() - 4, ".pwl") == 0;
    return list || name == "Config.pwk" || io::IsTempName(name);
}

} // namespace

std::string CsvCell(std::string_view text) {
    std::string cell;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        cell += '\'';
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ListToCsv(const TDocList& list, int count, CsvEncoding encoding) {
    std::string csv;
    if (encoding == CsvEncoding::Utf8WithBom)
        csv = "\xEF\xBB\xBF" + std::string(Header);
    else
        csv = cp932::FromUtf8(Header).value();
    csv += "\r\n";
    for (int i = 0; i < count && i < MaxDocs; ++i) {
        const TDocRecord& record = list[i];
        const std::string fileName = Encoded(record.DocFilename.value(), encoding);
        const std::string folder = Encoded(record.DocFolder.value(), encoding);
        csv += std::to_string(record.DocNo);
        // The full path is joined as a document is opened.
        for (const std::string& text :
             {fileName, folder, Encoded(record.DocType.value(), encoding),
              Encoded(record.DocMemo.value(), encoding), folder + "/" + fileName}) {
            csv += ',';
            csv += CsvCell(text);
        }
        csv += "\r\n";
    }
    return csv;
}

bool IsDataFile(const std::string& dataDir, const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string realData = RealPath(dataDir);
    if (!realData.empty() && RealPath(folder) == realData && IsDataName(name))
        return true;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return false;
    io::Dir dir(::opendir(dataDir.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        struct stat data {};
        if (IsDataName(entry->d_name) &&
            ::fstatat(::dirfd(dir.get()), entry->d_name, &data, 0) == 0 && SameFile(target, data))
            return true;
    }
    return false;
}

void WriteExportFile(const std::string& path, std::string_view bytes) {
    const std::string failText = io::CreateFailText(path);
    const auto file = io::OpenExistingIfAny(path, io::Want::Write, io::Lock::Exclusive, failText);
    io::ReplaceContent(path, file ? &*file : nullptr, bytes, io::Tail::Drop, failText);
}

} // namespace store
