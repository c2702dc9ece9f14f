#include "store/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <system_error>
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

// A temporary file that is removed unless it was renamed into place.
struct TempFile {
    std::string path;
    bool placed = false;
    ~TempFile() {
        if (!placed)
            ::unlink(path.c_str());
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
                ::unlink(tempPath.c_str());
                Fail(err, failText);
            }
            if (info.st_nlink > 0)
                return fd;
        } else if (errno != EWOULDBLOCK) {
            const int err = errno;
            ::unlink(tempPath.c_str());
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
// appeared there, on file systems without RENAME_NOREPLACE through a hard link.
void PlaceTemp(const std::string& temp, const std::string& path, Place place,
               const std::string& failText) {
    if (place == Place::Replace) {
        if (::rename(temp.c_str(), path.c_str()) != 0)
            Fail(errno, failText);
        return;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        Fail(errno, failText);
    if (::link(temp.c_str(), path.c_str()) != 0)
        Fail(errno, failText);
    ::unlink(temp.c_str());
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

struct stat ReplaceContent(const std::string& path, const OpenFile* existing,
                           std::string_view bytes, Tail tail, const std::string& failText,
                           Place place, const OpenFile* tailFrom) {
    // As OpenSSH with its folders: where someone else may swap files or links, nothing
    // written could be trusted to land where it was meant to.
    if (const auto why = FolderNotOurs(Split(path).folder))
        throw std::system_error(EACCES, FileCategory(), failText + ": " + *why);
    if (existing && (existing->throughLink || !S_ISREG(existing->info.st_mode)))
        return WriteInPlace(*existing, bytes, tail, failText);
    const mode_t mode = existing ? (existing->info.st_mode & 07777) : NewFileMode();
    const std::string folder = Split(path).folder;

    std::string tempPath = folder + "/" + std::string(TempPrefix) + std::string(TempLetters, 'X') +
                           std::string(TempSuffix);
    const Fd fd = MakeLockedTemp(tempPath, failText);
    TempFile temp{tempPath};
    // The file stays its owner's (root saving a user's list); without the right to give it
    // away, it becomes the saver's, as any new file would.
    if (existing && ::fchown(fd.Get(), existing->info.st_uid, existing->info.st_gid) != 0 &&
        errno != EPERM)
        Fail(errno, failText);
    if (::fchmod(fd.Get(), mode) != 0)
        Fail(errno, failText);
    WriteAll(fd.Get(), bytes, failText);
    if (const OpenFile* from = tailFrom ? tailFrom : existing; from && tail == Tail::Keep)
        CopyTail(from->fd.Get(), fd.Get(), static_cast<off_t>(bytes.size()), failText);
    // fsync reports what a write left undone; the descriptor, and with it the lock, is
    // kept until the file has its name.
    if (::fsync(fd.Get()) != 0)
        Fail(errno, failText);
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0)
        Fail(errno, failText);
    PlaceTemp(temp.path, path, existing ? Place::Replace : place, failText);
    temp.placed = true;

    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        Fail(errno, failText);
    if (::fsync(dir.Get()) != 0)
        Fail(errno, failText);
    return now;
}

} // namespace store::io
