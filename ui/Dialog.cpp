#include "ui/Dialog.h"

#include <QShowEvent>

TDialogBase::TDialogBase(QWidget& mainWindow, platform::Platform& platform, Qt::WindowFlags flags)
    : QDialog(&mainWindow, flags), mainWindow_(mainWindow), platform_(platform) {}

void TDialogBase::PlaceBesideMainWindow() { move(MessagePointOf(mainWindow_)); }

void TDialogBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window system's own show events (a window mapped or restored) move nothing.
    if (!event->spontaneous())
        RunHandler(this, [this] { FormShow(); });
}

void TDialogBase::accept() { done(OK); }

void TDialogBase::reject() { done(Cancel); }
