// The little the command line offers: --help and --version, answered without a
// display, a sound server or the running instance; every other argument is ignored.
// And the one line a start without any display gets instead of Qt's abort.
#pragma once

#include <optional>
#include <string>

namespace entry {

// The exit code when the arguments asked for the usage text or the version (printed
// on standard output), or nothing when the program is to start as usual.
std::optional<int> AnswerCommandLine(int argc, char** argv);

std::string UsageText();
std::string VersionText();

// From construction to destruction (around the QApplication's construction): a display
// that cannot be had ends the process with exit code 1 and one line on standard error,
// and removes the socket this start listens on (empty: none), which nobody would answer.
// Qt's messages of that time are passed on once it is clear that the display is there.
class DisplayGuard {
public:
    explicit DisplayGuard(std::string listeningSocket);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// The line said when no display can be had, from the environment that chose one.
std::string NoDisplayLine(const char* platform, const char* display, const char* wayland);

// True unless the environment names no display and no Qt platform: then no window can be
// had, which is known before anything is touched.
bool NamesADisplay(const char* platform, const char* display, const char* wayland);

} // namespace entry
