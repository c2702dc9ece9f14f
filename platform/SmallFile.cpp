#include "platform/SmallFile.h"

#include "store/FileIo.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The reasons users meet read in Japanese, as the list files' do.
QString SystemReason(int err) {
    return QString::fromStdString(store::io::FileCategory().message(err));
}

QString TooLarge(qint64 limit) {
    return QStringLiteral("ファイルが大きすぎます (上限 %1 MiB)").arg(limit / (1024 * 1024));
}

} // namespace

std::optional<QByteArray> ReadSmallFile(const QString& path, QString& reason, qint64 limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const store::io::Fd file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        reason = SystemReason(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        reason = SystemReason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("通常のファイルではありません");
        return std::nullopt;
    }
    if (st.st_size > limit) {
        reason = TooLarge(limit);
        return std::nullopt;
    }
    // The file may grow while it is read: the limit holds for what is read, too.
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            reason = SystemReason(errno);
            return std::nullopt;
        }
        if (bytes.size() + n > limit) {
            reason = TooLarge(limit);
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
}

} // namespace platform
