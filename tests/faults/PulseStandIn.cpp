// A stand-in for the sound server's client library, loaded in its place: it passes
// every call on to the real library and notes each context or stream call made while
// the loop's thread runs, by a thread that neither holds the loop's lock nor is the
// loop's own. Such a call races with the loop, and nothing else would show it.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

// Finds the real function by name. The library is opened once, on the first call, and RTLD_LOCAL
// keeps its symbols from being used to resolve names in libraries loaded later. A library that
// cannot be opened ends in the same message and abort as a missing symbol, so a caller never gets
// null.
void* Real(const char* name) {
    static void* const library = ::dlopen(PAPYRELL_REAL_PULSE, RTLD_NOW | RTLD_LOCAL);
    void* symbol = library ? ::dlsym(library, name) : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "pulse stand-in: no %s in %s\n", name, PAPYRELL_REAL_PULSE);
        std::abort();
    }
    return symbol;
}

// Null while no loop runs, which turns the check off. There is room for one loop: starting a
// second would replace the first.
std::atomic<pa_threaded_mainloop*> running{nullptr};
// Kept per thread, so that a lock held by one thread does not excuse a call from another. It is a
// count, so after two locks and one unlock the thread still counts as holding the lock.
thread_local int locksHeld = 0;
// Counts calls that broke no rule as well, so a test can tell a clean run from one in which no
// checked call came through here.
std::atomic<int> checkedCalls{0};
std::mutex mutex;
// Function names with a space between them, guarded by mutex; empty while nothing has been noted.
std::string unlockedCalls;

// Runs on the calling thread, since both locksHeld and the question of being in the loop's thread
// depend on who asks. It asks the real library directly, not through the wrapper below.
void Check(const char* name) {
    ++checkedCalls;
    static const auto inThread = reinterpret_cast<decltype(&::pa_threaded_mainloop_in_thread)>(
        Real("pa_threaded_mainloop_in_thread"));
    // Read once, so that a stop on another thread cannot turn the pointer null between the test
    // and its use.
    pa_threaded_mainloop* const loop = running;
    // The null test must come first, as inThread needs a loop. Callbacks run on the loop's own
    // thread and pass by the last condition without counting a lock.
    if (!loop || locksHeld > 0 || inThread(loop))
        return;
    // Several threads may break the rule at once. After pa_stream_write and then pa_stream_cork
    // the text is "pa_stream_write pa_stream_cork".
    const std::lock_guard<std::mutex> lock(mutex);
    if (unlockedCalls.find(name) == std::string::npos)
        unlockedCalls += std::string(unlockedCalls.empty() ? "" : " ") + name;
}

} // namespace

// The real function of the same name and type.
#define REAL(name) reinterpret_cast<decltype(&::name)>(Real(#name))
// Defines a function with the library's own name, which gets its C linkage from the declaration in
// the header. The real one is looked up on the first call and kept. Returning the call's result
// works for void functions too, so one macro serves both.
#define PASS(type, name, params, args)                                                             \
    type name params {                                                                             \
        static const auto real = REAL(name);                                                       \
        return real args;                                                                          \
    }
