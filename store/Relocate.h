// Finding documents that moved, and the documents of lists brought from Windows.
// Registered folders and file names are code page 932 bytes; the folders searched
// and found are file-system (UTF-8) paths. Nothing on disk is ever changed here.
#pragma once

#include "store/DocList.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// A registered folder taken apart at "\" and "/". The root is where it starts, none
// of which exists here: "" for a relative folder, "/" for one from the top ("/" or
// "\"), the drive ("C:") or the network share ("\\server\share", "\" between).
struct FolderParts {
    std::string root;
    std::vector<std::string> components; // never empty ones
};
FolderParts SplitFolder(std::string_view folder);

enum class FolderFit { Fits, TooLong, NotHoldable };

// A folder a document was found in.
struct NewFolder {
    std::string path;                       // file-system path
    std::optional<std::string> bytes;       // code page 932; nullopt when it cannot hold path
    FolderFit fit = FolderFit::NotHoldable; // TooLong: more bytes than DocFolder holds
};

struct SearchLimits {
    int depth = 6;          // subfolder levels below the chosen folder
    int folders = 20000;    // folders read at most
    int progressEvery = 64; // folders read between progress calls
};

// Called with the count of folders read so far; returning false cancels the search.
using SearchProgress = std::function<bool(int foldersRead)>;

enum class SearchStatus { Found, NotFound, Cancelled };

struct SearchResult {
    SearchStatus status = SearchStatus::NotFound;
    NewFolder folder; // when found
    int foldersRead = 0;
    bool cutShort = false; // the folder bound stopped the search before the end
};

// Looks for fileName, registered in oldFolder, in chosenFolder: directly in it, then
// under the trailing folders of oldFolder taken one more at a time, then in its
// subfolders breadth first (in name order within a folder). Anything but a folder counts
// as the document, as when a document is opened. Symbolic links to folders are never
// followed below chosenFolder, and folders that cannot be read are passed over.
SearchResult FindMovedDoc(std::string_view oldFolder, std::string_view fileName,
                          const std::string& chosenFolder, const SearchProgress& progress = {},
                          const SearchLimits& limits = {});

struct MovedDoc {
    int index;
    NewFolder folder;
};

// The registrations among the first count slots, but for slot self, whose documents are
// missing, whose folders are oldFolder or lie below it, and whose documents are found at
// the same place under newFolder (the folder a search found for oldFolder), in slot order.
std::vector<MovedDoc> FindMovedAlongside(const TDocList& list, int count, int self,
                                         std::string_view oldFolder, const std::string& newFolder);

} // namespace store
