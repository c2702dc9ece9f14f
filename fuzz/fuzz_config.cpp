// Arbitrary bytes as Config.pwk: read, written back from what was read, read again.
#include "FuzzSupport.h"
#include "store/Config.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace store;
using fuzz::Check;

struct Settings {
    std::vector<std::string> names, types, defaults; // defaults: one per block
};

Settings Read(const std::string& path) {
    Settings read;
    ReadConfig(path, {[&](const std::string& v) { read.names.push_back(v); },
                      [&](const std::string& v) { read.types.push_back(v); },
                      [&](const std::string& v) { read.defaults.push_back(v); }});
    return read;
}

// The blocks a reader must find: 30 lines each, the last one possibly cut short.
std::size_t Blocks(std::string text) {
    // Text ends at the first Ctrl+Z; without one, find gives npos and min keeps the whole size.
    text.resize(std::min(text.find('\x1A'), text.size()));
    if (text.empty())
        return 0;
    // An unterminated last line counts too: "a\nb" has one LF but two lines.
    const std::size_t lines =
        std::count(text.begin(), text.end(), '\n') + (text.back() == '\n' ? 0 : 1);
    // Rounds up, so 31 lines make (31 + 29) / 30 = 2 blocks.
    return (lines + ConfigBlockLines - 1) / ConfigBlockLines;
}

void CheckValues(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        Check(value.find_first_of(std::string("\r\n\x1A", 3)) == std::string::npos,
              "a value holds CR, LF or Ctrl+Z");
        Check(value != NotSetMark, "the mark delivered as a value");
    }
}

// What writing keeps: the first seven, the empty ones left out.
std::vector<std::string> Kept(const std::vector<std::string>& values) {
    std::vector<std::string> kept;
    // The limit is on positions, not on values kept: of eight values with the second empty, six
    // remain, and the eighth does not move up.
    for (std::size_t i = 0; i < values.size() && i < 7; ++i)
        if (!values[i].empty())
            kept.push_back(values[i]);
    return kept;
}

void CheckLayout(const std::string& file) {
    std::size_t at = 0;
    for (int line = 1; line <= ConfigBlockLines; ++line) {
        // Searching for the CR LF pair leaves a lone LF inside text, where the check below finds
        // it.
        const std::size_t end = file.find("\r\n", at);
        Check(end != std::string::npos, "written file has fewer than 30 lines");
        const std::string text = file.substr(at, end - at);
        Check(text.find('\n') == std::string::npos, "a written line holds LF");
        if (line == 8 || line == 9 || line >= 18)
            Check(text == FreeMark, "spare line is not the free mark");
        at = end + 2;
    }
    // After the last pass, at is just past the thirtieth CR LF, so even one further byte fails.
    Check(at == file.size(), "written file is longer than 30 lines");
}

} // namespace

// Each run overwrites the same file twice, first with the raw input and then with what WriteConfig
// makes of it. The first read may find several blocks; the second must find exactly one, holding
// the kept values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::ScratchFolder() + "/Config.pwk";
    fuzz::WriteFile(path, input);

    const Settings first = Read(path);
    CheckValues(first.names);
    CheckValues(first.types);
    CheckValues(first.defaults);
    const std::size_t blocks = Blocks(input);
    // A block cut short must still deliver its default, or the counts differ.
    Check(first.defaults.size() == blocks, "one default per block");
    Check(first.names.size() <= MaxRegLists * blocks, "more names than the blocks hold");
    Check(first.types.size() <= MaxDocTypes * blocks, "more types than the blocks hold");

    // Of several blocks, the last one's default is written back. The test for empty is needed
    // because back() on an empty vector is undefined.
    const std::string defaultName = first.defaults.empty() ? "" : first.defaults.back();
    WriteConfig(path, first.names, defaultName, first.types);
    CheckLayout(fuzz::ReadFile(path));

    const Settings second = Read(path);
    // Compared with the kept values, not with all that was read, since several blocks can deliver
    // more than one block stores.
    Check(second.names == Kept(first.names), "names after writing back");
    Check(second.types == Kept(first.types), "types after writing back");
    Check(second.defaults == std::vector<std::string>{defaultName}, "default after writing back");
    return 0;
}
