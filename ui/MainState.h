// The program-wide state, owned by the main window so that every window made for a
// test starts clean; the dialogs get what they read and write of it.
#pragma once

#include "store/DocList.h"

#include <string>

struct TMainState {
    store::TDocList DocList{};
    int DocCount = 0;
    std::string InstallDir;      // file-system path of the data folder: the portable folder
                                 // itself, or the user's own in a system install
    std::string ConfigPath;      // file-system path
    std::string CurrentListName; // code page 932, empty when no list is in use
    std::string DefaultListName; // code page 932
    // The list file as last read or written; a write goes only over that file.
    store::ListStamp CurrentListStamp;
    // Config.pwk as last read or written; the settings dialog writes only over that file.
    store::ListStamp ConfigStamp;

    // DocCount counted again from DocList.
    void CountDocs() { DocCount = store::CountDocs(DocList); }
    // Every slot in use emptied; DocCount still tells how many were.
    void ClearDocs() {
        CountDocs();
        store::ClearDocSlots(DocList, DocCount);
    }
};
