// For timing a whole process with its own clock: with --first-frame as its argument, a
// yardstick ends as soon as its window's first frame is painted, as bench_startup_papyrell
// does, and with no tidying up.
#pragma once

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <cstdlib>
#include <cstring>

class FirstFrameExit : public QObject {
public:
    FirstFrameExit(int argc, char** argv, QWidget& window) {
        if (argc > 1 && std::strcmp(argv[1], "--first-frame") == 0)
            window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                this, [] { std::_Exit(0); }, Qt::QueuedConnection);
        return false;
    }
};
