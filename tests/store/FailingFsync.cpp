/*
 * Replaces fsync for the whole test binary and steers it by shared variables, which each guard
 * sets when made and clears when destroyed, so two guards of one class must not overlap.
 */
#include "tests/store/FailingFsync.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<int> failWith{0};
std::atomic<bool> foldersOnly{false};
std::function<void()> beforeNext;

bool IsFolder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

extern "C" int fsync(int fd) {
    // The step is taken out before it runs, so it runs once, even if it calls fsync itself.
    if (beforeNext)
        std::exchange(beforeNext, nullptr)();
    if (const int err = failWith.load(); err != 0 && (!foldersOnly || IsFolder(fd))) {
        errno = err;
        return -1;
    }
    // The C library's, next in the search order after this binary.
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace storetest {

FsyncFails::FsyncFails(int err, Only only) {
    foldersOnly = only == Only::Folders;
    // Set last, so that no fsync sees the error with the old filter.
    failWith = err;
}

FsyncFails::~FsyncFails() {
    failWith = 0;
    foldersOnly = false;
}

} // namespace storetest

namespace storetest {

BeforeNextFsync::BeforeNextFsync(std::function<void()> step) { beforeNext = std::move(step); }

BeforeNextFsync::~BeforeNextFsync() { beforeNext = nullptr; }

} // namespace storetest
