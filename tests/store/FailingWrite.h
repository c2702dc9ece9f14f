// write made to fail as a full or failing disk makes it fail, for regular files only
// (the test's own output goes on). The test binary defines write itself, so the store
// linked into it calls this one.
#pragma once

namespace storetest {

// While one lives, writes to regular files fail with err once `after` bytes went
// through, as a disk fails in the middle of a file.
class WritesFail {
public:
    explicit WritesFail(int err, long after = 4096);
    ~WritesFail();
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;
};

} // namespace storetest
