/*
 * Gives fuzz targets file input and output in a temporary folder, and a check that aborts the
 * process. The folder is made on first use and shared by later calls, so a target can write its
 * input there, run the code under test and read the result back.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fuzz {

void Fail(const char* what) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/papyrell-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
        // call.
        Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        // The error_code overload keeps filesystem errors from being thrown out of a destructor.
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::string& ScratchFolder() {
    static const Scratch scratch;
    return scratch.path;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out errors in bytes still buffered.
    Check(static_cast<bool>(out.flush()), "writing the input file");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Check(static_cast<bool>(in), "reading a file back");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string_view Image(const store::TDocList& list) {
    return {reinterpret_cast<const char*>(list.data()), store::ListFileSize};
}

bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char c = byte(i);
        std::size_t n;
        char32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, code = c & 0x07;
        } else {
            return false;
        }
        // n counts the bytes after the lead: for a lone E3 81, n is 2 and 0 + 2 >= 2 rejects the
        // cut-off sequence.
        if (i + n >= text.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // The lead byte cannot rule out every long form: E0 80 80 decodes to 0, below the 0x800
        // that n = 2 requires.
        const char32_t least = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

} // namespace fuzz
