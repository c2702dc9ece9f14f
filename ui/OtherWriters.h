// Lists that another program (a second window, a sync tool) changed or made while this
// window held them: what the user is told when a write refuses to go over them.
#pragma once

#include <QString>
#include <string>

// The list in use was changed elsewhere, nothing was written, and it has been read again.
QString ListChangedText(const std::string& listName);
// Another machine saved the list in use at the same moment as this window: the file holds
// theirs, this window's change is not in it, and the list has been read again.
QString ListSavedAtOnceText(const std::string& listName);
// A list of the name being saved under was made elsewhere; nothing was written.
QString ListMadeElsewhereText(const std::string& listName);
