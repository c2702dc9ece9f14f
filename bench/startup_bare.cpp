// The yardstick: a bare Qt window of the main window's size (632 x 572 with no window
// manager) and title, with one label; it runs until it is ended (see FirstFrameExit.h).
#include "bench/FirstFrameExit.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Papyrell"));
    window.resize(632, 572);
    QLabel label(QStringLiteral("データ総数: 0"), &window);
    label.move(10, 10);
    FirstFrameExit exit(argc, argv, window);
    window.show();
    return app.exec();
}
