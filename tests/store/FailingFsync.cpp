#include "tests/store/FailingFsync.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<int> failWith{0};
std::function<void()> beforeNext;

} // namespace

extern "C" int fsync(int fd) {
    if (beforeNext)
        std::exchange(beforeNext, nullptr)();
    if (const int err = failWith.load()) {
        errno = err;
        return -1;
    }
    // The C library's, next in the search order after this binary.
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace storetest {

FsyncFails::FsyncFails(int err) { failWith = err; }

FsyncFails::~FsyncFails() { failWith = 0; }

} // namespace storetest

namespace storetest {

BeforeNextFsync::BeforeNextFsync(std::function<void()> step) { beforeNext = std::move(step); }

BeforeNextFsync::~BeforeNextFsync() { beforeNext = nullptr; }

} // namespace storetest
