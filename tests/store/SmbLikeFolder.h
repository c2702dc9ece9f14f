// The calls that an smbnetfs mount answers as no local file system does: a removal right
// after a close is refused as busy, links are not allowed, and a rename cannot be told not
// to replace. The test binary defines unlink, link and renameat2 itself, so the store
// linked into it calls these.
#pragma once

namespace storetest {

// While one lives: every first try to remove a file fails with EBUSY (the next one
// succeeds), link fails with EPERM and renameat2 with RENAME_NOREPLACE with EINVAL.
class SmbLikeFolder {
public:
    SmbLikeFolder();
    ~SmbLikeFolder();
    SmbLikeFolder(const SmbLikeFolder&) = delete;
    SmbLikeFolder& operator=(const SmbLikeFolder&) = delete;
};

} // namespace storetest
