// The calls that an smbnetfs mount answers as no local file system does: a removal right
// after a close is refused as busy, links are not allowed, a rename cannot be told not
// to replace, and an exclusive create opens a file that is there. The test binary defines
// unlink, link, renameat2 and open itself, so the store linked into it calls these.
#pragma once

namespace storetest {

// While one lives: every first try to remove a file fails with EBUSY (the next one
// succeeds), link fails with EPERM, renameat2 with RENAME_NOREPLACE with EINVAL, and
// open drops O_EXCL.
class SmbLikeFolder {
public:
    SmbLikeFolder();
    ~SmbLikeFolder();
    SmbLikeFolder(const SmbLikeFolder&) = delete;
    SmbLikeFolder& operator=(const SmbLikeFolder&) = delete;
};

} // namespace storetest
