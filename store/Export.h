// What every export of registrations keeps to, whatever its format: where it may not
// write, and how it writes.
#pragma once

#include <string>
#include <string_view>

namespace store {

// True when path names a list or Config.pwk in dataDir by name, or is the same file as
// one of them (through a link or another name): an export never goes there.
bool IsDataFile(const std::string& dataDir, const std::string& path);

// Writes bytes as the lists are written: a temporary file in the same folder, flushed,
// then renamed over the old file, which keeps its permissions. Through a symbolic link
// the file the link leads to is replaced so, from beside it, and the link stays: a
// failed export leaves the old file whole either way. Raises the file-create error
// naming path.
void WriteExportFile(const std::string& path, std::string_view bytes);

} // namespace store
