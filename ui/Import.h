// A list file given on the command line, or handed over by a later start: one of the data
// folder is opened as it is; one from elsewhere is offered to be copied into the data
// folder under its name (another one when that is taken), and the copy is opened.
#pragma once

#include "platform/Platform.h"

#include <optional>
#include <string>

class QWidget;
struct TMainState;

// The name of the data folder's list to open as the open dialog opens one; nothing when
// the file is no list, the user said no, or the copy was not made (then the user has been
// told why). A file error goes to the caller's exception guard. The file is only read.
std::optional<std::string> TakeGivenList(QWidget& mainWindow, platform::Platform& platform,
                                         const TMainState& state, const std::string& fsPath);
