// Where the program's windows go. A place is the place of a window's frame (its title
// bar included), inside the work area of its screen, the screen without its panels.
// On Wayland the compositor places windows, and nothing here moves one.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace platform::placement {

// The frame's place for a frame of a size: where the window wants its frame to be.
using Rule = std::function<QPoint(QSize frame)>;

// The frame of a top-level window. Qt keeps the frame it measured last, which may be one
// the window manager was still making (1x1, under load), until the window is moved or
// resized; such a frame, smaller than the window, is taken from the window manager's
// extents (_NET_FRAME_EXTENTS) instead.
QRect Frame(const QWidget& window);

// The work area of the screen the window is on, or of the primary screen.
QRect WorkArea(const QWidget& window);

// The rectangle moved as little as needed into area; one larger than area keeps its
// top or left edge on area's.
QRect Inside(QRect rect, const QRect& area);

// Where a frame of a size goes next to owner (both frames) in area: right of it, left,
// below, above, the first that covers none of owner; else the first that leaves keepFree
// (a part of owner) uncovered; else the one that covers least of keepFree.
QRect Beside(const QRect& owner, const QRect& keepFree, QSize frame, const QRect& area);

// Puts the frame of a top-level window where rule says, moved into the work area, before
// the window is shown. The frame's size is Qt's until the window manager tells it
// (_NET_FRAME_EXTENTS); the place is then corrected once if it differs.
void PlaceFrame(QWidget& window, Rule rule);
void PlaceFrame(QWidget& window, QPoint topLeft);

} // namespace platform::placement
