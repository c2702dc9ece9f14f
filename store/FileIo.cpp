#include "store/FileIo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <sys/file.h>
#include <sys/random.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace store::io {

std::string OpenFailText(const std::string& path) {
    return "ファイル \"" + path + "\" を開けません";
}

std::string CreateFailText(const std::string& path) {
    return "ファイル \"" + path + "\" を作成できません";
}

std::string IoFailText(const std::string& path) {
    return "ファイル \"" + path + "\" の入出力エラー";
}

namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file"; }
    std::string message(int err) const override {
        switch (err) {
        case EWOULDBLOCK: // flock on a file that another program holds
            return "他のプログラムが使用中です";
        case EACCES:
        case EPERM:
            return "アクセスが許可されていません";
        case ENOSPC:
        case EDQUOT:
            return "ディスクの空き容量が足りません";
        case EROFS:
            return "読み取り専用のファイルシステムです";
        case ENOENT:
            return "ファイルまたはフォルダが見つかりません";
        case ENAMETOOLONG:
            return "名前が長すぎます";
        case EISDIR:
            return "同じ名前のフォルダがあります";
        case EINVAL: // a name that is no list's, or a FIFO or socket where a file belongs
            return "この名前または種類のファイルは扱えません";
        default:
            return std::generic_category().message(err);
        }
    }
    std::error_condition default_error_condition(int err) const noexcept override {
        return {err, std::generic_category()};
    }
};

struct PathSplit {
    std::string folder;
    std::string name;
};

PathSplit Split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// As many links in a row as the kernel follows.
constexpr int MaxLinkHops = 40;

// The path that the link name in dir names, when the link may be followed: it belongs to
// the running user or to the owner of the folder, as the kernel's protected_symlinks rule
// asks in shared folders. Anyone else who may write in the folder could otherwise point a
// list or Config.pwk at any file the program may write.
std::string FollowedLink(int dir, const PathSplit& at, const std::string& failText) {
    Fd link(::openat(dir, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!link)
        Fail(errno, failText);
    struct stat linkInfo {};
    struct stat dirInfo {};
    if (::fstatat(link.Get(), "", &linkInfo, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(dir, &dirInfo) != 0)
        Fail(errno, failText);
    const std::string self = at.folder + "/" + at.name;
    if (!S_ISLNK(linkInfo.st_mode))
        return self; // replaced in the meantime: look again
    if (linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != dirInfo.st_uid)
        Fail(EACCES, failText);
    // Read through the same descriptor, so that the target is that of the link checked.
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(link.Get(), "", target.data(), target.size());
    if (n < 0)
        Fail(errno, failText);
    if (static_cast<std::size_t>(n) >= target.size())
        Fail(ENAMETOOLONG, failText);
    target.resize(static_cast<std::size_t>(n));
    return target.starts_with('/') ? target : at.folder + "/" + target;
}

} // namespace

const std::error_category& FileCategory() {
    static const FileErrorCategory category;
    return category;
}

void Fail(int err, const std::string& text) { throw std::system_error(err, FileCategory(), text); }

std::uint64_t Hash(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= HashPrime;
    }
    return hash;
}

