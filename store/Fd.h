// The one owner of a POSIX file descriptor, for the store and the single-instance look-up,
// and of a folder stream.
#pragma once

#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace store::io {

// Owns one file descriptor and closes it when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.Release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    void Close() noexcept {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int fd_ = -1;
};

// A folder stream from opendir or fdopendir, closed with the descriptor it holds.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

} // namespace store::io
