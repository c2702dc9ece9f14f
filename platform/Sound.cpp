#include "platform/Sound.h"

#include <algorithm>
#include <condition_variable>
#include <dlfcn.h>
#include <functional>
#include <future>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <system_error>

namespace platform::sound {
namespace {

using Clock = std::chrono::steady_clock;

// What the server keeps queued for us: low enough that a click is heard at once,
// high enough to ride out a busy moment.
constexpr pa_usec_t kTargetLatency = 30 * PA_USEC_PER_MSEC;

// How long a showing waits for a server that was away at the last one.
constexpr std::chrono::milliseconds kRetryBound(300);

constexpr const char* kNoDevice = "音声出力デバイスがありません";
constexpr const char* kNoAnswer = "サウンドサーバーが応答しません";

std::string Reason(const char* what, const std::string& why) {
    return std::string(what) + " (" + why + ")";
}

// The client library is loaded at run time, so that a start that plays nothing (a
// second start) never maps it and the first one loads it beside Qt's own start.
#define PAPYRELL_PULSE_FUNCTIONS(X)                                                                \
    X(pa_context_connect)                                                                          \
    X(pa_context_disconnect)                                                                       \
    X(pa_context_errno)                                                                            \
    X(pa_context_get_state)                                                                        \
    X(pa_context_new_with_proplist)                                                                \
    X(pa_context_set_state_callback)                                                               \
    X(pa_context_unref)                                                                            \
    X(pa_operation_cancel)                                                                         \
    X(pa_operation_unref)                                                                          \
    X(pa_proplist_free)                                                                            \
    X(pa_proplist_new)                                                                             \
    X(pa_proplist_sets)                                                                            \
    X(pa_stream_connect_playback)                                                                  \
    X(pa_stream_cork)                                                                              \
    X(pa_stream_disconnect)                                                                        \
    X(pa_stream_drain)                                                                             \
    X(pa_stream_get_state)                                                                         \
    X(pa_stream_new_with_proplist)                                                                 \
    X(pa_stream_set_state_callback)                                                                \
    X(pa_stream_set_write_callback)                                                                \
    X(pa_stream_trigger)                                                                           \
    X(pa_stream_unref)                                                                             \
    X(pa_stream_write)                                                                             \
    X(pa_strerror)                                                                                 \
    X(pa_threaded_mainloop_free)                                                                   \
    X(pa_threaded_mainloop_get_api)                                                                \
    X(pa_threaded_mainloop_lock)                                                                   \
    X(pa_threaded_mainloop_new)                                                                    \
    X(pa_threaded_mainloop_start)                                                                  \
    X(pa_threaded_mainloop_stop)                                                                   \
    X(pa_threaded_mainloop_unlock)                                                                 \
    X(pa_usec_to_bytes)

struct PulseApi {
#define PAPYRELL_PULSE_SLOT(name) decltype(&::name) name = nullptr;
    PAPYRELL_PULSE_FUNCTIONS(PAPYRELL_PULSE_SLOT)
#undef PAPYRELL_PULSE_SLOT
    // Why the library cannot be used, or empty.
    std::string failure;
};

PulseApi LoadPulse() {
    PulseApi api;
    void* library = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = ::dlerror();
        api.failure = error ? error : "libpulse.so.0";
        return api;
    }
#define PAPYRELL_PULSE_BIND(name)                                                                  \
    api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name));                      \
    if (!api.name) {                                                                               \
        ::dlclose(library);                                                                        \
        api.failure = "libpulse.so.0: no " #name;                                                  \
        return api;                                                                                \
    }
    PAPYRELL_PULSE_FUNCTIONS(PAPYRELL_PULSE_BIND)
#undef PAPYRELL_PULSE_BIND
    // Kept open until the process ends: a loop's thread may still run in it while
    // statics are destroyed, and its thread-local destructors live in it.
    return api;
}

// Loaded by the first caller, the sound's own thread.
const PulseApi& Pulse() {
    static const PulseApi api = LoadPulse();
    return api;
}

#undef PAPYRELL_PULSE_FUNCTIONS