std::optional<OpenFile> OpenExistingIfAny(const std::string& path, Want want, Lock lock,
                                          const std::string& failText) {
    // Without O_NONBLOCK, opening a FIFO would wait for ever for its other end. Links are
    // followed one by one below, each by the rule for links.
    const int flags =
        (want == Want::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    OpenFile file{};
    std::string current = path;
    for (int hops = 0;; ++hops) {
        const PathSplit at = Split(current);
        const Fd dir(::open(at.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir)
            file.fd = Fd(::openat(dir.Get(), at.name.c_str(), flags));
        if (file.fd) {
            file.reached = current;
            break;
        }
        if (errno == ENOENT)
            return std::nullopt;
        if (errno != ELOOP || !dir || hops == MaxLinkHops)
            Fail(errno, failText);
        current = FollowedLink(dir.Get(), at, failText);
        file.throughLink = true;
    }
    if (TestStep)
        TestStep(Step::Opened, path);
    if (::fstat(file.fd.Get(), &file.info) != 0)
        Fail(errno, failText);
    if (S_ISDIR(file.info.st_mode))
        Fail(EISDIR, failText);
    // A FIFO, socket or disk would swallow or scatter the bytes: only files and character
    // devices (such as /dev/full) are written.
    if (!S_ISREG(file.info.st_mode) && !S_ISCHR(file.info.st_mode))
        Fail(EINVAL, failText);
    // Root may write anything; a file that nobody may write still counts as read-only.
    if (want == Want::Write && (file.info.st_mode & 0222) == 0)
        Fail(EACCES, failText);
    if (::flock(file.fd.Get(), (lock == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        Fail(errno, failText);
    return file;
}

bool ExistsForWrite(const std::string& path, const std::string& failText) {
    return OpenExistingIfAny(path, Want::Write, Lock::Exclusive, failText).has_value();
}

OpenFile OpenExisting(const std::string& path, Want want, Lock lock, const std::string& failText) {
    auto file = OpenExistingIfAny(path, want, lock, failText);
    if (!file)
        Fail(ENOENT, failText);
    return std::move(*file);
}

std::size_t ReadUpTo(int fd, void* buffer, std::size_t size, const std::string& failText) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, failText);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t ReadStart(int fd, void* buffer, std::size_t size, const std::string& failText) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(errno, failText);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string ReadFrom(int fd, off_t offset, const std::string& failText) {
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, failText);
        }
        if (n == 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
        offset += n;
    }
}

void ForEachDataChunk(int fd, off_t offset, off_t size, const std::string& failText,
                      const std::function<void(std::string_view chunk, off_t at)>& take) {
    char chunk[65536];
    for (off_t at = offset; at < size;) {
        off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            return; // only a hole is left
        off_t hole = data < 0 ? -1 : ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            data = at; // no holes known: read it all
            hole = size;
        }
        for (at = data; at < hole;) {
            const auto want = static_cast<std::size_t>(std::min<off_t>(hole - at, sizeof chunk));
            const ssize_t n = ::pread(fd, chunk, want, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail(errno, failText);
            if (n == 0)
                return; // the file is shorter than it was
            take(std::string_view(chunk, static_cast<std::size_t>(n)), at);
            at += n;
        }
    }
}

void WriteAll(int fd, std::string_view bytes, const std::string& failText) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, failText);
        }
        if (n == 0)
            Fail(EIO, failText);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

// Calls done until it is true, again while it fails with one of the errors that an SMB
// client gives for a file still held, by this machine's close on its way or by another
// client reading it; false, with errno of the last try, when it never is.
template <typename Done> bool WhileHeld(Done done, std::initializer_list<int> held) {
    for (int attempt = 0;; ++attempt) {
        if (done())
            return true;
        if (std::find(held.begin(), held.end(), errno) == held.end() || attempt == RemoveTries)
            return false;
        const int err = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(RemoveRetryMillis));
        errno = err;
    }
}

} // namespace

bool RemoveFile(const std::string& path) {
    return WhileHeld([&] { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }, {EBUSY});
}

namespace {

std::string TempPattern(const std::string& folder) {
    return folder + "/" + std::string(TempPrefix) + std::string(TempLetters, 'X') +
           std::string(TempSuffix);
}

// A temporary file that is removed unless it was renamed into place; closed first, as
// SMB removes no open file.
struct TempFile {
    std::string path;
    Fd fd;
    bool placed = false;
    ~TempFile() {
        fd = Fd();
        if (!placed)
            RemoveFile(path);
    }
};

// Made and locked at once, and kept locked until it has taken its place, so that the
// start-up cleanup of another instance leaves it alone. That cleanup may still take a
// file in the moment between mkostemp and flock: then it is gone, and another is made.
Fd MakeLockedTemp(std::string& tempPath, const std::string& failText) {
    const std::string pattern = tempPath;
    for (int attempt = 0;; ++attempt) {
        tempPath = pattern;
        Fd fd(::mkostemps(tempPath.data(), static_cast<int>(TempSuffix.size()), O_CLOEXEC));
        if (!fd)
            Fail(errno, failText);
        struct stat info {};
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            if (::fstat(fd.Get(), &info) != 0) {
                const int err = errno;
                RemoveFile(tempPath);
                Fail(err, failText);
            }
            if (info.st_nlink > 0)
                return fd;
        } else if (errno != EWOULDBLOCK) {
            const int err = errno;
            RemoveFile(tempPath);
            Fail(err, failText);
        }
        if (attempt == 8)
            Fail(EWOULDBLOCK, failText);
    }
}

