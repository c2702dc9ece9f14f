// Coming forward for a start from a launcher: the running window takes the launch's
// token and tells an X11 launcher that the start has ended.
#include "platform/Launch.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

using platform::launch::RemoveMessage;
using platform::launch::StartTime;

TEST(LaunchMessages, TheRemoveMessageQuotesTheIdAndTheTimeIsTakenFromIt) {
    EXPECT_EQ(RemoveMessage(QStringLiteral("kde-1_TIME77")),
              QByteArray("remove: ID=\"kde-1_TIME77\""));
    EXPECT_EQ(RemoveMessage(QStringLiteral("a\"b\\c")), QByteArray("remove: ID=\"a\\\"b\\\\c\""));
    const struct {
        const char* id;
        std::optional<quint32> time;
    } cases[] = {
        {"gnome-shell/papyrell/1234-0-host_TIME9876543", 9876543u},
        {"launcher_TIME0", 0u},
        {"no-time-here", std::nullopt},
        {"bad_TIMEnow", std::nullopt},
        {"later_TIME1_TIME22", 22u}, // the last one counts
        {"too-large_TIME99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(StartTime(QString::fromLatin1(c.id)), c.time);
    }
}

// What the X server's root window is told: startup-notification messages and requests
// to activate a window, as a window manager and a launcher listen for them.
class RootListener {
public:
    RootListener() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        begin_ = Atom("_NET_STARTUP_INFO_BEGIN");
        more_ = Atom("_NET_STARTUP_INFO");
        active_ = Atom("_NET_ACTIVE_WINDOW");
    }
    ~RootListener() {
        Forget();
        xcb_disconnect(connection_);
    }
    RootListener(const RootListener&) = delete;
    RootListener& operator=(const RootListener&) = delete;

    bool Ok() const { return root_ != XCB_WINDOW_NONE; }

    // From here on the root window names a window manager (this listener), as a desktop's
    // does; until the listener goes.
    void AnnounceWindowManager() {
        MakeOwnWindow();
        check_ = Atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, check_, XCB_ATOM_WINDOW, 32,
                            1, &own_);
        Sync();
    }

    // The X server's time now, as a launcher puts it into the ID of a click.
    std::uint32_t ServerTime() {
        MakeOwnWindow();
        const xcb_atom_t name = Atom("PAPYRELL_TIME");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, own_, name, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(connection_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == own_ &&
                notify->atom == name) {
                const std::uint32_t time = notify->time;
                std::free(event);
                return time;
            }
            std::free(event);
        }
        return XCB_CURRENT_TIME;
    }

    // The window that has the keyboard focus.
    xcb_window_t Focus() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
        std::free(reply);
        return focus;
    }

    // Takes in what has come so far.
    void Read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                Take(*reinterpret_cast<xcb_client_message_event_t*>(event));
            std::free(event);
        }
    }

    std::vector<std::string> startupMessages;
    std::vector<std::pair<xcb_window_t, std::uint32_t>> activations; // window, time

private:
    void MakeOwnWindow() {
        if (own_ != XCB_WINDOW_NONE)
            return;
        own_ = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, own_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
    }
    // No window manager is named any more.
    void Forget() {
        if (check_ != XCB_ATOM_NONE)
            xcb_delete_property(connection_, root_, check_);
        check_ = XCB_ATOM_NONE;
        Sync();
    }
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_atom_t Atom(const char* name) {
        const auto cookie = xcb_intern_atom(connection_, 0, std::strlen(name), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }
    void Take(const xcb_client_message_event_t& event) {
        if (event.type == active_ && event.format == 32) {
            activations.emplace_back(event.window, event.data.data32[1]);
            return;
        }
        if ((event.type != begin_ && event.type != more_) || event.format != 8)
            return;
        std::string& text = partial_[event.window];
        if (event.type == begin_)
            text.clear();
        for (const std::uint8_t byte : event.data.data8) {
            if (byte == 0) {
                startupMessages.push_back(text);
                text.clear();
                return;
            }
            text.push_back(static_cast<char>(byte));
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t begin_ = XCB_ATOM_NONE, more_ = XCB_ATOM_NONE, active_ = XCB_ATOM_NONE;
    xcb_atom_t check_ = XCB_ATOM_NONE;
    xcb_window_t own_ = XCB_WINDOW_NONE;
    std::map<xcb_window_t, std::string> partial_;
};

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setWindowTitle(QStringLiteral("papyrell-launch-test"));
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Another window has the focus, as when the user is in another program.
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        (void)QTest::qWaitForWindowActive(&other, 2000);
    }
    static bool On(const char* name) {
        return QGuiApplication::platformName() == QLatin1String(name);
    }

    std::unique_ptr<platform::Platform> platform = platform::CreateQtPlatform();
    QWidget window;
    QWidget other;
};

