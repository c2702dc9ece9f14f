// Where the program finds its files and keeps the lists: a portable folder holds both
// beside the program; the system layout (bin/papyrell beside share/papyrell) keeps the
// lists in the user's data folder.
#pragma once

#include <QString>

namespace platform::layout {

// Installed as bin/papyrell beside share/papyrell; anything else is a portable folder.
bool IsSystemLayout();
// The folder of the sound, the help and the translations.
QString ResourceDir();
// The folder of the lists and Config.pwk, made when missing.
QString DataDir();
// papyrell under XDG_DATA_HOME, or under home's .local/share when that is not an absolute
// path; every folder of it that is missing is made for the user alone, as the XDG base
// directory rule asks.
QString UserDataDir(const QString& xdgDataHome, const QString& home);
// Where the document dialog starts before a document was chosen: the data folder of a
// portable install; in a system one (whose data folder holds no documents) the user's
// documents folder, XDG_DOCUMENTS_DIR, else the home folder.
QString DocumentDir();
QString UserDocumentsFolder();

// The kind of a network or FUSE file system (statfs's f_type), empty for any other.
QString NetworkKind(long fsType);
// One line for the help and the settings dialog when the folder lies on such a file
// system (saves then take a lock file that other machines see); empty otherwise.
QString SharedFolderLine(const QString& folder);

} // namespace platform::layout
