#include "tests/store/SmbLikeFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> active{false};
std::atomic<bool> busyNext{true};

template <typename F> F* Real(const char* name) {
    // The C library's, next in the search order after this binary.
    return reinterpret_cast<F*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int unlink(const char* path) {
    static const auto real = Real<int(const char*)>("unlink");
    if (active && busyNext.exchange(!busyNext)) {
        errno = EBUSY;
        return -1;
    }
    return real(path);
}

extern "C" int link(const char* from, const char* to) {
    static const auto real = Real<int(const char*, const char*)>("link");
    if (active) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    static const auto real = Real<int(int, const char*, int, const char*, unsigned)>("renameat2");
    if (active && (flags & RENAME_NOREPLACE) != 0) {
        errno = EINVAL;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

namespace storetest {

SmbLikeFolder::SmbLikeFolder() {
    busyNext = true;
    active = true;
}

SmbLikeFolder::~SmbLikeFolder() { active = false; }

} // namespace storetest
