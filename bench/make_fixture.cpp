// Lays out a portable folder for the benchmarks: a list of 25 registrations named as the
// default list. With --commands it holds 24, so that one can be added, and a second
// registered list to switch to.
#include "store/Config.h"
#include "store/DocList.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
void WriteList(const std::string& dir, const std::string& name, int count) {
    store::TDocList list{};
    for (int i = 0; i < count; ++i)
        store::FillDocSlot(list, i, i + 1, "report" + std::to_string(i + 1) + ".doc",
                           "/home/user/documents", "report", "quarterly figures and notes");
    store::CreateDocListFile(list, dir, name);
}
} // namespace

int main(int argc, char** argv) {
    const bool commands = argc == 3 && std::string(argv[2]) == "--commands";
    if (argc != 2 && !commands) {
        std::fprintf(stderr, "usage: %s FOLDER [--commands]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    WriteList(dir, "bench.pwl", commands ? store::MaxDocs - 1 : store::MaxDocs);
    std::vector<std::string> lists{"bench.pwl"};
    if (commands) {
        WriteList(dir, "other.pwl", 10);
        lists.push_back("other.pwl");
    }
    store::CreateDefaultConfig(dir + "/Config.pwk");
    store::WriteConfig(dir + "/Config.pwk", lists, "bench.pwl", {"report", "memo"});
    return 0;
}
