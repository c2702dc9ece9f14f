// Where each window stands on a desktop and who has the focus when it closes, as users
// meet them under a window manager: frames in the work area, boxes and dialogs at the
// main frame + 62, 42, the find and help windows clear of the rows in sight. Run on the
// tests' X server and compositor, and by tests/e2e/desktops.sh under other window
// managers, screen sizes and compositors.
#include "platform/Placement.h"
#include "platform/Platform.h"
#include "platform/Xcb.h"
#include "tests/support/UiFixture.h"
#include "ui/Find.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using uitest::UiTest;

// A panel at the top of the screen, as a desktop's: a dock window whose strut the
// window manager takes off the work area.
class TopPanel {
public:
    explicit TopPanel(int height) {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            return;
        connection_ = x11->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const auto width = static_cast<std::uint16_t>(screen->width_in_pixels);
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, width,
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        const auto top = static_cast<std::uint32_t>(height);
        // left, right, top, bottom, then each side's start and end.
        const std::uint32_t partial[12] = {0, 0, top, 0, 0, 0, 0, 0, 0, width - 1u, 0, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            Atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, partial);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, Atom("_NET_WM_STRUT"),
                            XCB_ATOM_CARDINAL, 32, 4, partial);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~TopPanel() {
        if (!connection_)
            return;
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        (void)QTest::qWaitFor(
            [] { return QGuiApplication::primaryScreen()->availableGeometry().top() == 0; }, 2000);
    }
    TopPanel(const TopPanel&) = delete;
    TopPanel& operator=(const TopPanel&) = delete;

private:
    xcb_atom_t Atom(const char* name) { return platform::xcb::Atom(connection_, name); }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

constexpr int kPanel = 30;

// A frame as the test saw it, for the table of places that tests/e2e/desktops.sh prints.
void Note(const std::string& what, const QRect& frame) {
    std::printf("frame: %s %d,%d %dx%d\n", what.c_str(), frame.x(), frame.y(), frame.width(),
                frame.height());
}

// Without a panel, or with one of 30 pixels at the top (on X11, where the test makes it).
class Desktop : public UiTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PutShutter();
        WriteList("a.pwl", {{"a.doc", "c:\\", "", ""}});
        if (!GetParam())
            return;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "the test makes its panel on X11 only";
        panel_ = std::make_unique<TopPanel>(kPanel);
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return QGuiApplication::primaryScreen()->availableGeometry().top() == kPanel; },
            3000))
            << "the window manager took no room for the panel";
    }
    void TearDown() override {
        UiTest::TearDown();
        panel_.reset();
    }

    // The main window, shown, its frame where the window manager put it.
    void StartFramed() {
        Start();
        if (!uitest::CompositorPlacesWindows())
            uitest::SettledFrame(*main, Area().topLeft());
        ASSERT_TRUE(Activate()) << "the main window never had the focus";
    }
    // The find window as its command opens it, on the screen; null when none came.
    TfrmFind* OpenFind() {
        Trigger("DataFind1");
        auto* find = main->findChild<TfrmFind*>(QStringLiteral("TfrmFind"));
        return find && QTest::qWaitForWindowExposed(find) ? find : nullptr;
    }
    QRect Area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QPoint MessageFrame() const {
        return platform::placement::Frame(*main).topLeft() + QPoint(62, 42);
    }
    QRect Rows() const {
        const QWidget* rows = Find<QScrollArea>("sbxDocList")->viewport();
        return QRect(rows->mapToGlobal(QPoint(0, 0)), rows->size());
    }
    // The focus is back on the main window once a window of its own has closed (on a
    // window system: offscreen windows take no focus).
    void ExpectFocusBack(const char* what) {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return;
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == main.get(); }))
            << "after " << what << " the active window is "
            << (QApplication::activeWindow()
                    ? QApplication::activeWindow()->objectName().toStdString()
                    : std::string("none"));
    }

    std::unique_ptr<platform::Platform> real_ = platform::CreateQtPlatform();

private:
    std::unique_ptr<TopPanel> panel_;
};

TEST_P(Desktop, TheMainWindowsFrameStandsAtTheWorkAreasCorner) {
    Start();
    ASSERT_NE(main->windowHandle(), nullptr);
    if (uitest::CompositorPlacesWindows())
        return;
    const QRect frame = uitest::SettledFrame(*main, Area().topLeft());
    EXPECT_EQ(frame.topLeft(), Area().topLeft())
        << "frame at " << frame.x() << "," << frame.y() << ", inner area at "
        << main->geometry().x() << "," << main->geometry().y();
    EXPECT_TRUE(Area().contains(frame));
    EXPECT_GT(frame.height(), main->height()) << "not framed by a window manager";
    Note(GetParam() ? "main (panel)" : "main", frame);
}

