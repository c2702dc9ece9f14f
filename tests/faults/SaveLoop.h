// The saver that the kill test kills: `papyrell_save_loop list|config FOLDER` rewrites one
// file with content A and B alternately, for ever, through the program's own writers,
// and writes one byte to stdout after its first save.
#pragma once

#include <string>

namespace faults {

enum class Saved { List, Config };

// The file that the saver rewrites, in folder.
std::string SavedFile(Saved kind, const std::string& folder);
// Content A (which = 0) or B (1), exactly as on disk.
std::string SavedContent(Saved kind, int which);
// Makes the file hold content A or B, the way the program writes it.
void Save(Saved kind, const std::string& folder, int which);

} // namespace faults
