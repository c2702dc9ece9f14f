// Which file a read found and what it held, so that a later write can tell whether another
// program, window or machine changed or replaced it since: the rule for every file the
// program rewrites (the lists and Config.pwk).
#pragma once

#include "store/FileIo.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace store {

constexpr std::size_t ListFileSize = 8100;

// A stamp that is not present stands for "no file there".
struct ListStamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::timespec modified{};
    std::uint64_t head = 0; // hash of the first ListFileSize bytes
    std::uint64_t tail = 0; // hash of the bytes behind them
};
bool operator==(const ListStamp& a, const ListStamp& b);

// Raised instead of writing when the list file is no longer the one the stamp describes,
// or, with atOnce, when another machine's save crossed ours: the file holds theirs.
class ListChanged : public std::runtime_error {
public:
    explicit ListChanged(const std::string& path, bool atOnce = false);
    const std::string& path() const { return path_; }
    bool atOnce() const { return atOnce_; }

private:
    std::string path_;
    bool atOnce_;
};

// The file holds what was written, but the folder's flush after the rename failed: a power
// cut may still bring the old file back. stamp is that of the file as written.
class SavedUnflushed : public std::system_error {
public:
    SavedUnflushed(int err, const std::string& path, const ListStamp& stamp);
    const ListStamp& stamp() const { return stamp_; }

private:
    ListStamp stamp_;
};

namespace stamp {

// The stamp of the open file, whose first bytes are head; of a device only where it is.
ListStamp Of(int fd, const struct stat& info, std::string_view head, const std::string& failText);
// Reads the first ListFileSize bytes of the open file for its stamp.
ListStamp OfOpen(const io::OpenFile& file, const std::string& failText);
// Under the lock of the write: the file at path is the open one (nullptr: none is there),
// and its stamp now is the one read. Raises ListChanged otherwise.
void Check(const std::string& path, const io::OpenFile* file, const ListStamp& now,
           const ListStamp& read);
// After the rename: the file at path is what was written (head, then size bytes in all,
// those behind head hashing to tail), or ListChanged with atOnce is raised. Returns its
// stamp; a flush error of the folder then raises SavedUnflushed with it.
ListStamp Confirm(const std::string& path, std::string_view head, off_t size, std::uint64_t tail,
                  int folderFlushError, const std::string& failText);

} // namespace stamp
} // namespace store
