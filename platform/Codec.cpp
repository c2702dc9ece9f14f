#include "platform/Codec.h"

#include "store/Cp932.h"

#include <QFile>

namespace codec {

QString Decode(const std::string& sjis) { return QString::fromStdString(cp932::ToUtf8(sjis)); }

std::optional<std::string> Encode(const QString& text) {
    // A lone surrogate would become "?" on the way to UTF-8.
    if (!text.isValidUtf16())
        return std::nullopt;
    return cp932::FromUtf8(text.toStdString());
}

QString FromFs(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToFs(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace codec
