// Draws a line of text as the program's windows draw it (Qt's own text rendering, the
// Gothic face that "ＭＳ Ｐゴシック" maps to, the default palette), so a test can look for
// that exact text in a screenshot of the real window.
//
//   papyrell_render_text OUT.png PIXEL-HEIGHT TEXT [BACKGROUND]
//
// PIXEL-HEIGHT 0 takes the program's default font, which message boxes use.
// BACKGROUND (a colour name, e.g. "white" for an edit field) replaces the window colour,
// so the edges of the letters blend as they do on the screen.
#include "platform/DesktopFont.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::UseFormFace();
    const QStringList args = QApplication::arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr,
                     "usage: papyrell_render_text OUT.png PIXEL-HEIGHT TEXT [BACKGROUND]\n");
        return 2;
    }
    QLabel label(args[3]);
    if (const int pixels = args[2].toInt(); pixels > 0) {
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(pixels);
        label.setFont(font);
    }
    label.setContentsMargins(4, 4, 4, 4);
    if (args.size() == 5) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, QColor(args[4]));
        label.setPalette(palette);
        label.setAutoFillBackground(true);
    }
    label.adjustSize();
    return label.grab().toImage().save(args[1]) ? 0 : 1;
}
