// A list as a CSV file for spreadsheets: RFC 4180 quoting, CR LF line ends, one row per
// registration in slot order under a header row. Nothing here reads or changes a list.
#pragma once

#include "store/DocList.h"

#include <string>
#include <string_view>

namespace store {

enum class CsvEncoding {
    Utf8WithBom, // what spreadsheets on every platform open as Japanese
    Cp932,       // the bytes as the list holds them
};

// One cell: a text a spreadsheet would run as a formula (=, +, -, @, tab or CR first)
// gets a leading apostrophe; a cell with a comma, a quote or a line break is quoted.
// text is in the file's encoding; ASCII bytes are never part of a double-byte character.
std::string CsvCell(std::string_view text);

// The header row and the registrations of slots 0 to count - 1, ready to be written.
std::string ListToCsv(const TDocList& list, int count, CsvEncoding encoding);

// True when path names a list or Config.pwk in dataDir by name, or is the same file as
// one of them (through a link or another name): an export never goes there.
bool IsDataFile(const std::string& dataDir, const std::string& path);

// Writes bytes as the lists are written: a temporary file in the same folder, flushed,
// then renamed over the old file, which keeps its permissions. Raises the file-create
// error naming path.
void WriteExportFile(const std::string& path, std::string_view bytes);

} // namespace store
