#include "store/DocList.h"

#include "store/Cp932.h"
#include "store/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace store {

template <std::size_t C> void ShortString<C>::assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), C);
    Len = static_cast<std::uint8_t>(n);
    text.copy(Data, n);
}

template struct ShortString<31>;
template struct ShortString<127>;

namespace {

void CheckIndex(int index, int limit) {
    if (index < 0 || index >= limit)
        throw std::out_of_range("slot " + std::to_string(index) + " out of range");
}

void ClearSlot(TDocRecord& slot) {
    slot.DocFilename.Len = 0;
    slot.DocFolder.Len = 0;
    slot.DocType.Len = 0;
    slot.DocMemo.Len = 0;
}

bool IsBareName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // "/" and NUL are never part of a double-byte character.
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Control bytes (never trail bytes) would break the lines of Config.pwk.
        if (name[i] == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
        if (cp932::IsLeadByte(static_cast<unsigned char>(name[i])))
            ++i; // the trail byte may be 0x5C
    }
    return true;
}

std::string_view Image(const TDocList& list) {
    return {reinterpret_cast<const char*>(list.data()), ListFileSize};
}

} // namespace

int CountDocs(const TDocList& list) {
    int count = 0;
    while (count < MaxDocs && !list[count].DocFilename.empty())
        ++count;
    return count;
}

bool IsDocSlotUsed(const TDocList& list, int index) {
    CheckIndex(index, MaxDocs);
    return !list[index].DocFilename.empty();
}

void ClearDocSlots(TDocList& list, int count) {
    CheckIndex(count, MaxDocs + 1);
    for (int i = 0; i < count; ++i)
        ClearSlot(list[i]);
}

void FillDocSlot(TDocList& list, int index, std::int32_t number, std::string_view fileName,
                 std::string_view folder, std::string_view docType, std::string_view memo) {
    CheckIndex(index, MaxDocs);
    TDocRecord& slot = list[index];
    slot.DocNo = number;
    slot.DocFilename.assign(fileName);
    slot.DocFolder.assign(folder);
    slot.DocType.assign(docType);
    slot.DocMemo.assign(memo);
}

void RemoveDocSlot(TDocList& list, int index, int rows) {
    CheckIndex(rows - 1, MaxDocs);
    CheckIndex(index, rows);
    ClearSlot(list[index]);
    for (int j = index; j <= rows - 2; ++j) {
        const TDocRecord& from = list[j + 1];
        TDocRecord& to = list[j];
        to.DocFilename.assign(from.DocFilename.value());
        to.DocFolder.assign(from.DocFolder.value());
        to.DocType.assign(from.DocType.value());
        to.DocMemo.assign(from.DocMemo.value());
    }
    ClearSlot(list[rows - 1]);
}

bool IsListName(const std::string& listName) {
    const std::string fsName = cp932::ToUtf8(listName);
    // A name that does not come back byte for byte would be found under another name.
    const auto back = cp932::FromUtf8(fsName);
    // Only list files are ever read or written as lists, never Config.pwk, the sound,
    // the help or the program. The bytes of ".pwl" are never the trail of a double-byte
    // character, so the byte test is the extension test.
    return IsBareName(listName) && back && *back == listName && listName.ends_with(ListSuffix) &&
           fsName.size() <= NAME_MAX;
}

std::string ListFilePath(const std::string& installDir, const std::string& listName) {
    const std::string fsName = cp932::ToUtf8(listName);
    const std::string path = installDir + "/" + fsName;
    if (!IsListName(listName)) {
        std::string shown = path; // a NUL would end the message text
        std::replace(shown.begin(), shown.end(), '\0', '?');
        io::Fail(fsName.size() > NAME_MAX ? ENAMETOOLONG : EINVAL, io::OpenFailText(shown));
    }
    return path;
}

std::string DocPath(std::string_view folder, std::string_view fileName) {
    std::string joined(folder);
    joined += '/';
    joined += fileName;
    return cp932::ToFsName(joined);
}

std::string DocPath(const TDocRecord& record) {
    return DocPath(record.DocFolder.value(), record.DocFilename.value());
}

