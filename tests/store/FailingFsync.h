// fsync made to fail as a disk that lost the written bytes makes it fail. The test
// binary defines fsync itself, so the store linked into it calls this one.
#pragma once

namespace storetest {

// While one lives, every fsync fails with err.
class FsyncFails {
public:
    explicit FsyncFails(int err);
    ~FsyncFails();
    FsyncFails(const FsyncFails&) = delete;
    FsyncFails& operator=(const FsyncFails&) = delete;
};

} // namespace storetest
