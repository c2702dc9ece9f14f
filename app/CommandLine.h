// The command line: --help (-h) and --version, answered without a display, a sound server
// or the running instance; one list file to open; an unknown option ends the start.
// And the one line a start without any display gets instead of Qt's abort.
#pragma once

#include <optional>
#include <string>

namespace entry {

struct CommandLine {
    // Set when the start ends here: after the usage text or the version (0), after an
    // option or a file name that cannot be taken (2, told on standard error).
    std::optional<int> exitCode;
    // The list file to open, as an absolute path; empty for none.
    std::string file;
};

// Further file names are told on standard error and ignored.
CommandLine ReadCommandLine(int argc, char** argv);

// In Japanese where the locale's character set is UTF-8, in English elsewhere (LANG=C),
// where Japanese would show as garbage.
std::string UsageText();
std::string VersionText();
bool LocaleShowsJapanese();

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
