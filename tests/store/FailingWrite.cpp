/*
 * Replaces write for the whole test binary: while a WritesFail lives, all regular files draw on
 * one shared byte budget, and writes fail once it is used up.
 */
#include "tests/store/FailingWrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> failWith{0};
std::atomic<long> allowed{0};

} // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
    // The C library's, next in the search order after this binary.
    static const auto real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(::dlsym(RTLD_NEXT, "write"));
    struct stat info {};
    if (const int err = failWith.load(); err && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const long left = allowed.load();
        if (left <= 0) {
            errno = err;
            return -1;
        }
        // A write that crosses the limit comes back short: with 4096 left, 5000 bytes give 4096,
        // and the caller's next try gets err.
        const ssize_t n = real(fd, buffer, std::min(size, static_cast<size_t>(left)));
        if (n > 0)
            allowed -= n;
        return n;
    }
    return real(fd, buffer, size);
}

namespace storetest {

WritesFail::WritesFail(int err, long after) {
    allowed = after;
    failWith = err;
}

WritesFail::~WritesFail() { failWith = 0; }

} // namespace storetest
