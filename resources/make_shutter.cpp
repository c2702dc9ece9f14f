// Writes Shutter.wav, the click Papyrell plays when a registration is shown: a camera
// shutter made of two short band-limited noise bursts (the blades opening, then the
// blades closing with the mirror coming down) with a faint metallic ring. The noise
// comes from a fixed-seed generator, so every build writes the same bytes.
//
// Usage: make_shutter OUTPUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int SampleRate = 44100;
constexpr double Duration = 0.22;  // seconds
constexpr double FadeOut = 0.015;  // seconds, so the file does not end in a click
constexpr double PeakLevel = 0.85; // of full scale

struct Burst {
    double start;    // seconds
    double gain;     // relative loudness
    double decay;    // time constant of the fall, seconds
    double lowCut;   // Hz: the band of the noise
    double highCut;  // Hz
    double ringHz;   // a damped tone under the noise: the metal of the mechanism
    double ringGain; // relative to the noise
};

constexpr Burst Bursts[] = {
    {0.000, 0.70, 0.0045, 1500.0, 9000.0, 3200.0, 0.30},
    {0.075, 1.00, 0.0110, 500.0, 6000.0, 1700.0, 0.45},
};

// xorshift32: tiny, and the same numbers on every platform, unlike the standard
// library's distributions.
class Noise {
public:
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x5EED1234u;
};

// One-pole low-pass; the difference of two gives a band-pass that is gentle enough
// not to ring on its own.
class LowPass {
public:
    explicit LowPass(double cutoff)
        : a_(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / SampleRate)) {}
    double Next(double x) {
        y_ += a_ * (x - y_);
        return y_;
    }

private:
    double a_;
    double y_ = 0.0;
};

std::vector<double> Render() {
    const auto count = static_cast<std::size_t>(Duration * SampleRate);
    std::vector<double> out(count, 0.0);
    Noise noise;
    for (const Burst& burst : Bursts) {
        LowPass low(burst.lowCut);
        LowPass high(burst.highCut);
        const auto first = static_cast<std::size_t>(burst.start * SampleRate);
        constexpr double attack = 0.0004; // seconds: a click, not a thump
        for (std::size_t i = first; i < count; ++i) {
            const double t = static_cast<double>(i - first) / SampleRate;
            const double envelope = (t < attack ? t / attack : 1.0) * std::exp(-t / burst.decay);
            const double x = noise.Next();
            const double band = high.Next(x) - low.Next(x);
            const double ring = std::sin(2.0 * std::numbers::pi * burst.ringHz * t) *
                                std::exp(-t / (burst.decay * 1.6));
            out[i] += burst.gain * (envelope * band + burst.ringGain * ring * envelope);
        }
    }
    const auto fade = static_cast<std::size_t>(FadeOut * SampleRate);
    for (std::size_t k = 0; k < fade; ++k)
        out[count - 1 - k] *= static_cast<double>(k) / static_cast<double>(fade);
    double peak = 0.0;
    for (const double v : out)
        peak = std::max(peak, std::abs(v));
    for (double& v : out)
        v *= PeakLevel / peak;
    return out;
}

void PutLe(std::string& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// A canonical 44-byte RIFF header followed by mono 16-bit PCM.
std::string Wave(const std::vector<double>& samples) {
    constexpr std::uint32_t channels = 1;
    constexpr std::uint32_t bitsPerSample = 16;
    constexpr std::uint32_t blockAlign = channels * bitsPerSample / 8;
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * blockAlign);
    std::string bytes = "RIFF";
    PutLe(bytes, 36 + dataSize, 4);
    bytes += "WAVEfmt ";
    PutLe(bytes, 16, 4);
    PutLe(bytes, 1, 2); // PCM
    PutLe(bytes, channels, 2);
    PutLe(bytes, SampleRate, 4);
    PutLe(bytes, SampleRate * blockAlign, 4);
    PutLe(bytes, blockAlign, 2);
    PutLe(bytes, bitsPerSample, 2);
    bytes += "data";
    PutLe(bytes, dataSize, 4);
    for (const double v : samples) {
        const auto sample = static_cast<std::int16_t>(std::lround(v * 32767.0));
        PutLe(bytes, static_cast<std::uint16_t>(sample), 2);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_shutter OUTPUT.wav\n";
        return 2;
    }
    const std::string bytes = Wave(Render());
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::cerr << "make_shutter: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
