// A list file from elsewhere (a USB stick, a shared folder) taken into the data folder:
// checked to be a list, found when it already is one of the folder's, copied byte for
// byte. The file itself is only ever read.
#pragma once

#include "store/FileIo.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace store {

// Why a file offered as a list cannot be one.
class NotAList : public std::runtime_error {
public:
    enum Kind {
        Folder,
        NotAFile,   // a FIFO, a socket, a device
        TooShort,   // shorter than a list
        Unreadable, // missing, not permitted, held by another program, a read error
    };
    NotAList(Kind kind, const std::string& path, int error = 0, off_t size = 0);
    Kind kind;
    int error;  // for Unreadable, the errno
    off_t size; // for TooShort
};

// The file at path, open for reading under a shared lock while it is taken: a regular file
// of at least ListFileSize bytes. Opened without blocking, so that a FIFO never waits for a
// writer; anything else raises NotAList.
io::OpenFile OpenOfferedList(const std::string& path);

// The name of installDir's list that is this very file (by its name there, or through
// another name or a link), the name it was offered under first; nothing when none is.
std::optional<std::string> ListNameInFolder(const io::OpenFile& offered, const std::string& path,
                                            const std::string& installDir);

// Copies every byte of the offered file into a new list of installDir, as lists are
// written (a temporary file, flushed, renamed), and only where no file of that name is:
// one that another program made meanwhile raises ListChanged and stays as it is.
void CopyListInto(const io::OpenFile& offered, const std::string& installDir,
                  const std::string& listName);

} // namespace store
