// The real platform's boxes and dialogs, on the window system the run has: each one
// belongs to the window that asks, so it opens over that window and stays above it,
// also where the compositor and not the program decides the place (Wayland).
#include "platform/Platform.h"
#include "tests/support/UiFixture.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

namespace {

class BoxesTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Start();
    }

    std::unique_ptr<platform::Platform> real = platform::CreateQtPlatform();
};

TEST_F(BoxesTest, EveryBoxOpensOverTheWindowThatAsks) {
    const QPoint at = main->pos() + QPoint(62, 42);
    const QString folder = QString::fromStdString(dir);
    const struct {
        const char* name;
        std::function<void(platform::Platform&, QWidget*)> open;
        std::optional<QPoint> topLeft; // where the program places it; none: Qt does
    } cases[] = {
        {"message", [&](platform::Platform& p, QWidget* w) { p.ShowMessage(w, "a", at); }, at},
        {"centred message",
         [](platform::Platform& p, QWidget* w) { p.ShowMessageCentered(w, "a"); }, std::nullopt},
        {"question", [&](platform::Platform& p, QWidget* w) { p.Confirm(w, "a", at); }, at},
        {"choice", [&](platform::Platform& p, QWidget* w) { p.Choose(w, "a", {"b"}, at); }, at},
        {"error", [](platform::Platform& p, QWidget* w) { p.ShowError(w, "a"); }, std::nullopt},
        {"file dialog", [&](platform::Platform& p, QWidget* w) { p.ChooseFile(w, folder); },
         std::nullopt},
        {"folder dialog", [&](platform::Platform& p, QWidget* w) { p.ChooseFolder(w, folder); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            shown = true;
            if (c.topLeft) {
                uitest::ExpectOpensOver(*box, *main, *c.topLeft);
            } else {
                ASSERT_NE(box->windowHandle(), nullptr);
                EXPECT_EQ(box->windowHandle()->transientParent(), main->windowHandle());
            }
            box->reject();
        });
        poll.start();
        c.open(*real, main.get());
        poll.stop();
        EXPECT_TRUE(shown);
    }
}

} // namespace
