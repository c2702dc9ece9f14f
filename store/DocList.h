// The registration record, the 25-slot list and the list file.
// Texts are byte strings in code page 932; nothing here converts them, except
// list names, which become file-system (UTF-8) names only when a path is built.
#pragma once

#include "store/Stamp.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace store {

static_assert(std::endian::native == std::endian::little,
              "the list file is a little-endian memory image");

constexpr int MaxDocs = 25;
// The end of every list file's name, in lower case.
inline constexpr std::string_view ListSuffix = ".pwl";
constexpr std::size_t DocRecordSize = 324;

// One length byte and C value bytes; the bytes behind the value are kept as
// they are (list files carry such leftovers).
template <std::size_t C> struct ShortString {
    static constexpr std::size_t Capacity = C;
    std::uint8_t Len;
    char Data[C];

    // The value, cut at the capacity when a foreign file holds a larger length byte.
    std::string value() const { return std::string(Data, Len < C ? Len : C); }
    bool empty() const { return Len == 0; }
    // Stores the first min(size, C) bytes; only the length byte and those bytes change.
    void assign(std::string_view text);
};

struct TDocRecord {
    std::int32_t DocNo;
    ShortString<31> DocFilename;
    ShortString<127> DocFolder;
    ShortString<31> DocType;
    ShortString<127> DocMemo;
};
static_assert(sizeof(TDocRecord) == DocRecordSize);
static_assert(offsetof(TDocRecord, DocFilename) == 4);
static_assert(offsetof(TDocRecord, DocFolder) == 36);
static_assert(offsetof(TDocRecord, DocType) == 164);
static_assert(offsetof(TDocRecord, DocMemo) == 196);

using TDocList = std::array<TDocRecord, MaxDocs>;
static_assert(sizeof(TDocList) == ListFileSize);

enum class Access { ReadOnly, ReadWrite };

int CountDocs(const TDocList& list);
bool IsDocSlotUsed(const TDocList& list, int index);
void ClearDocSlots(TDocList& list, int count);
void FillDocSlot(TDocList& list, int index, std::int32_t number, std::string_view fileName,
                 std::string_view folder, std::string_view docType, std::string_view memo);
void RemoveDocSlot(TDocList& list, int index, int rows);

// installDir is a file-system path; listName is a bare file name in code page 932 that
// ends in ".pwl". Any other name (with "/" or "\", "." or "..", one that cannot be
// converted to a file name or is longer than a file name can be) raises the file-open
// error (std::system_error).
std::string ListFilePath(const std::string& installDir, const std::string& listName);
// The name is one that ListFilePath takes.
bool IsListName(const std::string& listName);

// The file-system path of a registration's document: folder "/" file name, both as
// stored, turned into a file name byte for byte (cp932::ToFsName), so that a name code
// page 932 cannot decode still means the very file. A folder that is not absolute is
// relative to the working folder, as every file call takes it. Every use of a
// registration's document goes through here.
std::string DocPath(std::string_view folder, std::string_view fileName);
std::string DocPath(const TDocRecord& record);
// path made absolute against the working folder; an absolute path as it is.
std::string AbsolutePath(const std::string& path);

// True for anything at path but a folder, so that a list linked to a device still
// reaches its write and reports the device's error.
bool FileExists(const std::string& path);
// A file exists where ListFilePath puts the list; false for a name it refuses.
bool ListFileExists(const std::string& installDir, const std::string& listName);

// File errors are std::system_error whose text names the full path and the system's reason.
ListStamp LoadDocList(TDocList& list, const std::string& installDir, const std::string& listName,
                      Access access);
void SaveDocList(const TDocList& list, const std::string& installDir, const std::string& listName);
void CreateDocListFile(const TDocList& list, const std::string& installDir,
                       const std::string& listName);
// The same, but only over the file that read describes (for CreateDocListFile, with a
// stamp not present, only where no file is): the test is made under the locks of the
// write (flock and the lock of io::WriteLock), and a file changed or replaced since
// raises ListChanged and is left as it is. Read back after the rename, a file that does
// not hold what was written raises ListChanged with atOnce. Returns the stamp of the file
// as written; a failed flush of the folder raises SavedUnflushed with it.
ListStamp SaveDocList(const TDocList& list, const std::string& installDir,
                      const std::string& listName, const ListStamp& read);
ListStamp CreateDocListFile(const TDocList& list, const std::string& installDir,
                            const std::string& listName, const ListStamp& read);

// Every entry of installDir whose name matches "*.pwl" (any type, hidden ones too),
// as code page 932 names, in directory order. Names that code page 932 cannot hold, or
// that do not convert back to the same file name, are left out and counted in
// passedOver: they could never be used as a list name.
std::vector<std::string> FindListFiles(const std::string& installDir, int* passedOver = nullptr);

// Removes the temporary files that saves cut off by a kill or a crash left in installDir.
// Only names of the temporary files' form are looked at, and only regular files of the
// running user's with one name, unchanged for LeftoverTempAge seconds, that no process
// holds (locked, or open in any process of the user's as /proc shows; where /proc cannot
// be read, every file counts as held) are removed; anything that fails leaves the file
// where it is. Stale locks of the user's (io::WriteLock) go too, and the temporary folders a
// takeover of one left.
constexpr long LeftoverTempAge = 300;
void RemoveLeftoverTempFiles(const std::string& installDir);

// Folder part and name part of a path, "/" being the only separator.
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts SplitPath(std::string_view path);

} // namespace store
