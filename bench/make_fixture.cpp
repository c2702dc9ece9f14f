// Lays out a portable folder for the benchmarks: a list of 25 registrations named as the
// default list. With --commands it holds 24, so that one can be added, and a second
// registered list to switch to. With --lists N it holds N lists of 25 and no default
// list, so that the program looks for the first of them by name. With --find N it holds N
// lists of 25 registrations of varied Japanese texts, as a search over them meets.
#include "store/Config.h"
#include "store/Cp932.h"
#include "store/DocList.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Names in no order of their own, in both cases, so that sorting them has work to do.
std::string NthName(int i) {
    const unsigned scrambled = static_cast<unsigned>(i) * 7919u % 100000u;
    return std::string(i % 2 ? "List" : "list") + std::to_string(scrambled) + ".pwl";
}
std::string Sjis(const std::string& utf8) { return cp932::FromUtf8(utf8).value(); }

// Lists of every year and kind, so that a query finds some registrations and not others.
void WriteFindLists(const std::string& dir, int lists) {
    static const char* const kinds[] = {"契約", "見積", "請求", "報告", "議事録", "図面", "設計書"};
    static const char* const firms[] = {"株式会社山田商事", "ヤマダ電機", "佐藤工業",
                                        "ｽｽﾞｷ物流",         "田中建設",   "ＡＢＣ商会"};
    for (int i = 0; i < lists; ++i) {
        store::TDocList list{};
        for (int k = 0; k < store::MaxDocs; ++k) {
            const int n = i * store::MaxDocs + k;
            const std::string year = std::to_string(2000 + n % 25);
            const std::string kind = kinds[n % 7];
            store::FillDocSlot(list, k, k + 1,
                               Sjis(kind + year + "-" + std::to_string(n % 1000) + ".pdf"),
                               Sjis("/home/user/資料/" + year + "年/" + kind), Sjis(kind),
                               Sjis(std::string(firms[n % 6]) + "との" + kind + "について No." +
                                    std::to_string(n)));
        }
        const std::string path = dir + "/" + NthName(i);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(&list, sizeof list, 1, file) != 1 || std::fclose(file) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string option = argc == 3 || argc == 4 ? argv[2] : "";
    const bool commands = argc == 3 && option == "--commands";
    const int lists = argc == 4 && option == "--lists" ? std::atoi(argv[3]) : 0;
    const int findLists = argc == 4 && option == "--find" ? std::atoi(argv[3]) : 0;
    if (argc != 2 && !commands && lists < 1 && findLists < 1) {
        std::fprintf(stderr, "usage: %s FOLDER [--commands | --lists N | --find N]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    store::CreateDefaultConfig(dir + "/Config.pwk");
    if (findLists > 0) {
        WriteFindLists(dir, findLists);
        store::WriteConfig(dir + "/Config.pwk", {}, "", {"report", "memo"});
        return 0;
    }
    if (lists > 0) {
        // One written by the store, the others copied: thousands of flushes take minutes.
        const std::string first = NthName(0);
        WriteList(dir, first, store::MaxDocs);
        for (int i = 1; i < lists; ++i)
            std::filesystem::copy_file(dir + "/" + first, dir + "/" + NthName(i));
        store::WriteConfig(dir + "/Config.pwk", {}, "", {"report", "memo"});
        return 0;
    }
    WriteList(dir, "bench.pwl", commands ? store::MaxDocs - 1 : store::MaxDocs);
    std::vector<std::string> names{"bench.pwl"};
    if (commands) {
        WriteList(dir, "other.pwl", 10);
        names.push_back("other.pwl");
    }
    store::WriteConfig(dir + "/Config.pwk", names, "bench.pwl", {"report", "memo"});
    return 0;
}
