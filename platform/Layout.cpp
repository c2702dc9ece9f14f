#include "platform/Layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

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

} // namespace platform::layout
