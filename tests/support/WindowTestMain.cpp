#include "platform/DesktopFont.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A plain ctest outside a session has no X server for the xcb copies; a session that
    // should have one fails them instead.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("PAPYRELL_SESSION")) {
        std::puts("skipped: no X display for the xcb run (DISPLAY is not set; tools/test "
                  "starts one)");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Drawn as the program draws them.
    platform::UseFormFace();
    return RUN_ALL_TESTS();
}
