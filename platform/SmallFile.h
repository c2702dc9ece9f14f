// Reading the sound and the help document: they are read whole, so only a regular
// file of bounded size is taken, and nothing ever waits on a FIFO or a device.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// A shutter sound or a help document is far smaller.
inline constexpr qint64 kSmallFileLimit = 4 * 1024 * 1024;

// The whole file, or nothing with reason set to why it cannot be had.
std::optional<QByteArray> ReadSmallFile(const QString& path, QString& reason,
                                        qint64 limit = kSmallFileLimit);

} // namespace platform
