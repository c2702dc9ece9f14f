#include "store/Relocate.h"

#include "store/Cp932.h"
#include "store/FileIo.h"

#include <algorithm>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <stdexcept>
#include <sys/stat.h>

namespace store {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at every separator; empty parts (doubled or trailing separators) are dropped.
std::vector<std::string> Components(std::string_view text) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSeparator(text[i])) {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
            continue;
        }
        part += text[i];
        if (cp932::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size())
            part += text[++i];
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One step down inside a folder; "..", a "/" or a NUL would lead somewhere else.
bool IsStep(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<std::vector<std::string>> Steps(std::span<const std::string> components) {
    std::vector<std::string> steps;
    for (const std::string& component : components) {
        steps.push_back(cp932::ToFsName(component));
        if (!IsStep(steps.back()))
            return std::nullopt;
    }
    return steps;
}

std::string Join(std::string base, std::string_view name) {
    if (!base.ends_with('/'))
        base += '/';
    return base += name;
}

template <class It> std::string JoinAll(std::string base, It first, It last) {
    for (; first != last; ++first)
        base = Join(std::move(base), *first);
    return base;
}

NewFolder MakeNewFolder(std::string path) {
    NewFolder folder{std::move(path), std::nullopt, FolderFit::NotHoldable};
    folder.bytes = cp932::FromFsName(folder.path);
    // Only bytes that name this very folder again may be stored.
    if (cp932::ToFsName(*folder.bytes) != folder.path)
        folder.bytes.reset();
    if (folder.bytes)
        folder.fit = folder.bytes->size() > decltype(TDocRecord::DocFolder)::Capacity
                         ? FolderFit::TooLong
                         : FolderFit::Fits;
    return folder;
}

// The test of a document's existence used when one is opened: anything but a folder.
bool HasDoc(int folderFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

// Only for going down: the folder need not be readable.
io::Fd OpenStep(int at, const std::string& name) {
    return io::Fd(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// name in base/steps..., reached through real folders only.
bool FoundUnder(int baseFd, const std::vector<std::string>& steps, const std::string& name) {
    io::Fd held;
    int at = baseFd;
    for (const std::string& step : steps) {
        held = OpenStep(at, step);
        if (!held)
            return false;
        at = held.Get();
    }
    return HasDoc(at, name);
}

// The folder at steps below base, open for reading, reached through real folders only.
io::Fd OpenFolder(int base, const std::vector<std::string>& steps) {
    if (steps.empty())
        return io::Fd(::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    io::Fd held;
    int at = base;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        held = OpenStep(at, steps[i]);
        if (!held)
            return held;
        at = held.Get();
    }
    return io::Fd(
        ::openat(at, steps.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The real folders in the open folder fd, in name order.
std::vector<std::string> Subfolders(io::Fd fd) {
    io::Dir dir(::fdopendir(fd.Get()));
    std::vector<std::string> names;
    if (!dir)
        return names;
    fd.Release();
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder =
                ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

} // namespace

FolderParts SplitFolder(std::string_view folder) {
    FolderParts parts;
    std::string_view rest = folder;
    if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') {
        // Server and share together name the share; a Linux "//" is only a doubled "/".
        const std::vector<std::string> names = Components(rest);
        const std::size_t shareParts = std::min<std::size_t>(names.size(), 2);
        // Built a character at a time: GCC 12 sees a false overlap in assigning a literal.
        parts.root.push_back('\\');
        for (std::size_t i = 0; i < shareParts; ++i)
            parts.root += "\\" + names[i];
        parts.components.assign(names.begin() + static_cast<std::ptrdiff_t>(shareParts),
                                names.end());
        return parts;
    }
    if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
        parts.root = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
    } else if (!rest.empty() && IsSeparator(rest[0])) {
        parts.root.push_back('/');
    }
    parts.components = Components(rest);
    return parts;
}

SearchResult FindMovedDoc(std::string_view oldFolder, std::string_view fileName,
                          const std::string& chosenFolder, const SearchProgress& progress,
                          const SearchLimits& limits) {
    SearchResult result;
    const std::string name = cp932::ToFsName(fileName);
    const std::string chosen = WithoutTrailingSlashes(chosenFolder);
    if (!IsStep(name) || chosen.empty())
        return result;
    const io::Fd base(::open(chosen.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base)
        return result;

    // The trailing folders, one more at a time, as long as each of them is a step down.
    const std::vector<std::string> components = SplitFolder(oldFolder).components;
    for (std::size_t k = 0; k <= components.size(); ++k) {
        const auto steps = Steps(std::span(components).last(k));
        if (!steps)
            break;
        if (FoundUnder(base.Get(), *steps, name)) {
            result.status = SearchStatus::Found;
            result.folder = MakeNewFolder(JoinAll(chosen, steps->begin(), steps->end()));
            return result;
        }
    }

    // Each folder is reached again from the chosen one, one real folder at a time: a
    // folder swapped for a link while the search runs leads nowhere, however the tree
    // changes, and no descriptor is held for the folders still to be read.
    struct Pending {
        std::vector<std::string> steps;
    };
    std::deque<Pending> queue{{}};
    while (!queue.empty()) {
        if (result.foldersRead >= limits.folders) {
            result.cutShort = true;
            break;
        }
        const Pending folder = std::move(queue.front());
        queue.pop_front();
        ++result.foldersRead;
        io::Fd fd = OpenFolder(base.Get(), folder.steps);
        if (fd) {
            if (HasDoc(fd.Get(), name)) {
                result.status = SearchStatus::Found;
                result.folder =
                    MakeNewFolder(JoinAll(chosen, folder.steps.begin(), folder.steps.end()));
                return result;
            }
            if (static_cast<int>(folder.steps.size()) < limits.depth)
                for (const std::string& sub : Subfolders(std::move(fd))) {
                    Pending next{folder.steps};
                    next.steps.push_back(sub);
                    queue.push_back(std::move(next));
                }
        }
        if (progress && limits.progressEvery > 0 &&
            result.foldersRead % limits.progressEvery == 0 && !progress(result.foldersRead)) {
            result.status = SearchStatus::Cancelled;
            return result;
        }
    }
    return result;
}

std::vector<MovedDoc> FindMovedAlongside(const TDocList& list, int count, int self,
                                         std::string_view oldFolder, const std::string& newFolder) {
    if (count < 0 || count > MaxDocs)
        throw std::out_of_range("count " + std::to_string(count) + " out of range");
    std::vector<MovedDoc> moved;
    const FolderParts from = SplitFolder(oldFolder);
    const std::string target = WithoutTrailingSlashes(newFolder);
    const io::Fd base(::open(target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base)
        return moved;
    for (int i = 0; i < count; ++i) {
        const TDocRecord& record = list[i];
        if (i == self || record.DocFilename.empty())
            continue;
        const FolderParts theirs = SplitFolder(record.DocFolder.value());
        if (theirs.root != from.root || theirs.components.size() < from.components.size() ||
            !std::equal(from.components.begin(), from.components.end(), theirs.components.begin()))
            continue;
        // A document that is where it was registered stays registered there.
        if (HasDoc(AT_FDCWD, DocPath(record)))
            continue;
        const std::string name = cp932::ToFsName(record.DocFilename.value());
        const auto steps = Steps(std::span(theirs.components).subspan(from.components.size()));
        if (!IsStep(name) || !steps || !FoundUnder(base.Get(), *steps, name))
            continue;
        moved.push_back({i, MakeNewFolder(JoinAll(target, steps->begin(), steps->end()))});
    }
    return moved;
}

} // namespace store
