// Short event sounds through the sound server's own client (PulseAudio, or PipeWire,
// which speaks the same protocol). The client library is loaded and the connection
// made on a thread of its own, so they overlap the window's start and cost it nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct pa_operation;
struct pa_stream;

namespace platform::sound {

// No output device: no sound server, or one that refused the stream.
class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Format {
    int bits = 16; // 8 (unsigned) or 16 (signed, little-endian)
    int channels = 1;
    std::uint32_t rate = 44100;
};

class Connection;

// Starts loading the client library and connecting at once and returns without
// waiting. Every holder shares one connection; it ends with the last one.
std::shared_ptr<Connection> Connect();

// One sound at a time: opening the next one stops it.
class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Stops what plays, then waits (at most `bound`, less while the server was away)
    // until the server takes a stream for these samples. Throws DeviceError with the
    // reason when it does not; the next open asks the server again.
    void Open(const Format& format, std::vector<std::uint8_t> samples,
              std::chrono::milliseconds bound = std::chrono::seconds(2));
    // Starts the sound just opened and returns at once; the stream goes when it has played.
    void Play();
    void Close();

private:
    void DropStream();
    static void Feed(pa_stream* stream, std::size_t bytes, void* self);
    static void Played(pa_stream* stream, int success, void* self);

    std::shared_ptr<Connection> connection_;
    pa_stream* stream_ = nullptr;
    std::vector<std::uint8_t> samples_;
    std::size_t written_ = 0;
    pa_operation* drain_ = nullptr;
    // The last open found no server: the next one waits less.
    bool unavailable_ = false;
};

} // namespace platform::sound
