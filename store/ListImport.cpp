/*
 * Vets an offered file, tells whether it already is one of the data folder's lists, and copies it
 * in as a new one. The open descriptor and file details from the first step are handed to the
 * other two, so the check, the identity test and the copy concern the same file even if its path
 * is pointed elsewhere meanwhile. Refusals come out as NotAList, a name already taken as
 * ListChanged.
 */
#include "store/ListImport.h"

#include "store/Cp932.h"
#include "store/DocList.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>

namespace store {

NotAList::NotAList(Kind kind, const std::string& path, int error, off_t size)
    : std::runtime_error("\"" + path + "\" は資料リストではありません"), kind(kind), error(error),
      size(size) {}

io::OpenFile OpenOfferedList(const std::string& path) {
    io::OpenFile file{};
    file.fd = io::Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.fd)
        throw NotAList(NotAList::Unreadable, path, errno);
    if (::fstat(file.fd.Get(), &file.info) != 0)
        throw NotAList(NotAList::Unreadable, path, errno);
    // Opening a folder read-only succeeds, so it has to be told apart here.
    if (S_ISDIR(file.info.st_mode))
        throw NotAList(NotAList::Folder, path);
    if (!S_ISREG(file.info.st_mode))
        throw NotAList(NotAList::NotAFile, path);
    if (file.info.st_size < static_cast<off_t>(ListFileSize))
        throw NotAList(NotAList::TooShort, path, 0, file.info.st_size);
    // Another Papyrell writing it holds the exclusive lock for the write's moment.
    if (::flock(file.fd.Get(), LOCK_SH | LOCK_NB) != 0)
        throw NotAList(NotAList::Unreadable, path, errno);
    return file;
}

std::optional<std::string> ListNameInFolder(const io::OpenFile& offered, const std::string& path,
                                            const std::string& installDir) {
    const std::optional<std::string> given = cp932::FromUtf8(SplitPath(path).name);
    std::optional<std::string> found;
    for (const std::string& name : FindListFiles(installDir)) {
        struct stat list {};
        // stat follows links, so a link in the folder counts as the file it leads to. Inode
        // numbers repeat between file systems, hence the device too.
        if (!IsListName(name) || ::stat(ListFilePath(installDir, name).c_str(), &list) != 0 ||
            list.st_dev != offered.info.st_dev || list.st_ino != offered.info.st_ino)
            continue;
        // When given is empty it equals no name, and the first match found is the answer.
        if (name == given)
            return name;
        if (!found)
            found = name;
    }
    return found;
}

void CopyListInto(const io::OpenFile& offered, const std::string& installDir,
                  const std::string& listName) {
    const std::string path = ListFilePath(installDir, listName);
    const std::string failText = io::CreateFailText(path);
    char head[ListFileSize];
    // Cut meanwhile, what is there is copied.
    const std::size_t n = io::ReadStart(offered.fd.Get(), head, sizeof head, failText);
    // Other machines' saves and creates of the name wait for this one, as for any create.
    const io::WriteLock lock(path, failText);
    try {
        io::ReplaceContent(path, nullptr, {head, n}, io::Tail::Keep, failText,
                           io::Place::OnlyIfNone, &offered);
    } catch (const std::system_error& error) {
        // The name was taken before the new file could be put there; other failures pass on
        // unchanged.
        if (error.code() == std::errc::file_exists)
            throw ListChanged(path);
        throw;
    }
}

} // namespace store
