/*
 * Writes one of two fixed contents, A or B, to a list file or a settings file through the store's
 * own writers, and tells which bytes that content has on disk. Save and SavedContent draw on the
 * same two builders, ListImage and ConfigValues, so a change to either content reaches both sides
 * of a comparison. The bytes of a list come straight from the image in memory, those of the
 * settings from a real Save into a throwaway folder.
 */
#include "tests/faults/SaveLoop.h"

#include "store/Config.h"
#include "store/DocList.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace faults {
namespace {

const std::string ListName = "a.pwl";

// Content A fills 3 slots with capital tags and 127-character memos, content B 20 slots with small
// letters and 60-character memos; i = 2 gives number 3 and tag C or c. The rest stays zeroed, so
// equal calls give equal bytes.
store::TDocList ListImage(int which) {
    store::TDocList list{};
    const int count = which == 0 ? 3 : 20;
    for (int i = 0; i < count; ++i) {
        const std::string tag(1, static_cast<char>((which == 0 ? 'A' : 'a') + i));
        store::FillDocSlot(list, i, i + 1, tag + std::string(30, 'f'), "/" + std::string(120, 'd'),
                           tag + "-type", std::string(which == 0 ? 127 : 60, 'm'));
    }
    return list;
}

struct Settings {
    std::vector<std::string> names;
    std::string defaultName;
    std::vector<std::string> types;
};

Settings ConfigValues(int which) {
    if (which == 0)
        return {{"a.pwl"}, "a.pwl", {"A-type"}};
    return {{"a.pwl", "b.pwl", "c.pwl", "d.pwl", "e.pwl", "f.pwl", "g.pwl"},
            "",
            {"type-1", "type-2", "type-3", "type-4", "type-5"}};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::string SavedFile(Saved kind, const std::string& folder) {
    return folder + "/" + (kind == Saved::List ? ListName : "Config.pwk");
}

void Save(Saved kind, const std::string& folder, int which) {
    if (kind == Saved::List) {
        if (std::filesystem::exists(SavedFile(kind, folder)))
            store::SaveDocList(ListImage(which), folder, ListName);
        else
            store::CreateDocListFile(ListImage(which), folder, ListName);
        return;
    }
    const std::string path = SavedFile(kind, folder);
    if (!std::filesystem::exists(path))
        store::CreateDefaultConfig(path);
    const Settings values = ConfigValues(which);
    store::WriteConfig(path, values.names, values.defaultName, values.types);
}

std::string SavedContent(Saved kind, int which) {
    if (kind == Saved::List) {
        const store::TDocList list = ListImage(which);
        return {reinterpret_cast<const char*>(list.data()), store::ListFileSize};
    }
    // What WriteConfig makes of these values, made by WriteConfig itself.
    char pattern[] = "/tmp/papyrell-content-XXXXXX";
    // mkdtemp replaces the X's in pattern itself, so folder may be copied from it only after this
    // call.
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp");
    const std::string folder = pattern;
    Save(kind, folder, which);
    std::string bytes = ReadAll(SavedFile(kind, folder));
    std::filesystem::remove_all(folder);
    return bytes;
}

} // namespace faults
