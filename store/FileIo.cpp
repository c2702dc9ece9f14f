#include "store/FileIo.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace store::io {

Fd::~Fd() {
    if (fd_ >= 0)
        ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string OpenFailText(const std::string& path) {
    return "ファイル \"" + path + "\" を開けません";
}

std::string CreateFailText(const std::string& path) {
    return "ファイル \"" + path + "\" を作成できません";
}

std::string IoFailText(const std::string& path) {
    return "ファイル \"" + path + "\" の入出力エラー";
}

void Fail(int err, const std::string& text) {
    throw std::system_error(err, std::generic_category(), text);
}

std::optional<OpenFile> OpenExistingIfAny(const std::string& path, Want want, Lock lock,
                                          const std::string& failText) {
    // Without O_NONBLOCK, opening a FIFO would wait for ever for its other end.
    const int flags = (want == Want::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    Fd fd(::open(path.c_str(), flags));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return std::nullopt;
        Fail(errno, failText);
    }
    OpenFile file{std::move(fd), {}};
    if (::fstat(file.fd.get(), &file.info) != 0)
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
    if (::flock(file.fd.get(), (lock == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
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

std::string ResolvedPath(const std::string& path, const std::string& failText) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        Fail(errno, failText);
    return real.get();
}

mode_t NewFileMode() {
    // The mask can only be read by setting it; nothing else runs in between.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void ReplaceContent(const std::string& path, const OpenFile* existing, std::string_view bytes,
                    const std::string& failText) {
    if (existing && !S_ISREG(existing->info.st_mode)) {
        WriteAll(existing->fd.get(), bytes, failText);
        return;
    }
    // Replacing a symbolic link would cut it off from the file it names.
    const std::string target = existing ? ResolvedPath(path, failText) : path;
    const mode_t mode = existing ? (existing->info.st_mode & 07777) : NewFileMode();

    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    // Hidden, and ending in random letters, so that no search for list files can see it.
    std::string tempPath = folder + "/." + name + ".XXXXXX";
    Fd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.valid())
        Fail(errno, failText);
    TempFile temp{tempPath};
    // The file stays its owner's (root saving a user's list); without the right to give it
    // away, it becomes the saver's, as any new file would.
    if (existing && ::fchown(fd.get(), existing->info.st_uid, existing->info.st_gid) != 0 &&
        errno != EPERM)
        Fail(errno, failText);
    if (::fchmod(fd.get(), mode) != 0)
        Fail(errno, failText);
    WriteAll(fd.get(), bytes, failText);
    if (::fsync(fd.get()) != 0)
        Fail(errno, failText);
    if (::close(fd.release()) != 0)
        Fail(errno, failText);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        Fail(errno, failText);
    temp.placed = true;

    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        Fail(errno, failText);
    if (::fsync(dir.get()) != 0)
        Fail(errno, failText);
}

} // namespace store::io
