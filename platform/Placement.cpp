#include "platform/Placement.h"

#include "platform/Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace platform::placement {
namespace {

int OverlapArea(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : both.width() * both.height();
}

// The frame's size as far as it is known: the inner size until the window is framed.
QSize FrameSize(const QWidget& window) { return Frame(window).size().expandedTo(window.size()); }

QPoint PlaceInside(const QWidget& window, const Rule& rule) {
    const QSize frame = FrameSize(window);
    return Inside(QRect(rule(frame), frame), WorkArea(window)).topLeft();
}

void MoveFrameTo(QWidget& window, QPoint topLeft) {
    if (Frame(window).topLeft() == topLeft && window.isVisible())
        return;
    window.move(topLeft);
    if (Frame(window) != window.geometry())
        return;
    // Never framed, Qt would ask for the inner area's place (static gravity), and the
    // frame would stand above it: the frame's own place is asked for instead, on the
    // window made now, before it is mapped.
    window.winId();
    if (QWindow* handle = window.windowHandle())
        handle->setFramePosition(topLeft);
}

// Watches for the window manager's word on the frame's extents and puts the frame
// where it belongs once they are known.
class FrameWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    FrameWatch(QWidget& window, Rule rule, QPoint asked)
        : QObject(&window), window_(&window), rule_(std::move(rule)), asked_(asked) {
        setObjectName(QStringLiteral("placementFrameWatch"));
        if (xcb_connection_t* connection = xcb::X11())
            extents_ = xcb::Atom(connection, "_NET_FRAME_EXTENTS");
        if (extents_ != XCB_ATOM_NONE)
            QCoreApplication::instance()->installNativeEventFilter(this);
        window.installEventFilter(this);
    }

    ~FrameWatch() override {
        if (extents_ != XCB_ATOM_NONE)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (done_ || !window_ || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->atom != extents_ || !window_->windowHandle() ||
            property->window != static_cast<xcb_window_t>(window_->winId()))
            return false;
        done_ = true;
        // After Qt has read the event itself: it then asks the server for the new extents.
        QMetaObject::invokeMethod(this, &FrameWatch::Correct, Qt::QueuedConnection);
        return false;
    }

protected:
    // A window that takes its size as it is shown (a message box does) is placed again
    // by that size, still before it is mapped.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize && window_ && !done_ &&
            !(window_->windowHandle() && window_->windowHandle()->isExposed())) {
            asked_ = PlaceInside(*window_, rule_);
            MoveFrameTo(*window_, asked_);
        }
        return false;
    }

private:
    void Correct() {
        deleteLater();
        if (!window_ || !window_->isVisible())
            return;
        // Where the window manager put it, by the frame or by the inner area; a window
        // moved since is left where it was put.
        const QPoint frame = Frame(*window_).topLeft();
        const QPoint inner = window_->geometry().topLeft();
        if (frame != asked_ && inner != asked_)
            return;
        MoveFrameTo(*window_, PlaceInside(*window_, rule_));
    }

    QPointer<QWidget> window_;
    Rule rule_;
    QPoint asked_;
    xcb_atom_t extents_ = XCB_ATOM_NONE;
    bool done_ = false;
};

} // namespace

QRect Frame(const QWidget& window) {
    // A frame that does not hold the inner area is one Qt measured while it was being made.
    const QRect known = window.frameGeometry();
    xcb_connection_t* connection = xcb::X11();
    const QWindow* handle = window.windowHandle();
    const WId id = window.internalWinId();
    if (known.contains(window.geometry()) || !connection || !handle || id == 0 ||
        !window.isWindow())
        return known;
    static const xcb_atom_t extents = xcb::Atom(connection, "_NET_FRAME_EXTENTS");
    const auto& api = xcb::Xcb();
    const auto cookie = api.xcb_get_property(connection, 0, static_cast<xcb_window_t>(id), extents,
                                             XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = api.xcb_get_property_reply(connection, cookie, nullptr);
    QRect frame = known;
    if (reply && reply->format == 32 && api.xcb_get_property_value_length(reply) == 16) {
        // Left, right, top, bottom, in the server's pixels.
        const auto* side = static_cast<const std::uint32_t*>(api.xcb_get_property_value(reply));
        const qreal ratio = handle->devicePixelRatio();
        const auto scaled = [ratio](std::uint32_t pixels) { return qRound(pixels / ratio); };
        frame = window.geometry().marginsAdded(
            QMargins(scaled(side[0]), scaled(side[2]), scaled(side[1]), scaled(side[3])));
    }
    std::free(reply);
    return frame;
}

QRect WorkArea(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect Inside(QRect rect, const QRect& area) {
    if (area.isEmpty())
        return rect;
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

QRect Beside(const QRect& owner, const QRect& keepFree, QSize frame, const QRect& area) {
    frame = frame.boundedTo(area.size());
    const QRect wanted[] = {
        {QPoint(owner.right() + 1, owner.top()), frame},
        {QPoint(owner.left() - frame.width(), owner.top()), frame},
        {QPoint(owner.left(), owner.bottom() + 1), frame},
        {QPoint(owner.left(), owner.top() - frame.height()), frame},
    };
    QRect candidates[std::size(wanted)];
    std::transform(std::begin(wanted), std::end(wanted), candidates,
                   [&](const QRect& rect) { return Inside(rect, area); });
    for (const QRect& candidate : candidates)
        if (!candidate.intersects(owner))
            return candidate;
    for (const QRect& candidate : candidates)
        if (!candidate.intersects(keepFree))
            return candidate;
    QRect best = candidates[0];
    int least = std::numeric_limits<int>::max();
    for (const QRect& candidate : candidates)
        if (const int covered = OverlapArea(candidate, keepFree); covered < least) {
            best = candidate;
            least = covered;
        }
    return best;
}

void PlaceFrame(QWidget& window, Rule rule) {
    if (xcb::OnWayland())
        return;
    delete window.findChild<FrameWatch*>(QStringLiteral("placementFrameWatch"),
                                         Qt::FindDirectChildrenOnly);
    const QPoint asked = PlaceInside(window, rule);
    MoveFrameTo(window, asked);
    new FrameWatch(window, std::move(rule), asked);
}

void PlaceFrame(QWidget& window, QPoint topLeft) {
    PlaceFrame(window, [topLeft](QSize) { return topLeft; });
}

} // namespace platform::placement
