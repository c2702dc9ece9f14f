#include "app/Entry.h"

#include "platform/Platform.h"
#include "ui/Main.h"

#include <QApplication>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPaintEvent>
#include <unistd.h>

namespace {

QString InstanceName() { return QStringLiteral("papyrell-%1").arg(getuid()); }

// Asks a running instance to come to the front; true when one answered.
bool HandOverToRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(InstanceName());
    if (!socket.waitForConnected(500))
        return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(500);
    socket.waitForReadyRead(500);
    return true;
}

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
    QApplication app(argc, argv);
    if (HandOverToRunningInstance())
        return 0;

    QLocalServer server;
    // Only this user's processes may ask the running instance to come forward.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(InstanceName())) {
        // Left behind by an instance that did not end cleanly.
        QLocalServer::removeServer(InstanceName());
        server.listen(InstanceName());
    }

    QApplication::setApplicationName(QStringLiteral("Papyrell"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/papyrell.png")));
    auto platform = platform::CreateQtPlatform();
    TfrmMain frmMain(*platform);
    QObject::connect(&server, &QLocalServer::newConnection, &frmMain, [&] {
        while (QLocalSocket* peer = server.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            platform->BringToFront(&frmMain);
            peer->write("ok\n");
            peer->flush();
        }
    });
    FirstFrameWatch watch(frmMain, onFirstFrame);
    if (onFirstFrame)
        frmMain.installEventFilter(&watch);
    frmMain.RunGuarded(&TfrmMain::FormCreate);
    frmMain.show();
    return app.exec();
}
