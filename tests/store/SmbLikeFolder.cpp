#include "tests/store/SmbLikeFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> active{false};
std::atomic<bool> busyNext{true};
std::atomic<bool> replaceRefusedNext{true};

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

// A client reading the file that a rename replaces keeps it in place for a moment: the
// first try fails as smbnetfs says so, the next one succeeds.
extern "C" int rename(const char* from, const char* to) {
    static const auto real = Real<int(const char*, const char*)>("rename");
    if (active && ::access(to, F_OK) == 0 && replaceRefusedNext.exchange(!replaceRefusedNext)) {
        errno = EEXIST;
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

// smbnetfs does not pass O_EXCL on to the server: a create over a file that is there
// opens it.
extern "C" int open(const char* path, int flags, ...) {
    static const auto real = Real<int(const char*, int, ...)>("open");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (active)
        flags &= ~O_EXCL;
    return real(path, flags, mode);
}

namespace storetest {

SmbLikeFolder::SmbLikeFolder() {
    busyNext = true;
    replaceRefusedNext = true;
    active = true;
}

SmbLikeFolder::~SmbLikeFolder() { active = false; }

} // namespace storetest
