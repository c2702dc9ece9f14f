#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace cp932 {
namespace {

// One converter per direction, opened on first use and kept for the process.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts from the front of in, appending to out, until the input is used up (0) or
    // an invalid (EILSEQ) or incomplete (EINVAL) sequence stops it; in then starts there.
    int convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (!in.empty()) {
            const std::size_t done = out.size();
            out.resize(done + in.size() * 3 + 16);
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = out.data() + done;
            std::size_t dstLeft = out.size() - done;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int err = errno;
            out.resize(out.size() - dstLeft);
            in.remove_prefix(in.size() - srcLeft);
            if (rc == static_cast<std::size_t>(-1) && err != E2BIG)
                return err;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

Converter& Decoder() {
    static Converter c("UTF-8", "CP932");
    return c;
}

Converter& Encoder() {
    static Converter c("CP932", "UTF-8");
    return c;
}

} // namespace

std::string ToUtf8(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() * 3);
    while (Decoder().convert(sjis, out) == EILSEQ) {
        out += "\xEF\xBF\xBD";
        sjis.remove_prefix(1);
    }
    // EINVAL: only a lead byte cut off at the end is left; it is dropped.
    return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
    std::string out;
    std::string_view rest = utf8;
    if (Encoder().convert(rest, out) != 0)
        return std::nullopt;
    // glibc maps some characters to look-alikes (U+00A5 to 0x5C, U+2212 to 0x817C) without
    // saying so; only a result that decodes to the very same text is a true encoding.
    if (ToUtf8(out) != utf8)
        return std::nullopt;
    return out;
}

} // namespace cp932