std::string AbsolutePath(const std::string& path) {
    if (path.starts_with('/'))
        return path;
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), std::free);
    if (!cwd)
        io::Fail(errno, io::OpenFailText(path));
    const std::string base = cwd.get();
    return base.ends_with('/') ? base + path : base + "/" + path;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ListFileExists(const std::string& installDir, const std::string& listName) {
    return IsListName(listName) && FileExists(ListFilePath(installDir, listName));
}

namespace {

ListStamp Save(const TDocList& list, const std::string& installDir, const std::string& listName,
               const ListStamp* read) {
    const std::string path = ListFilePath(installDir, listName);
    const std::string openFailText = io::OpenFailText(path);
    if (!io::ExistsForWrite(path, openFailText) && !io::ThereOnceLockIsFree(path, openFailText))
        io::Fail(ENOENT, openFailText);
    const std::string failText = io::IoFailText(path);
    const io::WriteLock lock(path, failText);
    auto file = io::OpenExistingIfAny(path, io::Want::Write, io::Lock::Exclusive, openFailText);
    if (!file && read)
        throw ListChanged(path); // removed by another machine while this save waited
    if (!file)
        io::Fail(ENOENT, openFailText);
    const ListStamp old = stamp::OfOpen(*file, failText);
    if (read)
        stamp::Check(path, &*file, old, *read);
    int flushError = 0;
    const struct stat now = io::ReplaceContent(path, &*file, Image(list), io::Tail::Keep, failText,
                                               io::Place::Replace, nullptr, &flushError);
    // The tail behind the list was copied as it was.
    return stamp::Confirm(path, Image(list), now.st_size, old.tail, flushError, failText);
}

ListStamp Create(const TDocList& list, const std::string& installDir, const std::string& listName,
                 const ListStamp* read) {
    const std::string path = ListFilePath(installDir, listName);
    const std::string failText = io::CreateFailText(path);
    // A file there that cannot be written is refused before any lock is made for it.
    io::ExistsForWrite(path, failText);
    const io::WriteLock lock(path, failText);
    auto file = io::OpenExistingIfAny(path, io::Want::Write, io::Lock::Exclusive, failText);
    if (read)
        stamp::Check(path, file ? &*file : nullptr,
                     file ? stamp::OfOpen(*file, failText) : ListStamp{}, *read);
    struct stat now {};
    int flushError = 0;
    try {
        now = io::ReplaceContent(path, file ? &*file : nullptr, Image(list), io::Tail::Drop,
                                 failText, read ? io::Place::OnlyIfNone : io::Place::Replace,
                                 nullptr, &flushError);
    } catch (const std::system_error& error) {
        // Made by another program between the test and the write.
        if (read && !file && error.code() == std::errc::file_exists)
            throw ListChanged(path);
        throw;
    }
    // Nothing is left behind the list.
    return stamp::Confirm(path, Image(list), now.st_size, 0, flushError, failText);
}

} // namespace

ListStamp LoadDocList(TDocList& list, const std::string& installDir, const std::string& listName,
                      Access access) {
    const std::string path = ListFilePath(installDir, listName);
    const io::OpenFile file =
        io::OpenExisting(path, access == Access::ReadOnly ? io::Want::Read : io::Want::Write,
                         io::Lock::Exclusive, io::OpenFailText(path));
    // Read aside first, so that a failing read leaves the list as it was.
    char bytes[ListFileSize];
    const std::string failText = io::IoFailText(path);
    const std::size_t n = io::ReadUpTo(file.fd.Get(), bytes, sizeof bytes, failText);
    const ListStamp stamp = stamp::Of(file.fd.Get(), file.info, {bytes, n}, failText);
    std::memcpy(list.data(), bytes, n);
    return stamp;
}

void SaveDocList(const TDocList& list, const std::string& installDir, const std::string& listName) {
    Save(list, installDir, listName, nullptr);
}

ListStamp SaveDocList(const TDocList& list, const std::string& installDir,
                      const std::string& listName, const ListStamp& read) {
    return Save(list, installDir, listName, &read);
}

void CreateDocListFile(const TDocList& list, const std::string& installDir,
                       const std::string& listName) {
    Create(list, installDir, listName, nullptr);
}

