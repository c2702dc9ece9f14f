/*
 * Provides the form font, the corner for messages, and a fallback for small screens that moves a
 * main window's content into a scroll area. The scroll area's object name marks a window already
 * treated, so a repeated call changes nothing.
 */
#include "ui/Window.h"

#include "platform/Placement.h"

#include <QFrame>
#include <QLayout>
#include <QMainWindow>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>
#include <algorithm>

QFont FormFont(int pixels, bool bold) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPoint MessagePointOf(const QWidget& mainWindow) {
    return platform::placement::Frame(mainWindow).topLeft() + QPoint(62, 42);
}

void FitIntoScreen(QMainWindow& window, const QRect& available) {
    if (window.findChild<QScrollArea*>(QStringLiteral("scrCentral")))
        return;
    // The frame's size is known only once the window manager has framed the window.
    const QSize room =
        available.size() - (platform::placement::Frame(window).size() - window.geometry().size());
    const QSize needed = window.sizeHint();
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return;
    // A fixed layout at a large scale: the menu and the status bar stay, the rest scrolls.
    auto* scroller = new QScrollArea(&window);
    scroller->setObjectName(QStringLiteral("scrCentral"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(false);
    // takeCentralWidget releases the content without deleting it; replacing the central widget
    // directly would delete it.
    scroller->setWidget(window.takeCentralWidget());
    window.setCentralWidget(scroller);
    window.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool tallCut = needed.height() > room.height();
    const bool wideCut = needed.width() > room.width();
    // A scroll bar takes room from the other direction. With 1000 x 900 needed, 1200 x 800 free
    // and a bar of 16, the height is cut to 800 and the width grows to 1016.
    window.setFixedSize(std::min(needed.width() + (tallCut ? bar : 0), room.width()),
                        std::min(needed.height() + (wideCut ? bar : 0), room.height()));
}
