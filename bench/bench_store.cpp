// The store's readers: a list, Config.pwk and the search of a folder of many lists.
#include "store/Config.h"
#include "store/DocList.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A scratch folder that lasts for one call of a benchmark function. The library may call a
// function several times to settle its iteration count, and each call starts with an empty folder.
class Folder {
public:
    Folder() {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/papyrell-bench-store-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(dir); }
    std::string dir;
};

void BM_LoadAndCount(benchmark::State& state) {
    Folder folder;
    store::TDocList list{};
    for (int i = 0; i < store::MaxDocs; ++i)
        store::FillDocSlot(list, i, i + 1, "report" + std::to_string(i) + ".doc", "/home/user/docs",
                           "report", "quarterly figures");
    // The list file is the plain memory image of TDocList. The temporary stream closes at the end
    // of this statement, so the bytes are in the file before the first load.
    std::ofstream(folder.dir + "/bench.pwl", std::ios::binary)
        .write(reinterpret_cast<const char*>(&list), sizeof list);
    store::TDocList loaded{};
    for (auto _ : state) {
        store::LoadDocList(loaded, folder.dir, "bench.pwl", store::Access::ReadOnly);
        benchmark::DoNotOptimize(store::CountDocs(loaded));
    }
}
BENCHMARK(BM_LoadAndCount)->Unit(benchmark::kMicrosecond);

// What every add, revise and delete waits for before it can show anything: the list
// written to a new file, that file and its folder flushed to the disk, then renamed.
void BM_SaveDocList(benchmark::State& state) {
    Folder folder;
    store::TDocList list{};
    for (int i = 0; i < store::MaxDocs; ++i)
        store::FillDocSlot(list, i, i + 1, "report" + std::to_string(i) + ".doc", "/home/user/docs",
                           "report", "quarterly figures");
    // The list exists before the timing starts, so even the first timed save replaces a file.
    store::CreateDocListFile(list, folder.dir, "bench.pwl");
    for (auto _ : state)
        store::SaveDocList(list, folder.dir, "bench.pwl");
}
BENCHMARK(BM_SaveDocList)->Unit(benchmark::kMicrosecond);

void BM_ReadConfig(benchmark::State& state) {
    Folder folder;
    const std::string path = folder.dir + "/Config.pwk";
    store::CreateDefaultConfig(path);
    const std::vector<std::string> names{"a.pwl", "b.pwl", "c.pwl", "d.pwl",
                                         "e.pwl", "f.pwl", "g.pwl"};
    store::WriteConfig(path, names, "c.pwl", names);
    // The three callbacks share one counter, which gives each delivery an effect that has to be
    // carried out.
    int delivered = 0;
    store::ConfigReceiver receiver{[&](const std::string&) { ++delivered; },
                                   [&](const std::string&) { ++delivered; },
                                   [&](const std::string&) { ++delivered; }};
    for (auto _ : state)
        store::ReadConfig(path, receiver);
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_ReadConfig)->Unit(benchmark::kMicrosecond);

void BM_FindListFiles(benchmark::State& state) {
    Folder folder;
    // The count comes from Arg below. For 1000 the folder gets 1000 empty .pwl files and 100 .txt
    // files, so the search also meets names with another ending.
    const int lists = static_cast<int>(state.range(0));
    for (int i = 0; i < lists; ++i)
        std::ofstream(folder.dir + "/list" + std::to_string(i) + ".pwl");
    for (int i = 0; i < lists / 10; ++i)
        std::ofstream(folder.dir + "/other" + std::to_string(i) + ".txt");
    for (auto _ : state)
        benchmark::DoNotOptimize(store::FindListFiles(folder.dir));
}
BENCHMARK(BM_FindListFiles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

// The BENCHMARK lines register their functions during static initialisation, so main finds them
// although they are in an unnamed namespace.
BENCHMARK_MAIN();
