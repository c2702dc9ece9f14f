/*
 * Walks the chunks of a RIFF/WAVE image held in memory, takes the format from one chunk and copies
 * the samples of the first data chunk after it.
 */
#include "platform/Wave.h"

#include <cstring>

namespace platform::sound {
namespace {

std::uint32_t Le32(const char* p) {
    // memcpy, because p need not be aligned for a 32-bit read.
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t Le16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

std::optional<Wave> ParseWave(const char* data, std::size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    Wave wave;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t length = Le32(data + at + 4);
        const std::size_t body = at + 8;
        // The loop test keeps body within size, so this subtraction cannot wrap, as body + length
        // could with a 32-bit size_t.
        if (length > size - body)
            return std::nullopt;
        if (std::memcmp(data + at, "fmt ", 4) == 0 && length >= 16) {
            const std::uint16_t tag = Le16(data + body);
            const std::uint16_t channels = Le16(data + body + 2);
            const std::uint32_t rate = Le32(data + body + 4);
            const std::uint16_t bits = Le16(data + body + 14);
            if (tag != 1 || channels < 1 || channels > 2 || rate < 8000 || rate > 192000)
                return std::nullopt;
            if (bits != 8 && bits != 16)
                return std::nullopt;
            wave.format = {bits, channels, rate};
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0 && haveFormat) {
            const auto* samples = reinterpret_cast<const std::uint8_t*>(data + body);
            wave.samples.assign(samples, samples + length);
            return wave;
        }
        // Bodies are padded to an even length: 5 bytes at offset 20 put the next header at 26.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

} // namespace platform::sound
