// The code page 932 codec: decoding never fails, and the two directions agree.
#include "FuzzSupport.h"
#include "store/Cp932.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

using fuzz::Check;

const std::string Replacement = "\xEF\xBF\xBD"; // U+FFFD

// The forms Linux input methods type that are stored as their Windows look-alikes.
bool HasJisForm(const std::string& utf8) {
    static const char* const forms[] = {"\u301C", "\u2212", "\u2016", "\u2014",
                                        "\u00A2", "\u00A3", "\u00AC"};
    return std::any_of(std::begin(forms), std::end(forms),
                       [&utf8](const char* form) { return utf8.find(form) != std::string::npos; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // As code page 932 bytes, the way a list or Config.pwk field is shown.
    const std::string shown = cp932::ToUtf8(input);
    Check(fuzz::IsUtf8(shown), "decoding gave no UTF-8");
    Check(shown.size() <= 3 * input.size(), "decoding grew more than a replacement per byte");
    const auto encoded = cp932::FromUtf8(shown);
    if (shown.find(Replacement) == std::string::npos) {
        // Every decoded text can be stored again and shows the same.
        Check(encoded.has_value(), "a decoded text does not encode");
        Check(cp932::ToUtf8(*encoded) == shown, "encoding a decoded text changed it");
        Check(encoded->size() <= input.size(), "encoding a decoded text grew it");
    } else {
        Check(!encoded.has_value(), "U+FFFD was encoded");
    }

    // As UTF-8, the way a widget's text is stored.
    const auto stored = cp932::FromUtf8(input);
    if (stored) {
        Check(fuzz::IsUtf8(input), "encoded text that is not UTF-8");
        const std::string back = cp932::ToUtf8(*stored);
        Check(back == input || HasJisForm(input), "encoded text decodes to another text");
        Check(cp932::FromUtf8(back) == stored, "an encoded text is not stored again as it was");
    }
    if (std::all_of(input.begin(), input.end(), [](char c) { return (c & 0x80) == 0; }))
        Check(stored == input, "ASCII is not stored as it is");
    return 0;
}
