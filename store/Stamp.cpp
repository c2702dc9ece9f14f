#include "store/Stamp.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace {

// Only the bytes that are not zero count, each with its place, so that holes need not be
// read (a sparse tail of any size hashes at once) and a copy that keeps or fills them
// hashes alike.
std::uint64_t TailHash(int fd, off_t size, const std::string& failText) {
    std::uint64_t hash = io::HashStart;
    io::ForEachDataChunk(fd, ListFileSize, size, failText, [&](std::string_view chunk, off_t at) {
        for (std::size_t i = 0; i < chunk.size(); ++i)
            if (chunk[i] != 0)
                hash = (hash ^ ((static_cast<std::uint64_t>(at + static_cast<off_t>(i)) << 8) |
                                static_cast<unsigned char>(chunk[i]))) *
                       io::HashPrime;
    });
    return hash;
}

std::string SavedUnflushedText(const std::string& path) {
    return "ファイル \"" + path +
           "\" は保存しましたが, フォルダーへの書き込みを確定できませんでした."
           "\r\n停電などで電源が切れると, 保存する前の内容に戻ることがあります";
}

} // namespace

bool operator==(const ListStamp& a, const ListStamp& b) {
    return a.present == b.present && a.device == b.device && a.inode == b.inode &&
           a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.head == b.head && a.tail == b.tail;
}

ListChanged::ListChanged(const std::string& path, bool atOnce)
    : std::runtime_error("資料リスト \"" + path +
                         (atOnce ? "\" は同時に他のコンピューターでも保存されました"
                                 : "\" は他のプログラムによって変更されています")),
      path_(path), atOnce_(atOnce) {}

SavedUnflushed::SavedUnflushed(int err, const std::string& path, const ListStamp& stamp)
    : std::system_error(err, io::FileCategory(), SavedUnflushedText(path)), stamp_(stamp) {}

namespace stamp {

ListStamp Of(int fd, const struct stat& info, std::string_view head, const std::string& failText) {
    ListStamp stamp;
    stamp.present = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    // A device's bytes are no content that could be read twice alike.
    if (S_ISREG(info.st_mode)) {
        stamp.head = io::Hash(io::HashStart, head);
        if (info.st_size > static_cast<off_t>(ListFileSize))
            stamp.tail = TailHash(fd, info.st_size, failText);
    }
    return stamp;
}

ListStamp OfOpen(const io::OpenFile& file, const std::string& failText) {
    char head[ListFileSize];
    const std::size_t n =
        S_ISREG(file.info.st_mode) ? io::ReadStart(file.fd.Get(), head, sizeof head, failText) : 0;
    return Of(file.fd.Get(), file.info, {head, n}, failText);
}

void Check(const std::string& path, const io::OpenFile* file, const ListStamp& now,
           const ListStamp& read) {
    if (!file) {
        if (read.present)
            throw ListChanged(path);
        return;
    }
    // Renamed into place between our open and our lock, the file at path is another.
    struct stat named {};
    if (!read.present || ::stat(path.c_str(), &named) != 0 || named.st_dev != file->info.st_dev ||
        named.st_ino != file->info.st_ino)
        throw ListChanged(path);
    if (!(now == read))
        throw ListChanged(path);
}

ListStamp Confirm(const std::string& path, std::string_view head, off_t size, std::uint64_t tail,
                  int folderFlushError, const std::string& failText) {
    // Read through a name of its own, as another machine would: a network file system
    // may show a rename that crossed ours only here.
    const io::Fd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) // moved aside by the other machine's rename
            throw ListChanged(path, true);
        io::Fail(errno, failText);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        io::Fail(errno, failText);
    char bytes[ListFileSize];
    const std::size_t n = io::ReadUpTo(fd.Get(), bytes, sizeof bytes, failText);
    const ListStamp found = Of(fd.Get(), info, {bytes, n}, failText);
    if (S_ISREG(info.st_mode) && (std::string_view(bytes, n) != head.substr(0, ListFileSize) ||
                                  info.st_size != size || found.tail != tail))
        throw ListChanged(path, true);
    if (folderFlushError != 0)
        throw SavedUnflushed(folderFlushError, path, found);
    return found;
}

} // namespace stamp
} // namespace store
