// Code page 932 (Shift-JIS with the Windows extensions) <-> UTF-8, through glibc iconv.
// The store uses it to turn list names into file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cp932 {

// Never fails: a lead byte left alone at the end is dropped, any other invalid
// byte becomes U+FFFD.
std::string ToUtf8(std::string_view sjis);

// The file-system (UTF-8) name of a name stored in code page 932: a byte that code page
// 932 cannot decode stays the byte it is, so that the very file with that name is meant
// (a list written elsewhere may hold such a name), not one named with U+FFFD.
std::string ToFsName(std::string_view sjis);

// The code page 932 bytes that a file-system name made by ToFsName came from: each
// character as code page 932 holds it, any other byte as it is. A name that did not come
// from ToFsName may give bytes that name another file: where that matters, check that
// ToFsName gives the name back.
std::string FromFsName(std::string_view fsName);

// nullopt when the text holds a character that code page 932 cannot hold, or
// when the input is not valid UTF-8. Nothing is ever replaced or dropped.
std::optional<std::string> FromUtf8(std::string_view utf8);

// The first byte of a double-byte character; the byte after it may be 0x5C ("\\").
constexpr bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace cp932
