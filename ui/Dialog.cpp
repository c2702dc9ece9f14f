#include "ui/Dialog.h"

#include "platform/Placement.h"

#include <QShowEvent>

TDialogBase::TDialogBase(QWidget& mainWindow, platform::Platform& platform, Qt::WindowFlags flags)
    : QDialog(&mainWindow, flags), mainWindow_(mainWindow), platform_(platform) {}

QPoint TDialogBase::FramePlace(QSize) const { return MessagePointOf(mainWindow_); }

void TDialogBase::setVisible(bool visible) {
    // Not on a restore from minimized: the dialog stays where the user put it.
    if (visible && !isVisible())
        platform::placement::PlaceFrame(*this, [this](QSize frame) { return FramePlace(frame); });
    QDialog::setVisible(visible);
}

void TDialogBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window system's own show events (a window mapped or restored) move nothing.
    if (!event->spontaneous())
        RunHandler(this, [this] { FormShow(); });
}

void TDialogBase::accept() { done(OK); }

void TDialogBase::reject() { done(Cancel); }
