// Finishing a start from a desktop launcher: the launcher shows a busy pointer or a
// busy entry until the window of that start comes forward, and a second start's
// window is the running one.
#pragma once

#include "platform/Platform.h"

#include <QByteArray>
#include <optional>

class QWidget;

namespace platform::launch {

// Brings window forward as the window of launch: activates it with Wayland's token,
// or with X11's start time, and tells an X11 launcher that its start has ended.
void Activate(QWidget* window, const Launch& launch);

// The first start, once its main window is shown: Wayland's token of this start goes
// to that window; neither token is left to the programs this one starts.
void FinishOwnStart(QWidget* window);

// X11's startup notification, the message that ends a start: "remove: ID=...".
QByteArray RemoveMessage(const QString& startupId);
// The X server time of the launcher's click, when the ID carries it ("..._TIME<n>").
std::optional<quint32> StartTime(const QString& startupId);

} // namespace platform::launch