class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) {
        if (loop_)
            Pulse().pa_threaded_mainloop_lock(loop_);
    }
    ~Locked() {
        if (loop_)
            Pulse().pa_threaded_mainloop_unlock(loop_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Nothing waits for these operations' outcome.
void Forget(pa_operation* operation) {
    if (operation)
        Pulse().pa_operation_unref(operation);
}

std::string Reason(const char* what, int error) { return Reason(what, Pulse().pa_strerror(error)); }

// Properties the server and the desktop's mixer know us and our sound by.
class Properties {
public:
    Properties(std::initializer_list<std::pair<const char*, const char*>> entries)
        : list_(Pulse().pa_proplist_new()) {
        for (const auto& [key, value] : entries)
            Pulse().pa_proplist_sets(list_, key, value);
    }
    ~Properties() { Pulse().pa_proplist_free(list_); }
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    pa_proplist* Get() const { return list_; }

private:
    pa_proplist* list_;
};

} // namespace

class Connection {
public:
    Connection() {
        try {
            started_ = std::async(std::launch::async, [this] { Start(); });
        } catch (const std::system_error& e) {
            failure_ = e.what();
        }
    }

    ~Connection() {
        if (started_.valid())
            started_.wait();
        if (!loop_)
            return;
        {
            Locked lock(loop_);
            DropContext();
        }
        Pulse().pa_threaded_mainloop_stop(loop_);
        Pulse().pa_threaded_mainloop_free(loop_);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The running loop, once the sound's thread has started it.
    pa_threaded_mainloop* Started(Clock::time_point deadline) {
        if (started_.valid() && started_.wait_until(deadline) == std::future_status::timeout)
            throw DeviceError(kNoAnswer);
        if (!loop_)
            throw DeviceError(failure_.empty() ? kNoDevice : Reason(kNoDevice, failure_));
        return loop_;
    }

    // Only after Started() has returned it.
    pa_threaded_mainloop* Loop() const { return loop_; }

    // With the lock held: the connected context, once the server has answered.
    pa_context* Ready(Clock::time_point deadline) {
        // The server may have been restarted since the last sound.
        if (!context_ || !PA_CONTEXT_IS_GOOD(Pulse().pa_context_get_state(context_))) {
            DropContext();
            NewContext();
            if (!context_)
                throw DeviceError(kNoDevice);
        }
        const bool answered = Wait(
            [this] {
                const pa_context_state_t state = Pulse().pa_context_get_state(context_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
        if (!answered)
            throw DeviceError(kNoAnswer);
        if (Pulse().pa_context_get_state(context_) != PA_CONTEXT_READY)
            throw DeviceError(Reason(kNoDevice, Pulse().pa_context_errno(context_)));
        return context_;
    }

    // With the lock held: lets the loop run until done() holds or the deadline passes.
    bool Wait(const std::function<bool()>& done, Clock::time_point deadline) {
        for (;;) {
            if (done())
                return true;
            if (Clock::now() >= deadline)
                return false;
            // Taken before the loop's lock is let go, so no notice can slip past.
            std::unique_lock<std::mutex> lock(mutex_);
            const unsigned seen = notices_;
            Pulse().pa_threaded_mainloop_unlock(loop_);
            changed_.wait_until(lock, deadline, [&] { return notices_ != seen; });
            lock.unlock();
            Pulse().pa_threaded_mainloop_lock(loop_);
        }
    }

    // From the loop's thread: something a waiter may look for has changed.
    static void Notify(void* self) {
        auto* connection = static_cast<Connection*>(self);
        {
            std::lock_guard<std::mutex> lock(connection->mutex_);
            ++connection->notices_;
        }
        connection->changed_.notify_all();
    }

private:
    // On the sound's thread: the library, the loop and the first connection attempt.
    void Start() {
        const PulseApi& pulse = Pulse();
        if (!pulse.failure.empty()) {
            failure_ = pulse.failure;
            return;
        }
        loop_ = pulse.pa_threaded_mainloop_new();
        if (!loop_)
            return;
        NewContext();
        if (pulse.pa_threaded_mainloop_start(loop_) < 0) {
            DropContext();
            pulse.pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    void NewContext() {
        const Properties application{{PA_PROP_APPLICATION_NAME, "Papyrell"},
                                     {PA_PROP_APPLICATION_ID, PAPYRELL_APP_ID},
                                     {PA_PROP_APPLICATION_ICON_NAME, PAPYRELL_APP_ID}};
        context_ = Pulse().pa_context_new_with_proplist(Pulse().pa_threaded_mainloop_get_api(loop_),
                                                        "Papyrell", application.Get());
        if (!context_)
            return;
        Pulse().pa_context_set_state_callback(
            context_, [](pa_context*, void* self) { Notify(self); }, this);
        // A missing server is reported, never started behind the user's back.
        Pulse().pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }

    void DropContext() {
        if (!context_)
            return;
        Pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
        Pulse().pa_context_disconnect(context_);
        Pulse().pa_context_unref(context_);
        context_ = nullptr;
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::string failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned notices_ = 0;
    std::future<void> started_;
};

std::shared_ptr<Connection> Connect() {
    static std::mutex mutex;
    static std::weak_ptr<Connection> shared;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<Connection> connection = shared.lock();
    if (!connection) {
        connection = std::make_shared<Connection>();
        shared = connection;
    }
    return connection;
}

Player::Player() = default;

Player::~Player() { Close(); }

void Player::Prepare() {
    if (!connection_)
        connection_ = Connect();
}

void Player::Open(const Format& format, std::vector<std::uint8_t> samples,
                  std::chrono::milliseconds bound) {
    Close();
    Prepare();
    // While the server is away, a showing must not wait for it each time.
    if (unavailable_)
        bound = std::min(bound, kRetryBound);
    unavailable_ = true;
    const Clock::time_point deadline = Clock::now() + bound;
    Locked lock(connection_->Started(deadline));
    pa_context* context = connection_->Ready(deadline);

    const pa_sample_spec sampleFormat{format.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE,
                                      format.rate, static_cast<std::uint8_t>(format.channels)};
    // An event sound: the desktop's mixer gives it the volume of event sounds.
    const Properties event{{PA_PROP_MEDIA_ROLE, "event"},
                           {PA_PROP_EVENT_ID, "camera-shutter"},
                           {PA_PROP_APPLICATION_NAME, "Papyrell"},
                           {PA_PROP_APPLICATION_ID, PAPYRELL_APP_ID},
                           {PA_PROP_APPLICATION_ICON_NAME, PAPYRELL_APP_ID}};
    stream_ = Pulse().pa_stream_new_with_proplist(context, "Shutter", &sampleFormat, nullptr,
                                                  event.Get());
    if (!stream_)
        throw DeviceError(Reason("ストリームを作れません", Pulse().pa_context_errno(context)));
    samples_ = std::move(samples);
    written_ = 0;
    Pulse().pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* connection) { Connection::Notify(connection); },
        connection_.get());
    Pulse().pa_stream_set_write_callback(stream_, &Player::Feed, this);

    // The start of the sound is queued while corked, so playing sends nothing but
    // the uncork and a trigger (a short sound may never fill the prebuffer).
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength =
        static_cast<std::uint32_t>(Pulse().pa_usec_to_bytes(kTargetLatency, &sampleFormat));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    const bool connected =
        Pulse().pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) == 0;
    const bool answered =
        connected && connection_->Wait(
                         [this] {
                             const pa_stream_state_t state = Pulse().pa_stream_get_state(stream_);
                             return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                         },
                         deadline);
    if (answered && Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY) {
        unavailable_ = false;
        return;
    }
    const int error = Pulse().pa_context_errno(context);
    DropStream();
    if (connected && !answered)
        throw DeviceError(kNoAnswer);
    throw DeviceError(Reason("サウンドサーバーがストリームを受け付けません", error));
}

void Player::Play() {
    if (!connection_)
        return;
    Locked lock(connection_->Loop());
    // None when the open failed.
    if (!stream_)
        return;
    Forget(Pulse().pa_stream_cork(stream_, 0, nullptr, nullptr));
    Forget(Pulse().pa_stream_trigger(stream_, nullptr, nullptr));
}

void Player::Close() {
    if (!connection_)
        return;
    Locked lock(connection_->Loop());
    DropStream();
}

// With the lock held.
void Player::DropStream() {
    if (drain_) {
        // Its callback must never meet a stream that is gone.
        Pulse().pa_operation_cancel(drain_);
        Pulse().pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (!stream_)
        return;
    Pulse().pa_stream_set_write_callback(stream_, nullptr, nullptr);
    Pulse().pa_stream_set_state_callback(stream_, nullptr, nullptr);
    Pulse().pa_stream_disconnect(stream_);
    Pulse().pa_stream_unref(stream_);
    stream_ = nullptr;
    samples_.clear();
}

// On the loop's thread: the next part the server asks for.
void Player::Feed(pa_stream* stream, std::size_t bytes, void* self) {
    auto* player = static_cast<Player*>(self);
    const std::size_t n = std::min(bytes, player->samples_.size() - player->written_);
    if (n == 0)
        return;
    if (Pulse().pa_stream_write(stream, player->samples_.data() + player->written_, n, nullptr, 0,
                                PA_SEEK_RELATIVE) != 0)
        return;
    player->written_ += n;
    if (player->written_ < player->samples_.size())
        return;
    // Once the sound is out the stream goes: one left behind, even paused, keeps the
    // device awake and stands in the desktop's mixer as a program that plays.
    player->drain_ = Pulse().pa_stream_drain(stream, &Player::Played, player);
}

// On the loop's thread, when the server has played everything.
void Player::Played(pa_stream*, int, void* self) {
    auto* player = static_cast<Player*>(self);
    // The library keeps its own reference for as long as this runs.
    Pulse().pa_operation_unref(player->drain_);
    player->drain_ = nullptr;
    player->DropStream();
}

} // namespace platform::sound
