// What the fuzz targets share: a scratch folder, a check that stops the run, and
// the byte views of a list.
#pragma once

#include "store/DocList.h"

#include <string>
#include <string_view>

namespace fuzz {

// Prints what and aborts, which libFuzzer reports as a crash with the input.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
    if (!ok)
        Fail(what);
}

// A folder for the files of one fuzzing process, removed when it ends. On tmpfs
// when there is one, so that the fsync of every save costs nothing.
const std::string& ScratchFolder();

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

std::string_view Image(const store::TDocList& list);

// Well-formed UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

} // namespace fuzz
