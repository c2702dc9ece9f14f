/*
 * Tests whether an export target would hit the store's own data, and writes export bytes through
 * ReplaceContent. The test goes by folder and name first, which also covers a file not yet made,
 * then by device and inode. The write does not run the test itself, so callers must do so
 * beforehand.
 */
#include "store/Export.h"

#include "store/FileIo.h"

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace store {
namespace {

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : std::string();
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsDataName(std::string_view name) {
    const bool list = name.size() >= 4 && ::strcasecmp(name.data() + name.size() - 4, ".pwl") == 0;
    return list || name == "Config.pwk" || io::IsTempName(name);
}

} // namespace

bool IsDataFile(const std::string& dataDir, const std::string& path) {
    const auto slash = path.rfind('/');
    // The slash stays on the folder, so "/a.csv" gives "/" and not an empty path.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string realData = RealPath(dataDir);
    // RealPath gives "" on failure; without the empty test, two failed look-ups would compare
    // equal.
    if (!realData.empty() && RealPath(folder) == realData && IsDataName(name))
        return true;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return false;
    io::Dir dir(::opendir(dataDir.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        struct stat data {};
        // Flag 0 follows links, so a list that is itself a link matches the file it leads to.
        if (IsDataName(entry->d_name) &&
            ::fstatat(::dirfd(dir.get()), entry->d_name, &data, 0) == 0 && SameFile(target, data))
            return true;
    }
    return false;
}

void WriteExportFile(const std::string& path, std::string_view bytes) {
    const std::string failText = io::CreateFailText(path);
    auto file = io::OpenExistingIfAny(path, io::Want::Write, io::Lock::Exclusive, failText);
    if (!file)
        return static_cast<void>(
            io::ReplaceContent(path, nullptr, bytes, io::Tail::Drop, failText));
    // Unlike a list, a file the user chose may lie anywhere: the one the link leads to
    // is replaced where it is, the link left as it was. (A device is still written to.)
    file->throughLink = false;
    // This takes the rename way, so it needs the path behind the last link; renaming over path
    // would replace the link itself.
    io::ReplaceContent(file->reached, &*file, bytes, io::Tail::Drop, failText);
}

} // namespace store
