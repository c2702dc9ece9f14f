// POSIX file access shared by the list file and the configuration file.
#pragma once

#include "store/Fd.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace store::io {

// Error texts; std::system_error adds the reason to them.
std::string OpenFailText(const std::string& path);
std::string CreateFailText(const std::string& path);
std::string IoFailText(const std::string& path);
// errno values whose reason users meet read in Japanese, the others as strerror gives
// them; codes compare equal to the std::errc values.
const std::error_category& FileCategory();
[[noreturn]] void Fail(int err, const std::string& text);

enum class Want { Read, Write };
enum class Lock { Shared, Exclusive };

// An existing file, open and locked with flock for one transfer.
struct OpenFile {
    Fd fd;
    struct stat info;
    bool throughLink = false; // path is a symbolic link, followed to this file
    std::string reached;      // the path of this file, the links followed
};

// Opens the existing file at path and takes the lock without waiting; a lock held
// through another descriptor fails. A folder is refused with EISDIR, anything else but a
// regular file or a character device with EINVAL, and for writing a file without any
// write permission bit with EACCES, for root as for anyone else. A symbolic link is
// followed only when it belongs to the running user or to the owner of its folder (the
// kernel's rule for shared folders); any other link is refused with EACCES.
// Every failure raises failText; a missing file gives nullopt instead.
std::optional<OpenFile> OpenExistingIfAny(const std::string& path, Want want, Lock lock,
                                          const std::string& failText);
// The same, a missing file raising failText too.
OpenFile OpenExisting(const std::string& path, Want want, Lock lock, const std::string& failText);

// Reads until size bytes are in or the file ends; returns the count read.
std::size_t ReadUpTo(int fd, void* buffer, std::size_t size, const std::string& failText);
// Everything from offset to the end of the file.
std::string ReadFrom(int fd, off_t offset, const std::string& failText);
void WriteAll(int fd, std::string_view bytes, const std::string& failText);
// The bytes of fd from offset to size, a chunk at a time with the place of its first byte,
// passing over the holes, so that a sparse file of any size costs only its data. Where the
// file system cannot tell its holes, everything is read.
void ForEachDataChunk(int fd, off_t offset, off_t size, const std::string& failText,
                      const std::function<void(std::string_view chunk, off_t at)>& take);

enum class Tail { Drop, Keep };
// Without an existing file: whether a file that another program made at path in the
// meantime is replaced, or refused with EEXIST.
enum class Place { Replace, OnlyIfNone };

// Makes bytes the content of the file at path, which is existing (open and locked) or
// nothing when no file is there; with Tail::Keep the existing file's bytes behind the new
// ones stay. A regular file is never left torn: the bytes go to a hidden temporary file
// in the same folder, which then takes the place of the old one with the old one's
// permissions and, where the saver may give them, its owner and group. A file reached
// through a symbolic link, and a device, are written in place through existing. Every
// failure raises failText. Returns what the file is now.
// With tailFrom, the bytes behind the new ones come from that file instead (a copy).
struct stat ReplaceContent(const std::string& path, const OpenFile* existing,
                           std::string_view bytes, Tail tail, const std::string& failText,
                           Place place = Place::Replace, const OpenFile* tailFrom = nullptr);

// Why the program does not write into folder, when it does not: the folder (or the link
// that names it) is not the running user's, or others may write in it. ReplaceContent
// refuses such a folder with EACCES and this reason.
std::optional<std::string> FolderNotOurs(const std::string& folder);

// The hidden temporary files that ReplaceContent makes: TempPrefix, TempLetters letters or
// digits, TempSuffix. Hidden, never "*.pwl" (no search for list files sees them), short
// beside any name the folder can hold, and in a form no other program is known to use:
// the start-up cleanup removes files of this form only.
inline constexpr std::string_view TempPrefix = ".papyrell-";
inline constexpr std::string_view TempSuffix = ".pwtmp";
inline constexpr std::size_t TempLetters = 6;

// A name of that form, which a save cut off by a kill or a crash leaves behind.
bool IsTempName(std::string_view name);

} // namespace store::io
