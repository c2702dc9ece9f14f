// The second yardstick: the bare window of startup_bare, its one label in the forms'
// face ("ＭＳ Ｐゴシック", drawn by IPAPGothic, 12 pixels): what Japanese text in that
// face costs a start by itself.
#include "bench/FirstFrameExit.h"

#include <QApplication>
#include <QFont>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Papyrell"));
    window.resize(632, 572);
    QFont face(QStringLiteral("ＭＳ Ｐゴシック"));
    face.setPixelSize(12);
    window.setFont(face);
    QLabel label(QStringLiteral("データ総数: 0"), &window);
    label.move(10, 10);
    FirstFrameExit exit(argc, argv, window);
    window.show();
    return app.exec();
}
