#include "app/Entry.h"

#include "app/CommandLine.h"
#include "app/Instance.h"
#include "app/InstanceServer.h"
#include "platform/DesktopFont.h"
#include "platform/Launch.h"
#include "platform/Platform.h"
#include "platform/Translation.h"
#include "ui/Main.h"
#include "ui/Window.h"

#include <QApplication>
#include <QIcon>
#include <QPaintEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>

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

// Fewer descriptors than the display connection, the sound, the fonts and a file
// transfer need leave a library aborting or a window that never draws.
constexpr rlim_t MinOpenFiles = 64;

// Takes all the descriptors the system grants, as desktop programs do; false when even
// that is not enough to run.
bool RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true; // nothing known: try as it is
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur >= MinOpenFiles)
        return true;
    std::fprintf(stderr,
                 "papyrell: 同時に開けるファイルの数の上限 (%llu) が少なすぎるため起動できません. "
                 "%llu 以上にしてください.\n",
                 static_cast<unsigned long long>(limit.rlim_cur),
                 static_cast<unsigned long long>(MinOpenFiles));
    return false;
}

} // namespace

int RunPapyrell(int argc, char** argv, const std::function<void(TfrmMain&)>& onFirstFrame) {
    const entry::CommandLine command = entry::ReadCommandLine(argc, argv);
    if (command.exitCode)
        return *command.exitCode;
    if (!RaiseOpenFileLimit())
        return 1;
    // Before the single-instance claim, which would leave its socket for a display that
    // is not there.
    const char* const platformName = std::getenv("QT_QPA_PLATFORM");
    const char* const display = std::getenv("DISPLAY");
    const char* const wayland = std::getenv("WAYLAND_DISPLAY");
    if (!entry::NamesADisplay(platformName, display, wayland)) {
        std::fprintf(stderr, "%s\n", entry::NoDisplayLine(platformName, display, wayland).c_str());
        return 1;
    }
    // Before QApplication: a second start opens no display connection and no file.
    instance::Launch launch = instance::Launch::FromProcess();
    launch.file = command.file;
    const std::optional<instance::Place> place =
        instance::FindPlace(instance::Environment::FromProcess());
    instance::Start start = instance::StartOrHandOver(place, launch);
    if (start.outcome == instance::Outcome::HandedOver)
        return 0;
    std::optional<entry::DisplayGuard> noDisplay(
        std::in_place, start.listener && place ? place->socketPath : std::string());
    QApplication app(argc, argv);
    noDisplay.reset();
    const auto translation = platform::InstallQtTranslation();
    platform::UseFormFace();

    QApplication::setApplicationName(QStringLiteral("Papyrell"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/papyrell.png")));
    // The AppStream id names the desktop entry, which a Wayland compositor matches the
    // window with, and the icon in the theme.
    QGuiApplication::setDesktopFileName(QStringLiteral(PAPYRELL_APP_ID));
    // The sound server, its client library and the start's sound wait for the first frame.
    auto platform = platform::CreateQtPlatform(true);
    TfrmMain frmMain(*platform);
    std::optional<instance::InstanceServer> server;
    if (start.listener)
        server.emplace(std::move(start.listener), [&](const instance::Launch& launch) {
            RunHandler(&frmMain, [&] {
                platform->BringToFront(&frmMain, {QString::fromStdString(launch.startupId),
                                                  QString::fromStdString(launch.activationToken)});
            });
            // Once the server is done with its peer: the file's questions wait for the user.
            if (!launch.file.empty())
                QTimer::singleShot(0, &frmMain, [&frmMain, file = launch.file] {
                    RunHandler(&frmMain, [&] { frmMain.OpenGivenFile(file); });
                });
        });
    FirstFrameWatch watch(frmMain, [&](TfrmMain& window) {
        if (onFirstFrame)
            onFirstFrame(window);
        // The rows out of sight, the sound server and the start's sound.
        window.RunGuarded(&TfrmMain::FirstFrameShown);
        // The icon theme's picture where the theme has one. Looking it up reads the theme's
        // index and some hundred folders, milliseconds that the first frame need not wait for.
        QApplication::setWindowIcon(
            QIcon::fromTheme(QStringLiteral(PAPYRELL_APP_ID), QApplication::windowIcon()));
        if (!command.file.empty())
            RunHandler(&window, [&] { window.OpenGivenFile(command.file); });
    });
    frmMain.installEventFilter(&watch);
    frmMain.HoldUntilFirstFrame();
    frmMain.RunGuarded(&TfrmMain::FormCreate);
    frmMain.show();
    platform::launch::FinishOwnStart(&frmMain);
    return app.exec();
}
