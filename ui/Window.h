// What the main window and its dialogs share: the form font, the place of their
// messages, and the one way a handler runs.
#pragma once

#include "platform/Platform.h"

#include <QFont>
#include <QObject>
#include <QPoint>
#include <functional>

class QMainWindow;
class QRect;
class QWidget;

// The form font "ＭＳ Ｐゴシック" at a character height in pixels.
QFont FormFont(int pixels, bool bold = false);

// Lets the window's content scroll where the window would not fit into the screen's free
// area: the menu and the status bar stay, the rest scrolls.
void FitIntoScreen(QMainWindow& window, const QRect& available);

// Where the main window's messages and the dialogs it opens put their top-left corner.
QPoint MessagePointOf(const QWidget& mainWindow);

// Every action, button and event of the windows reaches its handler through here:
// whatever the handler throws is shown as the exception report and goes no further.
template <class Window> void RunHandler(Window* window, const std::function<void()>& handler) {
    platform::Guard(window->Platform(), window, handler);
}

// The handler takes the signal's first arguments, as many as it names.
template <class Window, class Sender, class Signal, class Owner, class Result, class... Args>
void ConnectHandler(Sender* sender, Signal signal, Window* window,
                    Result (Owner::*handler)(Args...)) {
    QObject::connect(sender, signal, window, [window, handler](Args... args) {
        RunHandler(window, [&] { (window->*handler)(args...); });
    });
}