// Check comes before the real call, so a breach is noted even if that call crashes or frees the
// object. A function without such a line is not checked.
#define CHECKED(type, name, params, args)                                                          \
    type name params {                                                                             \
        static const auto real = REAL(name);                                                       \
        Check(#name);                                                                              \
        return real args;                                                                          \
    }

// None of these takes a context or a stream, so they are passed on without a check.
PASS(pa_threaded_mainloop*, pa_threaded_mainloop_new, (void), ())
PASS(void, pa_threaded_mainloop_free, (pa_threaded_mainloop * m), (m))
PASS(pa_mainloop_api*, pa_threaded_mainloop_get_api, (pa_threaded_mainloop * m), (m))
PASS(int, pa_threaded_mainloop_in_thread, (pa_threaded_mainloop * m), (m))
PASS(const char*, pa_strerror, (int error), (error))
PASS(size_t, pa_usec_to_bytes, (pa_usec_t t, const pa_sample_spec* format), (t, format))
PASS(pa_proplist*, pa_proplist_new, (void), ())
PASS(void, pa_proplist_free, (pa_proplist * p), (p))
PASS(int, pa_proplist_sets, (pa_proplist * p, const char* key, const char* value), (p, key, value))

int pa_threaded_mainloop_start(pa_threaded_mainloop* m) {
    static const auto real = REAL(pa_threaded_mainloop_start);
    const int result = real(m);
    // Set only after a successful start: a context prepared before that needs no lock, as no other
    // thread runs the loop yet. A negative result leaves running as it was.
    if (result >= 0)
        running = m;
    return result;
}

void pa_threaded_mainloop_stop(pa_threaded_mainloop* m) {
    static const auto real = REAL(pa_threaded_mainloop_stop);
    // Cleared before the real stop, so that taking down streams and the context afterwards, when
    // the loop's thread is gone, is not noted for lacking the lock.
    running = nullptr;
    real(m);
}

void pa_threaded_mainloop_lock(pa_threaded_mainloop* m) {
    static const auto real = REAL(pa_threaded_mainloop_lock);
    real(m);
    // Counted once the real lock is held, not while waiting for it. pa_threaded_mainloop_wait
    // gives the lock up but takes it back before it returns, so the count still holds afterwards.
    ++locksHeld;
}

void pa_threaded_mainloop_unlock(pa_threaded_mainloop* m) {
    static const auto real = REAL(pa_threaded_mainloop_unlock);
    // Lowered before the lock is let go, the reverse of the order in which it was taken.
    --locksHeld;
    real(m);
}

// Functions that only read, such as pa_context_get_state, are checked too, because the loop's
// thread may be changing what they read. Calls made before the loop starts add to checkedCalls but
// are not noted.
CHECKED(pa_context*, pa_context_new, (pa_mainloop_api * api, const char* name), (api, name))
CHECKED(pa_context*, pa_context_new_with_proplist,
        (pa_mainloop_api * api, const char* name, const pa_proplist* p), (api, name, p))
CHECKED(int, pa_context_connect,
        (pa_context * c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api),
        (c, server, flags, api))
CHECKED(void, pa_context_disconnect, (pa_context * c), (c))
CHECKED(int, pa_context_errno, (const pa_context* c), (c))
CHECKED(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))
CHECKED(void, pa_context_set_state_callback,
        (pa_context * c, pa_context_notify_cb_t cb, void* userdata), (c, cb, userdata))
CHECKED(void, pa_context_unref, (pa_context * c), (c))
CHECKED(void, pa_operation_unref, (pa_operation * o), (o))
CHECKED(void, pa_operation_cancel, (pa_operation * o), (o))
CHECKED(pa_stream*, pa_stream_new,
        (pa_context * c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map),
        (c, name, ss, map))
CHECKED(pa_stream*, pa_stream_new_with_proplist,
        (pa_context * c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map,
         pa_proplist* p),
        (c, name, ss, map, p))
CHECKED(int, pa_stream_connect_playback,
        (pa_stream * s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags,
         const pa_cvolume* volume, pa_stream* sync),
        (s, dev, attr, flags, volume, sync))
CHECKED(pa_operation*, pa_stream_cork,
        (pa_stream * s, int b, pa_stream_success_cb_t cb, void* userdata), (s, b, cb, userdata))
CHECKED(int, pa_stream_disconnect, (pa_stream * s), (s))
CHECKED(pa_operation*, pa_stream_drain, (pa_stream * s, pa_stream_success_cb_t cb, void* userdata),
        (s, cb, userdata))
CHECKED(pa_stream_state_t, pa_stream_get_state, (const pa_stream* s), (s))
CHECKED(void, pa_stream_set_state_callback,
        (pa_stream * s, pa_stream_notify_cb_t cb, void* userdata), (s, cb, userdata))
CHECKED(void, pa_stream_set_write_callback,
        (pa_stream * s, pa_stream_request_cb_t cb, void* userdata), (s, cb, userdata))
CHECKED(pa_operation*, pa_stream_trigger,
        (pa_stream * s, pa_stream_success_cb_t cb, void* userdata), (s, cb, userdata))
CHECKED(void, pa_stream_unref, (pa_stream * s), (s))
CHECKED(int, pa_stream_write,
        (pa_stream * s, const void* data, size_t bytes, pa_free_cb_t free, int64_t offset,
         pa_seek_mode_t seek),
        (s, data, bytes, free, offset, seek))

// For the test, which finds them through its own handle on this library.
extern "C" int papyrell_pulse_checked_calls() { return checkedCalls; }

// Copies the names under the mutex, as another thread may be adding one. A text too long for out
// is cut and still terminated: with size 8, "pa_stream_write" becomes "pa_stre". The C linkage
// lets the test look the function up by its plain name.
extern "C" void papyrell_pulse_unlocked_calls(char* out, size_t size) {
    const std::lock_guard<std::mutex> lock(mutex);
    std::snprintf(out, size, "%s", unlockedCalls.c_str());
}
