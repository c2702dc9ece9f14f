// Program entry: one instance per user; a second start hands over and ends.
#include "platform/Platform.h"
#include "ui/Main.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (HandOverToRunningInstance())
        return 0;

    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(InstanceName())) {
        // Left behind by an instance that did not end cleanly.
        QLocalServer::removeServer(InstanceName());
        server.listen(InstanceName());
    }

    QApplication::setApplicationName(QStringLiteral("Papyrell"));
    QApplication::setApplicationDisplayName(QStringLiteral("Papyrell"));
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
    frmMain.RunGuarded(&TfrmMain::FormCreate);
    frmMain.show();
    return app.exec();
}
