#include "app/Entry.h"

#include "app/Instance.h"
#include "app/InstanceServer.h"
#include "platform/Platform.h"
#include "platform/Sound.h"
#include "platform/Translation.h"
#include "ui/Main.h"
#include "ui/Window.h"

#include <QApplication>
#include <QIcon>
#include <QPaintEvent>
#include <optional>

namespace {

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(TfrmMain& window, std::function<void(TfrmMain&)> callback)
        : window_(window), callback_(std::move(callback)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && callback_) {
            window_.removeEventFilter(this);
            // After this paint has reached the screen.
            QMetaObject::invokeMethod(
                this, [this] { callback_(window_); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    TfrmMain& window_;
    std::function<void(TfrmMain&)> callback_;
};

} // namespace

int RunPapyrell(int argc, char** argv, const std::function<void(TfrmMain&)>& onFirstFrame) {
    // Before QApplication: a second start opens no display connection and no file.
    instance::Start start =
        instance::StartOrHandOver(instance::FindPlace(instance::Environment::FromProcess()));
    if (start.outcome == instance::Outcome::HandedOver)
        return 0;
    // Connects while Qt starts, so the first sound finds the server ready. Declared
    // first so that it goes last, after every sound has been closed.
    const auto sound = platform::sound::Connect();

    QApplication app(argc, argv);
    const auto translation = platform::InstallQtTranslation();

    QApplication::setApplicationName(QStringLiteral("Papyrell"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/papyrell.png")));
    // The AppStream id names the desktop entry, which a Wayland compositor matches the
    // window with, and the icon in the theme.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.papyrell.Papyrell"));
    auto platform = platform::CreateQtPlatform();
    TfrmMain frmMain(*platform);
    std::optional<instance::InstanceServer> server;
    if (start.listener)
        server.emplace(std::move(start.listener),
                       [&] { RunHandler(&frmMain, [&] { platform->BringToFront(&frmMain); }); });
    FirstFrameWatch watch(frmMain, [&](TfrmMain& window) {
        if (onFirstFrame)
            onFirstFrame(window);
        // The icon theme's picture where the theme has one. Looking it up reads the theme's
        // index and some hundred folders, milliseconds that the first frame need not wait for.
        QApplication::setWindowIcon(
            QIcon::fromTheme(QStringLiteral("org.papyrell.Papyrell"), QApplication::windowIcon()));
    });
    frmMain.installEventFilter(&watch);
    frmMain.RunGuarded(&TfrmMain::FormCreate);
    frmMain.show();
    return app.exec();
}
