#include "ui/Window.h"

#include <QWidget>

QFont FormFont(int pixels, bool bold) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPoint MessagePointOf(const QWidget& mainWindow) {
    return QPoint(mainWindow.x() + 62, mainWindow.y() + 42);
}
