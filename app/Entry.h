// The program's start: single instance, main window, message loop.
#pragma once

#include <functional>

class TfrmMain;

// Runs Papyrell; onFirstFrame (for the start-up benchmark) runs once the main window
// has painted its first frame.
int RunPapyrell(int argc, char** argv, const std::function<void(TfrmMain&)>& onFirstFrame = {});