// With a window manager, the window asks it for activation as of the launcher's click;
// without one it takes the focus as of that click. Either way the launcher hears the end.
TEST_F(LaunchTest, TheWindowComesForwardAsTheWindowOfTheLaunch) {
    for (const bool windowManager : {true, false}) {
        SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
        other.activateWindow();
        (void)QTest::qWaitForWindowActive(&other, 2000);
        std::optional<RootListener> root;
        QString id = QStringLiteral("papyrell-test/launcher-1_TIME4242");
        if (On("xcb")) {
            root.emplace();
            ASSERT_TRUE(root->Ok());
            if (windowManager)
                root->AnnounceWindowManager();
            else
                id = QStringLiteral("papyrell-test/launcher-2_TIME%1").arg(root->ServerTime());
        }
        platform->BringToFront(&window, {id, QStringLiteral("token-for-wayland")});
        // Where the windowing system lets a program be activated at all.
        if (!On("wayland") && !windowManager) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
        }
        // The token is the launch's: no program started later may take it for its own.
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        if (!root)
            continue;
        const QDeadlineTimer deadline(5000);
        while (root->startupMessages.empty() && !deadline.hasExpired()) {
            QTest::qWait(20);
            root->Read();
        }
        // The launcher's busy pointer ends with this message.
        EXPECT_EQ(root->startupMessages,
                  std::vector<std::string>{"remove: ID=\"" + id.toStdString() + "\""});
        const auto self = static_cast<xcb_window_t>(window.winId());
        if (windowManager) {
            // The activation carries the time of the launcher's click.
            const std::pair<xcb_window_t, std::uint32_t> launched{self, 4242u};
            EXPECT_NE(std::find(root->activations.begin(), root->activations.end(), launched),
                      root->activations.end());
        } else {
            EXPECT_EQ(root->Focus(), self);
        }
    }
}

// The first start's own ID and token have ended with its window: a document opened with
// xdg-open must not take them for the start of its own application.
TEST_F(LaunchTest, TheFirstStartsOwnLaunchIsNotPassedOnToWhatItStarts) {
    qputenv("DESKTOP_STARTUP_ID", "papyrell-test/own-start_TIME1");
    qputenv("XDG_ACTIVATION_TOKEN", "own-token");
    platform::launch::FinishOwnStart(&window);
    EXPECT_EQ(std::system("test -z \"${DESKTOP_STARTUP_ID+x}${XDG_ACTIVATION_TOKEN+x}\""), 0)
        << "a program started now inherits them";
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

TEST_F(LaunchTest, WithoutALaunchTheWindowStillComesForwardAndNothingIsSaid) {
    std::optional<RootListener> root;
    if (On("xcb")) {
        root.emplace();
        ASSERT_TRUE(root->Ok());
    }
    platform->BringToFront(&window);
    if (!On("wayland")) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    }
    if (!root)
        return;
    QTest::qWait(200);
    root->Read();
    EXPECT_TRUE(root->startupMessages.empty());
}

} // namespace
