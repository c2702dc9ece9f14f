// POSIX file access shared by the list file and the configuration file.
#pragma once

#include "store/Fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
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

// FNV-1a, the same on every machine and in every build (lock names depend on it).
constexpr std::uint64_t HashStart = 14695981039346656037ull;
constexpr std::uint64_t HashPrime = 1099511628211ull;
std::uint64_t Hash(std::uint64_t hash, std::string_view bytes);

enum class Want { Read, Write };
enum class Lock { Shared, Exclusive };

// Moments of a write at which the store's tests act as another program would act then.
// Only test binaries define TestStep; in the program it is null and never called.
enum class Step {
    Opened,  // the existing file is open, not yet locked
    Placing, // the temporary file is written, about to take its name
    Placed,  // the temporary file has just taken its name
};
[[gnu::weak]] void TestStep(Step step, const std::string& path);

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
// Whether a file is at path, refused as OpenExistingIfAny refuses it for an exclusive
// write, without keeping it open. A write checks so before it waits for the lock file, and
// opens the file again by its path once it holds the lock: a descriptor kept over the wait
// would still show the file that another machine's save replaced meanwhile (a network
// mount's names may keep the old inode), and SMB refuses a rename over a file that another
// client holds open.
bool ExistsForWrite(const std::string& path, const std::string& failText);
// Whether a file that ExistsForWrite missed is there once the lock of its name is free:
// through SMB another machine's save removes the file a moment before its rename, and it
// holds the lock meanwhile. False also when the lock cannot be taken but for another
// machine's save that goes on (HeldElsewhere).
bool ThereOnceLockIsFree(const std::string& path, const std::string& failText);
// The same, a missing file raising failText too.
OpenFile OpenExisting(const std::string& path, Want want, Lock lock, const std::string& failText);

// Reads until size bytes are in or the file ends; returns the count read.
std::size_t ReadUpTo(int fd, void* buffer, std::size_t size, const std::string& failText);
// The same from the start of the file, whatever its offset (pread).
std::size_t ReadStart(int fd, void* buffer, std::size_t size, const std::string& failText);
// Everything from offset to the end of the file.
std::string ReadFrom(int fd, off_t offset, const std::string& failText);
void WriteAll(int fd, std::string_view bytes, const std::string& failText);
// The bytes of fd from offset to size, a chunk at a time with the place of its first byte,
// passing over the holes, so that a sparse file of any size costs only its data. Where the
// file system cannot tell its holes, everything is read.
void ForEachDataChunk(int fd, off_t offset, off_t size, const std::string& failText,
                      const std::function<void(std::string_view chunk, off_t at)>& take);

// Removes the file, trying again for a while when the file system says it is busy (an SMB
// client that still closes it); false when it is still there.
constexpr int RemoveTries = 20;
constexpr int RemoveRetryMillis = 50;
bool RemoveFile(const std::string& path);

enum class Tail { Drop, Keep };
// Without an existing file: whether a file that another program made at path in the
// meantime is replaced, or refused with EEXIST (where the file system can neither rename
// without replacing nor link, only while the caller holds the name's WriteLock).
enum class Place { Replace, OnlyIfNone };

// Makes bytes the content of the file at path, which is existing (open and locked) or
// nothing when no file is there; with Tail::Keep the existing file's bytes behind the new
// ones stay. A regular file is never left torn: the bytes go to a hidden temporary file
// in the same folder, which then takes the place of the old one with the old one's
// permissions and, where the saver may give them, its owner and group. Both files are
// closed before the rename (SMB refuses to rename over or remove an open file), the
// existing one as soon as its tail is copied; a failure removes the temporary file. A
// file reached through a symbolic link, and a device, are written in place through
// existing. Every failure raises failText, but for the folder's flush after the rename
// when folderFlushError is given: the file is in place then, and the error goes there.
// Returns what the file is now. With tailFrom, the bytes behind the new ones come from
// that file instead (a copy).
struct stat ReplaceContent(const std::string& path, OpenFile* existing, std::string_view bytes,
                           Tail tail, const std::string& failText, Place place = Place::Replace,
                           const OpenFile* tailFrom = nullptr, int* folderFlushError = nullptr);

// A lock that every machine reaching the folder sees, where flock is seen on one machine
// only (no lock kind crosses sshfs or SMB mounts): the name ".papyrell-" + name + ".lock"
// beside the file (a name too long for that gets a hash of it instead), made with link or,
// where links are refused, mkdir, which SMB, NFS and SFTP servers carry out themselves
// (smbnetfs does not pass O_EXCL on). A lock file holds the lines "host=", "pid=" and
// "time=" of its maker; a lock folder holds one empty file named "host=H,pid=P,time=T".
// The lock goes when the write is done. A lock unchanged for LockStaleAge seconds (a save
// takes milliseconds) was left by a machine that stopped in a save, and one of this host
// whose process no longer runs by a save that was killed: such a lock is moved aside into
// a temporary folder and taken over. A live one is waited on for LockWaitMillis, then the
// write is refused with HeldElsewhere.
constexpr long LockStaleAge = 30;
constexpr int LockWaitMillis = 2000;
std::string LockName(const std::string& name);
bool IsLockName(std::string_view name);

class HeldElsewhere : public std::runtime_error {
public:
    HeldElsewhere(const std::string& path, const std::string& host);
    const std::string& host() const { return host_; }

private:
    std::string host_;
};

class WriteLock {
public:
    // Refuses, as ReplaceContent does, a folder that is not the user's (FolderNotOurs).
    WriteLock(const std::string& path, const std::string& failText);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    bool Place(const std::string& failText);
    bool Release();
    void Take(const std::string& folder, const std::string& path, const std::string& failText);

    std::string lockPath_;
    std::string owner_;     // "host=H,pid=P,time=T"
    std::string linesPath_; // a temporary file of the owner's lines, linked as the lock
    bool folder_ = false;   // the lock is a folder, made where links are refused
    struct stat made_ {};   // what was made, to know it as ours
};

// Removes the lock name in folder when it is the running user's and stale; a lock
// taken over meanwhile stays.
void RemoveStaleLock(const std::string& folder, const std::string& name);
// Removes the temporary folder name in folder, with the lock a takeover cut off left in
// it, once it is the running user's and older than LockStaleAge; false when name is no
// folder.
bool RemoveLeftoverTempFolder(const std::string& folder, const std::string& name);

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