mode_t NewFileMode() {
    // The mask can only be read by setting it; nothing else runs in between.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// from's bytes behind offset go to the same places in to; holes stay holes, and nothing
// is held in memory but one chunk.
void CopyTail(int from, int to, off_t offset, const std::string& failText) {
    struct stat info {};
    if (::fstat(from, &info) != 0)
        Fail(errno, failText);
    if (info.st_size <= offset)
        return;
    ForEachDataChunk(from, offset, info.st_size, failText, [&](std::string_view bytes, off_t at) {
        while (!bytes.empty()) {
            const ssize_t w = ::pwrite(to, bytes.data(), bytes.size(), at);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                Fail(w < 0 ? errno : EIO, failText);
            bytes.remove_prefix(static_cast<std::size_t>(w));
            at += w;
        }
    });
    if (::ftruncate(to, info.st_size) != 0)
        Fail(errno, failText);
}

// Through a link the file stays where the link points: a temporary file beside the
// target would lie outside the folder (and maybe on another disk), one beside the link
// could not be renamed over the target, and renaming over the link would cut it off.
// So the content is written in place and flushed: the link and the target's owner,
// permissions and other names all stay, at the price of a write that a crash can cut.
struct stat WriteInPlace(const OpenFile& file, std::string_view bytes, Tail tail,
                         const std::string& failText) {
    const int fd = file.fd.Get();
    const bool regular = S_ISREG(file.info.st_mode);
    if (regular && ::lseek(fd, 0, SEEK_SET) != 0)
        Fail(errno, failText);
    WriteAll(fd, bytes, failText);
    if (regular && tail == Tail::Drop && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        Fail(errno, failText);
    if (regular && ::fsync(fd) != 0)
        Fail(errno, failText);
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        Fail(errno, failText);
    return now;
}

// Gives the temporary file the name; with Place::OnlyIfNone never over a file that
// appeared there, on file systems without RENAME_NOREPLACE through a hard link, and on
// those without links either (smbnetfs) by a rename once the name is seen to be free,
// which only the lock file of the name keeps free until the rename.
void PlaceTemp(const std::string& temp, const std::string& path, Place place,
               const std::string& failText) {
    if (place == Place::Replace) {
        // SMB replaces no file that another client has open, as one reading the list
        // without the lock may for a moment; smbnetfs then says EEXIST.
        if (!WhileHeld([&] { return ::rename(temp.c_str(), path.c_str()) == 0; }, {EEXIST, EBUSY}))
            Fail(errno, failText);
        return;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        Fail(errno, failText);
    if (::link(temp.c_str(), path.c_str()) == 0) {
        RemoveFile(temp);
        return;
    }
    if (errno == EEXIST)
        Fail(errno, failText);
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0)
        Fail(EEXIST, failText);
    if (errno != ENOENT)
        Fail(errno, failText);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        Fail(errno, failText);
}

} // namespace

bool IsTempName(std::string_view name) {
    if (name.size() != TempPrefix.size() + TempLetters + TempSuffix.size() ||
        !name.starts_with(TempPrefix) || !name.ends_with(TempSuffix))
        return false;
    const std::string_view letters = name.substr(TempPrefix.size(), TempLetters);
    return std::all_of(letters.begin(), letters.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::optional<std::string> FolderNotOurs(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt; // the write itself reports what is wrong
    const std::string named = "フォルダー \"" + folder + "\" ";
    if (info.st_uid != ::geteuid())
        return named + "は他のユーザーのものです";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return named + "は他のユーザーも書き込めます";
    struct stat link {};
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid())
        return named + "は他のユーザーのリンクです";
    return std::nullopt;
}

namespace {

// As OpenSSH with its folders: where someone else may swap files or links, nothing
// written could be trusted to land where it was meant to.
void RefuseFolderNotOurs(const std::string& folder, const std::string& failText) {
    if (const auto why = FolderNotOurs(folder))
        throw std::system_error(EACCES, FileCategory(), failText + ": " + *why);
}

} // namespace

struct stat ReplaceContent(const std::string& path, OpenFile* existing, std::string_view bytes,
                           Tail tail, const std::string& failText, Place place,
                           const OpenFile* tailFrom, int* folderFlushError) {
    RefuseFolderNotOurs(Split(path).folder, failText);
    if (existing && (existing->throughLink || !S_ISREG(existing->info.st_mode)))
        return WriteInPlace(*existing, bytes, tail, failText);
    const mode_t mode = existing ? (existing->info.st_mode & 07777) : NewFileMode();
    const std::string folder = Split(path).folder;

    std::string tempPath = TempPattern(folder);
    Fd made = MakeLockedTemp(tempPath, failText);
    TempFile temp{tempPath, std::move(made)};
    const int fd = temp.fd.Get();
    // The tail first, so that the existing file is closed as early as can be: FUSE releases
    // a file only some time after its close returns, and an sshfs that still counts it open
    // at the rename keeps it as a hidden ".fuse_hidden" file that may stay for good.
    if (const OpenFile* from = tailFrom ? tailFrom : existing; from && tail == Tail::Keep)
        CopyTail(from->fd.Get(), fd, static_cast<off_t>(bytes.size()), failText);
    const uid_t owner = existing ? existing->info.st_uid : 0;
    const gid_t group = existing ? existing->info.st_gid : 0;
    if (existing)
        existing->fd = Fd();
    // The file stays its owner's (root saving a user's list); without the right to give it
    // away, it becomes the saver's, as any new file would.
    if (existing && ::fchown(fd, owner, group) != 0 && errno != EPERM)
        Fail(errno, failText);
    if (::fchmod(fd, mode) != 0)
        Fail(errno, failText);
    WriteAll(fd, bytes, failText); // at the start: the tail went in with pwrite
    // fsync reports what a write left undone.
    if (::fsync(fd) != 0)
        Fail(errno, failText);
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        Fail(errno, failText);
    // Neither file may be open at the rename on SMB. The lock file keeps other savers
    // off meanwhile, and the start-up cleanup leaves so young a file alone.
    temp.fd = Fd();
    if (TestStep)
        TestStep(Step::Placing, path);
    PlaceTemp(temp.path, path, existing ? Place::Replace : place, failText);
    temp.placed = true;
    if (TestStep)
        TestStep(Step::Placed, path);

    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int flushed = !dir ? errno : ::fsync(dir.Get()) != 0 ? errno : 0;
    if (flushed != 0 && !folderFlushError)
        Fail(flushed, failText);
    if (folderFlushError)
        *folderFlushError = flushed;
    return now;
}

// ---------------------------------------------------------------- the lock

namespace {

constexpr std::string_view LockSuffix = ".lock";

// The lock is made with link or mkdir, the two creates that every server carries out
// itself: smbnetfs lets two clients both "create" one file with O_EXCL. Where the file
// system has links, the lock is a second name of a file holding its maker's lines, made at
// once with its content; elsewhere (smbnetfs) a folder holding one empty file named for its
// maker ("host=...,pid=...,time=..."). Either way the name is made only where nothing
// has it, so machines whose mounts take different ways still keep each other out. A lock is
// known by its size and time, never by opening it: sshfs keeps a file that was opened or
// written moments before its removal as a ".fuse_hidden" file for good.
constexpr std::string_view OwnerStart = "host=";

// Fit for a file name and for the message that names it.
std::string HostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return "?";
    std::string name(host, ::strnlen(host, 64));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    return name;
}

struct Held {
    bool folder = false;
    // The lines of a lock file, or the name of a lock folder's owner file; "" while the
    // maker has written neither.
    std::string owner = {};
    struct stat info = {}; // of the lock file or the owner file, or of the folder without one
};

// The lock at lockPath, or nullopt when there is none; without lines, a lock file's lines
// are not read.
std::optional<Held> ReadLock(const std::string& lockPath, const std::string& failText,
                             bool lines = true) {
    Held held{};
    Dir dir(::opendir(lockPath.c_str()));
    if (!dir && errno == ENOTDIR) {
        if (!lines) {
            if (::lstat(lockPath.c_str(), &held.info) == 0)
                return held;
        } else if (const Fd fd(::open(lockPath.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
                   fd && ::fstat(fd.Get(), &held.info) == 0) {
            held.owner.resize(512);
            held.owner.resize(ReadUpTo(fd.Get(), held.owner.data(), held.owner.size(), failText));
            return held;
        }
    }
    if (!dir && errno == ENOENT)
        return std::nullopt;
    if (!dir)
        Fail(errno, failText);
    held.folder = true;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::string_view(entry->d_name).starts_with(OwnerStart) &&
            ::fstatat(::dirfd(dir.get()), entry->d_name, &held.info, AT_SYMLINK_NOFOLLOW) == 0) {
            held.owner = entry->d_name;
            return held;
        }
    }
    // A lock removed while it was read is none.
    if (errno == ENOENT)
        return std::nullopt;
    if (errno != 0)
        Fail(errno, failText);
    if (::fstat(::dirfd(dir.get()), &held.info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        Fail(errno, failText);
    }
    return held;
}

// Removes the lock, a lock folder with the owner file named; false when it is still there.
bool RemoveLock(const std::string& lockPath, const std::string& owner) {
    if (!owner.empty() && owner.starts_with(OwnerStart) && owner.find('/') == std::string::npos &&
        !RemoveFile(lockPath + "/" + owner) && errno != ENOTDIR)
        return false;
    if (WhileHeld([&] { return ::rmdir(lockPath.c_str()) == 0 || errno == ENOENT; }, {EBUSY}))
        return true;
    return errno == ENOTDIR && RemoveFile(lockPath);
}

// A new empty folder of the temporary files' form, made as exclusively as the lock.
std::string MakeTempFolder(const std::string& folder, const std::string& failText) {
    static constexpr std::string_view Letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char random[TempLetters];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            Fail(errno, failText);
        std::string name(TempPrefix);
        for (const unsigned char r : random)
            name += Letters[r % Letters.size()];
        const std::string path = folder + "/" + name + std::string(TempSuffix);
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            Fail(errno, failText);
    }
    Fail(EEXIST, failText);
}

// A lock moved aside into a temporary folder, removed with it unless it was put back.
struct AsideLock {
    std::string folder;
    std::string lock = folder + "/lock";
    std::string owner = {};
    bool putBack = false;
    ~AsideLock() {
        if (!putBack)
            RemoveLock(lock, owner);
        ::rmdir(folder.c_str());
    }
};

// A field of the owner ("host=", "pid=", ...), up to the next field.
std::string FieldOf(const std::string& owner, std::string_view key) {
    const auto start = owner.find(key);
    if (start == std::string::npos)
        return {};
    const auto from = start + key.size();
    return owner.substr(from, std::min(owner.find_first_of(",\n", from), owner.size()) - from);
}

// The host a lock names, fit to be shown.
std::string HostOf(const std::string& owner) {
    std::string host = FieldOf(owner, "host=").substr(0, 80);
    for (char& c : host)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return host.empty() ? "?" : host;
}

// Too old to be a save at work, or made by a process of this machine that no longer runs
// (killed in its save).
bool IsStale(const Held& held) {
    if (std::time(nullptr) - held.info.st_mtime > LockStaleAge)
        return true;
    if (FieldOf(held.owner, "host=") != HostName())
        return false;
    const std::string pid = FieldOf(held.owner, "pid=");
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto number = static_cast<pid_t>(std::stol(pid));
    return number > 0 && ::kill(number, 0) != 0 && errno == ESRCH;
}

bool SameTimes(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the lock found now is the one read before. Not by inode: sshfs and smbnetfs number
// files by their paths, so a lock made anew under its name keeps the number and one moved
// aside gets another. A lock folder without an owner both times counts as the same: a saver
// whose new lock was taken for a dead one is told so when its owner file cannot be made.
bool SameLock(const Held& seen, const Held& now) {
    if (seen.folder != now.folder)
        return false;
    if (seen.folder && seen.owner.empty() && now.owner.empty())
        return true;
    return (!seen.folder || now.owner == seen.owner) && SameTimes(seen.info, now.info);
}

// Moves a stale lock aside, so that it is gone for every machine at once, and removes it
// there when it is still the one judged stale; a lock that another machine took over in
// the meantime is put back. Returns false when that could not be done.
bool TakeOver(const std::string& folder, const std::string& lockPath, const Held& seen,
              const std::string& failText) {
    AsideLock aside{MakeTempFolder(folder, failText)};
    if (::rename(lockPath.c_str(), aside.lock.c_str()) != 0)
        return errno == ENOENT; // gone already: try again
    const auto moved = ReadLock(aside.lock, failText, false);
    if (moved)
        aside.owner = moved->owner;
    if (!moved || SameLock(seen, *moved))
        return true;
    try {
        PlaceTemp(aside.lock, lockPath, Place::OnlyIfNone, failText);
        aside.putBack = true;
    } catch (const std::system_error&) {
        // A third saver made a lock meanwhile: the one moved aside is lost to its owner,
        // whose check after its rename still sees any write that crossed.
    }
    return true;
}

} // namespace

std::string LockName(const std::string& name) {
    std::string lock = std::string(TempPrefix) + name + std::string(LockSuffix);
    if (lock.size() <= NAME_MAX)
        return lock;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(Hash(HashStart, name)));
    return std::string(TempPrefix) + hex + std::string(LockSuffix);
}

bool IsLockName(std::string_view name) {
    return name.size() > TempPrefix.size() + LockSuffix.size() && name.starts_with(TempPrefix) &&
           name.ends_with(LockSuffix);
}

HeldElsewhere::HeldElsewhere(const std::string& path, const std::string& host)
    : std::runtime_error("ファイル \"" + path + "\" は, コンピューター \"" + host +
                         "\" の Papyrell が保存しているところです.\r\n何も書き込んでいません."
                         "\r\n少し待ってから, もう一度操作してください."),
      host_(host) {}

WriteLock::WriteLock(const std::string& path, const std::string& failText) {
    const PathSplit at = Split(path);
    RefuseFolderNotOurs(at.folder, failText);
    lockPath_ = at.folder + "/" + LockName(at.name);
    owner_ = std::string(OwnerStart) + HostName() + ",pid=" + std::to_string(::getpid()) +
             ",time=" + std::to_string(std::time(nullptr));
    // Written once and kept until the lock goes: a removal right after its close would
    // leave sshfs's hidden copy.
    std::string lines = owner_ + "\n";
    std::replace(lines.begin(), lines.end(), ',', '\n');
    linesPath_ = TempPattern(at.folder);
    {
        Fd made = MakeLockedTemp(linesPath_, failText);
        TempFile temp{linesPath_, std::move(made)};
        if (::fchmod(temp.fd.Get(), 0644) != 0)
            Fail(errno, failText);
        WriteAll(temp.fd.Get(), lines, failText);
        temp.placed = true;
    }
    try {
        Take(at.folder, path, failText);
    } catch (...) {
        RemoveFile(linesPath_);
        throw;
    }
}

// Makes the lock, or returns false when one is there.
bool WriteLock::Place(const std::string& failText) {
    if (::link(linesPath_.c_str(), lockPath_.c_str()) == 0) {
        folder_ = false;
        if (::lstat(lockPath_.c_str(), &made_) != 0)
            Fail(errno, failText);
        return true;
    }
    // Network file systems refuse links in ways of their own: any refusal but a lock being
    // there leads to the folder, whose making reports what is really wrong.
    if (errno == EEXIST)
        return false;
    if (::mkdir(lockPath_.c_str(), 0755) != 0) {
        if (errno == EEXIST)
            return false;
        Fail(errno, failText);
    }
    folder_ = true;
    const std::string ownerPath = lockPath_ + "/" + owner_;
    if (Fd(::open(ownerPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)) &&
        ::lstat(ownerPath.c_str(), &made_) == 0)
        return true;
    const int err = errno;
    RemoveLock(lockPath_, owner_);
    Fail(err, failText);
}

void WriteLock::Take(const std::string& folder, const std::string& path,
                     const std::string& failText) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMillis);
    std::optional<Held> empty; // the same lock without lines ever since it was first seen
    bool tookEmpty = false;
    for (;;) {
        if (Place(failText))
            return;
        const auto held = ReadLock(lockPath_, failText);
        if (!held)
            continue;
        if (IsStale(*held) && TakeOver(folder, lockPath_, *held, failText))
            continue;
        // Its maker names itself at once: a lock still without a name after the whole wait
        // was made by a save that was cut off in between, and names no one to wait for.
        const bool sameEmpty = held->owner.empty() && empty &&
                               empty->info.st_dev == held->info.st_dev &&
                               empty->info.st_ino == held->info.st_ino;
        if (!held->owner.empty())
            empty.reset();
        else if (!sameEmpty)
            empty = held;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (empty && !tookEmpty && TakeOver(folder, lockPath_, *held, failText)) {
                tookEmpty = true;
                continue;
            }
            throw HeldElsewhere(path, HostOf(held->owner));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

WriteLock::~WriteLock() {
    // Only our own, known as it was made: a lock taken over as stale belongs to its new
    // owner.
    const std::string made = folder_ ? lockPath_ + "/" + owner_ : lockPath_;
    struct stat now {};
    const bool ours = ::lstat(made.c_str(), &now) == 0 && SameTimes(now, made_);
    const bool removed = !ours || Release();
    // Other machines wait for it until the stale bound clears it: they are told whose it is,
    // and so is the user here.
    if (!removed)
        std::fprintf(stderr, "papyrell: could not remove the lock %s: %s\n", lockPath_.c_str(),
                     std::strerror(errno));
    RemoveFile(linesPath_);
}

bool WriteLock::Release() {
    // A folder removed in place stays "delete pending" through SMB for a client that looks
    // at it meanwhile, which smbnetfs answers with errors that last: it leaves its name in
    // one rename and is removed aside.
    if (folder_) {
        try {
            AsideLock aside{MakeTempFolder(Split(lockPath_).folder, "")};
            if (::rename(lockPath_.c_str(), aside.lock.c_str()) == 0) {
                aside.owner = owner_;
                return true;
            }
        } catch (const std::system_error&) {
        }
    }
    return RemoveLock(lockPath_, folder_ ? owner_ : "");
}

bool ThereOnceLockIsFree(const std::string& path, const std::string& failText) {
    std::optional<WriteLock> wait;
    try {
        wait.emplace(path, failText);
    } catch (const std::system_error&) {
        return false; // told as the missing file it was
    }
    return ExistsForWrite(path, failText);
}

void RemoveStaleLock(const std::string& folder, const std::string& name) {
    const std::string lockPath = folder + "/" + name;
    try {
        const auto held = ReadLock(lockPath, "");
        // The lock file or the owner file, or the lock folder while it has none.
        if (held && held->info.st_uid == ::geteuid() &&
            (S_ISDIR(held->info.st_mode) || S_ISREG(held->info.st_mode)) && IsStale(*held))
            TakeOver(folder, lockPath, *held, "");
    } catch (const std::system_error&) {
        // Left as it is.
    }
}

bool RemoveLeftoverTempFolder(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid() || std::time(nullptr) - info.st_mtime <= LockStaleAge)
        return true;
    AsideLock left{path};
    try {
        if (const auto held = ReadLock(left.lock, "", false))
            left.owner = held->owner;
    } catch (const std::system_error&) {
        left.putBack = true; // nothing in it is touched
    }
    return true;
}

} // namespace store::io