// Also with the main window moved towards the work area's far corner, where the point
// would put them partly off the screen: they are moved in.
TEST_P(Desktop, BoxesAndDialogsStandAtTheMainFramePlus62And42InsideTheWorkArea) {
    StartFramed();
    const struct {
        const char* name;
        std::function<void()> open;
    } windows[] = {
        {"message box",
         [&] {
             real_->ShowMessage(main.get(), QStringLiteral("メッセージ"), main->MessagePoint());
         }},
        {"question",
         [&] {
             real_->Confirm(main.get(), QStringLiteral("よろしいですか?"), main->MessagePoint());
         }},
        {"choice",
         [&] {
             real_->Choose(main.get(), QStringLiteral("どちらに?"),
                           {QStringLiteral("はい"), QStringLiteral("いいえ")},
                           main->MessagePoint());
         }},
        {"open dialog", [&] { Trigger("FileOpen1"); }},
        {"save dialog", [&] { Trigger("FileSaveAsOtherName1"); }},
        {"version box", [&] { Trigger("HelpAbout1"); }},
    };
    for (const bool farCorner : {false, true}) {
        if (farCorner) {
            const QPoint corner = Area().bottomRight() - QPoint(120, 100);
            const QRect frame = uitest::MoveFrame(*main, corner);
            if (!uitest::CompositorPlacesWindows()) {
                ASSERT_EQ(frame.topLeft(), corner);
            }
        }
        for (const auto& window : windows) {
            SCOPED_TRACE(std::string(window.name) + (farCorner ? " at the far corner" : ""));
            const QPoint point = MessageFrame();
            const QRect area = Area();
            // The point, or as near to it as the work area allows.
            const auto expected = [point, area](QSize frame) {
                return QPoint(std::min(point.x(), area.right() + 1 - frame.width()),
                              std::min(point.y(), area.bottom() + 1 - frame.height()));
            };
            const ModalRun run = RunModal(
                window.open,
                [&](QDialog* d) {
                    uitest::ExpectOpensOver(*d, *main, expected);
                    if (!farCorner)
                        Note(window.name, platform::placement::Frame(*d).translated(
                                              -platform::placement::Frame(*main).topLeft()));
                },
                LeftOpen::Cancels);
            EXPECT_TRUE(run.shown);
            ExpectFocusBack(window.name);
        }
    }
}

TEST_P(Desktop, TheSettingsDialogAndItsBoxesStandInTheMiddleOfTheWorkArea) {
    StartFramed();
    const auto middle = [this](QSize frame) {
        return Area().center() - QRect(QPoint(), frame).center();
    };
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "centred box" : "settings dialog");
        const ModalRun run = RunModal(
            [&] {
                if (box)
                    real_->ShowMessageCentered(main.get(), QStringLiteral("メッセージ"));
                else
                    Trigger("OptionSetup1");
            },
            [&](QDialog* d) {
                uitest::ExpectOpensOver(*d, *main, middle);
                Note(box ? "centred box" : "settings", platform::placement::Frame(*d));
            },
            LeftOpen::Cancels);
        EXPECT_TRUE(run.shown);
        ExpectFocusBack(box ? "the centred box" : "the settings dialog");
    }
}

TEST_P(Desktop, FindAndHelpLeaveTheRowsInSight) {
    StartFramed();
    TfrmFind* find = OpenFind();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([find] { return QApplication::activeWindow() == find; }));
    uitest::ExpectClearOfTheRows(*find, *main);
    Note(GetParam() ? "find (panel)" : "find", platform::placement::Frame(*find));
    Note("rows", Rows());
    find->close();
    ExpectFocusBack("the find window");

    const QString manual = QString::fromStdString(PathOf("PAGEWARDEN.HLP"));
    WriteFile("PAGEWARDEN.HLP", "<h1 id=\"a\">ヘルプ</h1>");
    real_->ShowHelp(main.get(), Rows(), manual);
    auto* help = main->findChild<QWidget*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(help->windowHandle()->transientParent(), main->windowHandle());
    uitest::ExpectClearOfTheRows(*help, *main);
    Note(GetParam() ? "help (panel)" : "help", platform::placement::Frame(*help));
    real_->QuitHelp();
    ExpectFocusBack("the help window");
}

TEST_P(Desktop, TheFindWindowGrowsAndKeepsItsSizeAndPlaceForTheRun) {
    StartFramed();
    TfrmFind* find = OpenFind();
    ASSERT_NE(find, nullptr);
    const QRect first = uitest::SettledFrame(*find);
    // Small steps: the offscreen screen is 800 pixels wide.
    const QSize grown = find->size() + QSize(16, 40);
    find->resize(grown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->size() == grown; })) << "cannot be resized";
    const auto* results = uitest::FindIn<QWidget>(*find, "grdResults");
    EXPECT_EQ(results->size(), QSize(740 + 16, 252 + 40)) << "the results do not grow";
    const QPoint moved = first.topLeft() == Area().topLeft() + QPoint(10, 60)
                             ? Area().topLeft() + QPoint(12, 70)
                             : Area().topLeft() + QPoint(10, 60);
    const QRect left = uitest::MoveFrame(*find, moved);
    find->close();
    QApplication::processEvents();

    TfrmFind* again = OpenFind();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), grown);
    if (!uitest::CompositorPlacesWindows()) {
        EXPECT_EQ(uitest::SettledFrame(*again, left.topLeft()).topLeft(), left.topLeft());
    }
    again->close();
}

INSTANTIATE_TEST_SUITE_P(Screens, Desktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TopPanel" : "WholeScreen");
                         });

} // namespace
