#include "platform/Layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace platform::layout {
namespace {

QString SystemResourceDir() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/papyrell"));
}

} // namespace

bool IsSystemLayout() {
    return QFileInfo(QCoreApplication::applicationDirPath()).fileName() == QLatin1String("bin") &&
           QFileInfo(SystemResourceDir()).isDir();
}

QString ResourceDir() {
    return IsSystemLayout() ? SystemResourceDir() : QCoreApplication::applicationDirPath();
}

QString DataDir() {
    if (!IsSystemLayout())
        return QCoreApplication::applicationDirPath();
    return UserDataDir(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
}

QString UserDataDir(const QString& xdgDataHome, const QString& home) {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    const QString base = xdgDataHome.startsWith(QLatin1Char('/'))
                             ? xdgDataHome
                             : home + QStringLiteral("/.local/share");
    const QString dir = QDir::cleanPath(base + QStringLiteral("/papyrell"));
    // Folder by folder from the top; one that is there is left as it is. When one cannot
    // be made, the start-up reports it on Config.pwk.
    for (qsizetype slash = dir.indexOf(QLatin1Char('/'), 1); slash != -1;
         slash = dir.indexOf(QLatin1Char('/'), slash + 1))
        ::mkdir(QFile::encodeName(dir.left(slash)).constData(), 0700);
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

QString UserDocumentsFolder() {
    // Read from user-dirs.dirs; a folder that is not there is no place to start.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString DocumentDir() { return IsSystemLayout() ? UserDocumentsFolder() : DataDir(); }

QString NetworkKind(long fsType) {
    // The kernel's magic numbers (linux/magic.h and the file systems' own).
    switch (static_cast<unsigned long>(fsType)) {
    case 0x6969: // NFS
        return QStringLiteral("NFS");
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
        return QStringLiteral("SMB");
    case 0x65735546: // FUSE: sshfs, smbnetfs, GNOME's gvfs and others
        return QStringLiteral("FUSE");
    case 0x01021997: // 9p
        return QStringLiteral("9p");
    case 0x00C36400: // Ceph
        return QStringLiteral("Ceph");
    case 0x73757245: // Coda
        return QStringLiteral("Coda");
    case 0x564C: // NCP
        return QStringLiteral("NCP");
    case 0x6B414653: // AFS
    case 0x5346414F: // OpenAFS
        return QStringLiteral("AFS");
    default:
        return {};
    }
}

QString SharedFolderLine(const QString& folder) {
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    const QString kind = NetworkKind(static_cast<long>(info.f_type));
    if (kind.isEmpty())
        return {};
    return QStringLiteral("データ フォルダーはネットワークまたは FUSE のファイル システム (%1) "
                          "の上にあります.")
        .arg(kind);
}

} // namespace platform::layout
