// The calls that an smbnetfs mount answers as no local file system does: a removal right
// after a close is refused as busy, links are not allowed, a rename cannot be told not
// to replace, a rename over a file that another client reads is refused, and an exclusive
// create opens a file that is there. The test binary defines unlink, link, rename,
// renameat2 and open itself, so the store linked into it calls these.
#pragma once

namespace storetest {

// While one lives: every first try to remove a file fails with EBUSY and every first try
// to rename over one with EEXIST (the next ones succeed), link fails with EPERM,
// renameat2 with RENAME_NOREPLACE with EINVAL, and open drops O_EXCL.
class SmbLikeFolder {
public:
    SmbLikeFolder();
    ~SmbLikeFolder();
    SmbLikeFolder(const SmbLikeFolder&) = delete;
    SmbLikeFolder& operator=(const SmbLikeFolder&) = delete;
};

} // namespace storetest
