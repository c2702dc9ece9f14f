/*
 * Filters one window's events and, once accepting has begun, turns each drop of URLs into a
 * Dropped signal queued to follow it.
 */
#include "ui/FileDrops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

TFileDrops::TFileDrops(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
}

void TFileDrops::Accept() {
    accepting_ = true;
    window_.setAcceptDrops(true);
}

bool TFileDrops::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_ ||
        (event->type() != QEvent::DragEnter && event->type() != QEvent::Drop))
        return QObject::eventFilter(watched, event);
    // The drag enter event class derives from QDropEvent, so this cast holds for both event types
    // let through above.
    auto* drop = static_cast<QDropEvent*>(event);
    // Returning true here swallows the event, so the window's own handlers do not see it.
    if (!accepting_ || !drop->mimeData()->hasUrls())
        return true;
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls())
            paths << (url.isLocalFile() ? url.toLocalFile() : QString());
        // After the drop has ended: a message box must not hold the drag source waiting.
        QMetaObject::invokeMethod(
            this, [this, paths] { emit Dropped(paths); }, Qt::QueuedConnection);
    }
    return true;
}