ListStamp CreateDocListFile(const TDocList& list, const std::string& installDir,
                            const std::string& listName, const ListStamp& read) {
    return Create(list, installDir, listName, &read);
}

std::vector<std::string> FindListFiles(const std::string& installDir, int* passedOver) {
    std::vector<std::string> names;
    // A folder that cannot be searched holds no list that could be opened.
    io::Dir dir(::opendir(installDir.c_str()));
    if (!dir)
        return names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                io::Fail(errno, io::IoFailText(installDir));
            return names;
        }
        if (!std::string_view(entry->d_name).ends_with(ListSuffix))
            continue;
        // Only names that can be used as a list name: no control bytes, nothing that
        // code page 932 cannot hold, and nothing that comes back as another file's name
        // (波〜 and 波～ are one code page 932 name, which stands for 波～ alone).
        auto name = cp932::FromUtf8(entry->d_name);
        if (name && IsBareName(*name) && cp932::ToUtf8(*name) == entry->d_name)
            names.push_back(std::move(*name));
        else if (passedOver)
            ++*passedOver;
    }
}

namespace {

// The files open in the user's processes, as (device, inode); nullopt when a process's
// open files cannot be looked through (no /proc, or one that hides them).
std::optional<std::set<std::pair<dev_t, ino_t>>> FilesOpenInUsersProcesses() {
    io::Dir proc(::opendir("/proc"));
    if (!proc)
        return std::nullopt;
    std::set<std::pair<dev_t, ino_t>> open;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string_view pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        struct stat owner {};
        if (::fstatat(::dirfd(proc.get()), entry->d_name, &owner, 0) != 0 ||
            owner.st_uid != ::geteuid())
            continue; // ended, or another user's
        const std::string fdPath = std::string(pid) + "/fd";
        const io::Fd fdDir(
            ::openat(::dirfd(proc.get()), fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdDir) {
            if (errno == ENOENT || errno == ESRCH)
                continue;
            return std::nullopt;
        }
        io::Fd copy(::dup(fdDir.Get()));
        io::Dir fds(copy ? ::fdopendir(copy.Get()) : nullptr);
        if (!fds)
            return std::nullopt;
        copy.Release(); // the stream closes it
        while (const dirent* fd = ::readdir(fds.get())) {
            struct stat held {};
            if (fd->d_name[0] != '.' && ::fstatat(::dirfd(fds.get()), fd->d_name, &held, 0) == 0)
                open.emplace(held.st_dev, held.st_ino);
        }
    }
    return open;
}

} // namespace

void RemoveLeftoverTempFiles(const std::string& installDir) {
    if (io::FolderNotOurs(installDir))
        return;
    io::Dir dir(::opendir(installDir.c_str()));
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (io::IsTempName(entry->d_name)) {
            if (!io::RemoveLeftoverTempFolder(installDir, entry->d_name))
                names.emplace_back(entry->d_name);
        } else if (io::IsLockName(entry->d_name))
            io::RemoveStaleLock(installDir, entry->d_name);
    }
    if (names.empty())
        return;
    // Looked through before any of the files is opened here.
    const auto open = FilesOpenInUsersProcesses();
    if (!open)
        return;
    const int at = ::dirfd(dir.get());
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names) {
        io::Fd fd(
            ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat held {};
        // Another user's file, a second name of some file, or one written to lately (a
        // saver that has not yet taken its lock, a clock set back) is left alone.
        if (!fd || ::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            held.st_uid != ::geteuid() || held.st_nlink != 1 ||
            now - held.st_mtime < LeftoverTempAge || held.st_mtime > now ||
            open->contains({held.st_dev, held.st_ino}) || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a writer is still at work, or it is none of ours
        // Still the file that was locked, not one made under the name since.
        struct stat named {};
        if (::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(at, name.c_str(), 0);
    }
}

PathParts SplitPath(std::string_view path) {
    const auto last = path.rfind('/');
    if (last == std::string_view::npos)
        return {"", std::string(path)};
    std::string_view folder = path.substr(0, last + 1);
    // The root and a doubled separator keep their last "/".
    if (last > 0 && path[last - 1] != '/')
        folder.remove_suffix(1);
    return {std::string(folder), std::string(path.substr(last + 1))};
}

} // namespace store
