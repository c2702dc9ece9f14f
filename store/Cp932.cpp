#include "store/Cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace cp932 {
namespace {

// One converter per direction and thread, opened on first use and kept for the thread:
// a converter holds state, and the search reads list names off the window thread.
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
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& Encoder() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// Linux input methods type the JIS forms of these characters; code page 932 holds
// them only in the forms Windows types, which are what decoding gives back.
std::string WithMicrosoftForms(std::string_view utf8) {
    static constexpr std::pair<std::string_view, std::string_view> forms[] = {
        {"\u301C", "\uFF5E"}, // wave dash
        {"\u2212", "\uFF0D"}, // minus sign
        {"\u2016", "\u2225"}, // double vertical line
        {"\u2014", "\u2015"}, // em dash
        {"\u00A2", "\uFFE0"}, // cent sign
        {"\u00A3", "\uFFE1"}, // pound sign
        {"\u00AC", "\uFFE2"}, // not sign
    };
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto* form = std::ranges::find_if(
            forms, [utf8](const auto& f) { return utf8.starts_with(f.first); });
        if (form != std::end(forms)) {
            out += form->second;
            utf8.remove_prefix(form->first.size());
        } else {
            out += utf8.front();
            utf8.remove_prefix(1);
        }
    }
    return out;
}

// Bytes below 0x80 are the same characters in both: such a text needs no converter.
bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string ToUtf8(std::string_view sjis) {
    if (IsAscii(sjis))
        return std::string(sjis);
    std::string out;
    out.reserve(sjis.size() * 3);
    while (Decoder().convert(sjis, out) == EILSEQ) {
        out += "\xEF\xBF\xBD";
        sjis.remove_prefix(1);
    }
    // EINVAL: only a lead byte cut off at the end is left; it is dropped.
    return out;
}

std::string ToFsName(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() * 3);
    while (Decoder().convert(sjis, out) != 0 && !sjis.empty()) {
        out += sjis.front();
        sjis.remove_prefix(1);
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 character at the front of text; 0 when none is.
std::size_t Utf8CharLength(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (n == 0 || text.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    // Neither overlong forms nor surrogates nor beyond U+10FFFF.
    if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) > 0x9F) ||
        (lead == 0xF0 && at(1) < 0x90) || (lead == 0xF4 && at(1) > 0x8F))
        return 0;
    return n;
}

} // namespace

std::string FromFsName(std::string_view fsName) {
    if (IsAscii(fsName))
        return std::string(fsName);
    std::string out;
    while (!fsName.empty()) {
        std::size_t run = 0; // well-formed characters
        while (run < fsName.size()) {
            const std::size_t n = Utf8CharLength(fsName.substr(run));
            if (n == 0)
                break;
            run += n;
        }
        if (run == 0) {
            out += fsName.front();
            fsName.remove_prefix(1);
            continue;
        }
        const std::string_view text = fsName.substr(0, run);
        if (const auto bytes = FromUtf8(text)) {
            out += *bytes;
        } else {
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t n = Utf8CharLength(text.substr(i));
                out += FromUtf8(text.substr(i, n)).value_or(std::string(text.substr(i, n)));
                i += n;
            }
        }
        fsName.remove_prefix(run);
    }
    return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    const std::string text = WithMicrosoftForms(utf8);
    std::string out;
    std::string_view rest = text;
    if (Encoder().convert(rest, out) != 0)
        return std::nullopt;
    // glibc maps some characters to look-alikes (U+00A5 to 0x5C) without saying so; only
    // a result that decodes to the very same text is a true encoding.
    if (ToUtf8(out) != text)
        return std::nullopt;
    return out;
}

} // namespace cp932
