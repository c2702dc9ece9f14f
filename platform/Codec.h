// The one place where widget text (QString) meets code page 932 bytes.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace codec {

QString Decode(const std::string& sjis);
std::optional<std::string> Encode(const QString& text);

// File-system names (UTF-8 here) for display and for Qt file APIs.
QString FromFs(const std::string& path);
std::string ToFs(const QString& path);

} // namespace codec
