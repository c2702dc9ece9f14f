// Registrations as a CSV file for spreadsheets: RFC 4180 with every text cell quoted,
// CR LF line ends, one row per registration under a header row. Nothing here reads or
// changes a list.
#pragma once

#include "store/DocList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

enum class CsvEncoding {
    Utf8WithBom, // what spreadsheets on every platform open as Japanese
    Cp932,       // the bytes as the list holds them
};

// One text cell: a text a spreadsheet would run as a formula (=, +, -, @, tab or CR
// first) gets a leading apostrophe, and the cell is quoted, so that a spreadsheet that
// takes quoted cells as text keeps 0123, 2019/04/01 or TRUE as written. text is in the
// file's encoding; ASCII bytes are never part of a double-byte character.
std::string CsvCell(std::string_view text);

// One registration to write; the texts are code page 932, as a list holds them.
struct CsvDoc {
    std::string_view listName; // written only in a file with a list column
    std::int32_t number = 0;
    std::string_view fileName, folder, docType, memo;
};

enum class ListColumn { Without, With };

// The header row and a row for each of docs, in order, ready to be written: number,
// file name, folder, type, description and the document's full path, after the name of
// the list when with a list column.
std::string DocsToCsv(const std::vector<CsvDoc>& docs, ListColumn listColumn, CsvEncoding encoding);

// The registrations of slots 0 to count - 1 of a list, without a list column.
std::string ListToCsv(const TDocList& list, int count, CsvEncoding encoding);

} // namespace store
