#include "ui/LaterWork.h"

#include <QCoreApplication>
#include <QEvent>

void TLaterWork::Add(std::function<void()> work) {
    if (work_.empty())
        QCoreApplication::instance()->installEventFilter(this);
    work_.push_back(std::move(work));
}

void TLaterWork::Run() {
    if (work_.empty())
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    // Taken first: a piece may add more, which waits for the next Run.
    std::vector<std::function<void()>> work = std::move(work_);
    work_.clear();
    for (const auto& piece : work)
        piece();
}

// What can start a command or reach the rows; the pointer merely passing over does not.
bool TLaterWork::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        Run();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
