// Lays out a portable folder for the start-up benchmark: a list of 25
// registrations named as the default list.
#include "store/Config.h"
#include "store/DocList.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    store::TDocList list{};
    for (int i = 0; i < store::MaxDocs; ++i)
        store::FillDocSlot(list, i, i + 1, "report" + std::to_string(i + 1) + ".doc",
                           "/home/user/documents", "report", "quarterly figures and notes");
    store::CreateDocListFile(list, dir, "bench.pwl");
    store::CreateDefaultConfig(dir + "/Config.pwk");
    store::WriteConfig(dir + "/Config.pwk", {"bench.pwl"}, "bench.pwl", {"report", "memo"});
    return 0;
}
