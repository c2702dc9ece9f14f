// The wave files the shutter sound comes in: PCM RIFF/WAVE, 8 or 16 bits, mono or stereo.
#pragma once

#include "platform/Sound.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::sound {

struct Wave {
    Format format;
    std::vector<std::uint8_t> samples;
};

// The format and samples of a wave file's bytes, or nothing when it is not one we can play.
std::optional<Wave> ParseWave(const char* data, std::size_t size);

} // namespace platform::sound
