// fsync made to fail as a disk that lost the written bytes makes it fail. The test
// binary defines fsync itself, so the store linked into it calls this one.
#pragma once

#include <functional>

namespace storetest {

// While one lives, every fsync fails with err, or with Only::Folders only that of a folder
// (the flush that makes a rename last).
class FsyncFails {
public:
    enum class Only { All, Folders };
    explicit FsyncFails(int err, Only only = Only::All);
    ~FsyncFails();
    FsyncFails(const FsyncFails&) = delete;
    FsyncFails& operator=(const FsyncFails&) = delete;
};

// While one lives, the next fsync runs step first, as another program might act in the
// moment before a write is flushed and put in place.
class BeforeNextFsync {
public:
    explicit BeforeNextFsync(std::function<void()> step);
    ~BeforeNextFsync();
    BeforeNextFsync(const BeforeNextFsync&) = delete;
    BeforeNextFsync& operator=(const BeforeNextFsync&) = delete;
};

} // namespace storetest
