// Papyrell's real start-up, ending as soon as the first frame is painted.
#include "app/Entry.h"

#include <QApplication>

int main(int argc, char** argv) {
    return RunPapyrell(argc, argv, [](TfrmMain&) { QApplication::quit(); });
}
