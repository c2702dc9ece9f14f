// Config.pwk: one block of 30 CR LF lines in code page 932.
#pragma once

#include "store/Stamp.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace store {

inline const std::string NotSetMark = "\x96\xA2\x90\xDD\x92\xE8"; // 未設定
inline const std::string FreeMark = "\x8B\xF3\x82\xAB";           // 空き

constexpr int ConfigBlockLines = 30;
constexpr int MaxRegLists = 7;
constexpr int MaxDocTypes = 7;
// What 30 lines of the longest texts (a list name as long as a file name may be) and
// their CR LF hold; ReadConfig reads no further.
constexpr std::size_t ConfigReadLimit = ConfigBlockLines * (255 + 2);

// Receives the values in file order, as ReadConfig meets them, so that what was
// delivered before an error stays delivered.
struct ConfigReceiver {
    std::function<void(const std::string&)> listName;
    std::function<void(const std::string&)> docType;
    std::function<void(const std::string&)> defaultListName; // once per block; empty = not set
};

// Input/output failures raise std::system_error naming the path and the reason. Writes
// take the lock of io::WriteLock, as the lists' do.
void CreateDefaultConfig(const std::string& configPath);
// Returns the stamp of the file read, by the lists' rule.
ListStamp ReadConfig(const std::string& configPath, const ConfigReceiver& receiver);
// Writes nothing when no file exists at configPath. Only the first seven names
// and types are written, so the file always keeps its 30-line layout.
void WriteConfig(const std::string& configPath, const std::vector<std::string>& listNames,
                 const std::string& defaultListName, const std::vector<std::string>& docTypes);
// The same, but only over the file that read describes, as SaveDocList: ListChanged (for
// configPath) otherwise, SavedUnflushed as there. Returns the stamp of the file written, or
// one not present when there was none to write over.
ListStamp WriteConfig(const std::string& configPath, const std::vector<std::string>& listNames,
                      const std::string& defaultListName, const std::vector<std::string>& docTypes,
                      const ListStamp& read);

} // namespace store
