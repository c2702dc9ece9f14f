// The program killed while it rewrites a file: a saver process rewrites the file
// with content A and B by turns and is killed with SIGKILL at a random moment, many
// times over. The file is then always exactly A or exactly B.
#include "store/DocList.h"
#include "store/FileIo.h"
#include "tests/faults/SaveLoop.h"
#include "tests/support/TestFiles.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr int Runs = 400;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The hidden temporary file of a write that was cut off: ".papyrell-XXXXXX.pwtmp".
bool IsHiddenTemp(const std::string& entry) {
    return ::fnmatch(".papyrell-??????.pwtmp", entry.c_str(), FNM_PERIOD) == 0 &&
           entry.find('/') == std::string::npos;
}

// Starts the saver and returns once its first save is done.
pid_t StartSaver(const char* kind, const std::string& folder) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return -1;
    const char* saver = PAPYRELL_SAVE_LOOP;
    char* const args[] = {const_cast<char*>(saver), const_cast<char*>(kind),
                          const_cast<char*>(folder.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(saver, args);
        ::_exit(127);
    }
    ::close(out[1]);
    char started;
    const bool ok = pid > 0 && ::read(out[0], &started, 1) == 1;
    ::close(out[0]);
    if (!ok && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

struct KillCase {
    const char* title;
    Saved kind;
    const char* arg;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.title; }

class KilledWhileSaving : public storetest::TempDirTest,
                          public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledWhileSaving, LeavesExactlyTheOldOrTheNewContent) {
    const Saved kind = GetParam().kind;
    const std::string file = SavedFile(kind, dir);
    const std::string name = fs::path(file).filename().string();
    const std::string a = SavedContent(kind, 0), b = SavedContent(kind, 1);
    ASSERT_NE(a, b);
    Save(kind, dir, 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const unsigned mode = Mode(file);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, 3000); // microseconds after the first save
    int endedAsA = 0, endedAsB = 0;
    for (int run = 0; run < Runs; ++run) {
        const pid_t saver = StartSaver(GetParam().arg, dir);
        ASSERT_GT(saver, 0) << "the saver did not start";
        ::usleep(static_cast<useconds_t>(delay(random)));
        ASSERT_EQ(::kill(saver, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "run " << run << ": the saver ended by itself, status " << status;

        const std::string content = ReadAll(file);
        ASSERT_TRUE(content == a || content == b)
            << "run " << run << ": " << content.size() << " bytes, neither A nor B";
        ++(content == a ? endedAsA : endedAsB);
        ASSERT_EQ(Mode(file), mode) << "run " << run;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string found = entry.path().filename().string();
            // A lock that a kill left is taken over by the next save.
            ASSERT_TRUE(found == name || IsHiddenTemp(found) || store::io::IsLockName(found))
                << "run " << run << ": " << found << " left behind";
        }
    }
    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        leftovers += entry.path().filename() != name;
    std::cout << Runs << " kills: " << endedAsA << " left A, " << endedAsB << " left B, "
              << leftovers << " hidden temporary files left behind\n";
    RecordProperty("leftover_hidden_temp_files", leftovers);

    // What the kills left is what the next start removes, and only that, once the
    // leftovers are old enough that no saver can still be at work on them.
    const timespec old[2] = {{std::time(nullptr) - store::LeftoverTempAge - 60, 0},
                             {std::time(nullptr) - store::LeftoverTempAge - 60, 0}};
    for (const auto& entry : fs::directory_iterator(dir))
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), old, 0), 0);
    store::RemoveLeftoverTempFiles(dir);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(dir))
        after.push_back(entry.path().filename().string());
    EXPECT_EQ(after, std::vector<std::string>{name});
    const std::string content = ReadAll(file);
    EXPECT_TRUE(content == a || content == b);
}

const KillCase KillCases[] = {
    {"ListFile", Saved::List, "list"},
    {"ConfigFile", Saved::Config, "config"},
};

INSTANTIATE_TEST_SUITE_P(, KilledWhileSaving, ::testing::ValuesIn(KillCases),
                         [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace faults
