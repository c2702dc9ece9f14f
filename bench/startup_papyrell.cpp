// Papyrell's real start-up, ending as soon as the first frame is painted: before the
// work that waits for that frame, and with no tidying up, so that the process's own
// times are those of its start.
#include "app/Entry.h"

#include <cstdlib>

int main(int argc, char** argv) {
    return RunPapyrell(argc, argv, [](TfrmMain&) { std::_Exit(0); });
}
