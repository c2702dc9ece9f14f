/*
 * Saves content B before it writes the byte, so whoever reads that byte knows a complete save is
 * done. Wrong arguments end it with 2, a failed save or write with 1.
 */
#include "tests/faults/SaveLoop.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::string_view(argv[1]) != "list" && std::string_view(argv[1]) != "config")) {
        std::fprintf(stderr, "usage: %s list|config FOLDER\n", argv[0]);
        return 2;
    }
    const auto kind =
        std::string_view(argv[1]) == "list" ? faults::Saved::List : faults::Saved::Config;
    try {
        faults::Save(kind, argv[2], 1);
        if (::write(STDOUT_FILENO, "s", 1) != 1)
            return 1;
        // Starts at 0 because the file holds B by now, so already the first pass changes it.
        for (int which = 0;; which ^= 1)
            faults::Save(kind, argv[2], which);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
