/*
 * Lets tests compare a folder before and after a fault, and makes the faults: a lock held
 * elsewhere, a device that is full, a user whom permission bits can stop. LockingProcess and
 * RanAsNobody both fork; the first keeps its child waiting on a pipe, the second turns its child
 * into a new run of the same test executable. Trouble is reported in different ways: Snapshot and
 * LockingProcess throw, FullDevice gives an empty path, and RanAsNobody gives a reason to skip.
 */
#include "tests/faults/FaultSupport.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace faults {

namespace fs = std::filesystem;

FolderState Snapshot(const std::string& folder) {
    FolderState state;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string path = item.path().string();
        struct stat st {};
        // lstat records a link as a link; with stat, a dangling one would throw here.
        if (::lstat(path.c_str(), &st) != 0)
            throw std::runtime_error("cannot lstat " + path);
        Entry entry{st.st_mode, S_ISCHR(st.st_mode) ? st.st_rdev : 0, {}};
        if (S_ISLNK(st.st_mode)) {
            entry.data = fs::read_symlink(item.path()).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (S_ISDIR(st.st_mode)) {
            // Only the names one level down are kept, so a change inside one of those files does
            // not show.
            for (const auto& inner : fs::directory_iterator(path))
                entry.data += inner.path().filename().string() + "\n";
        }
        state.emplace(item.path().filename().string(), std::move(entry));
    }
    return state;
}

std::string Describe(const FolderState& state) {
    std::ostringstream out;
    // The mode includes the type bits: a plain file with permissions 0644 prints as 100644. Files
    // of equal size and mode print alike whatever their bytes, so compare the states, not these
    // texts.
    for (const auto& [name, entry] : state)
        out << name << " mode " << std::oct << entry.mode << std::dec << ", " << entry.data.size()
            << " bytes\n";
    return out.str();
}

LockingProcess::LockingProcess(const std::string& path) {
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const std::string target = path;
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork");
    if (pid_ == 0) {
        // Only system calls until _exit: the parent may have had other threads.
        ::close(ready[0]);
        ::close(release[1]);
        // An flock belongs to the open file description, so the child opens the file itself; its
        // lock then conflicts with any the test's own process tries to take.
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        char ignored;
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    const bool answered = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    // Both an 'n' and the end of file left by a child that died early land here. The destructor
    // does not run when a constructor throws, so Stop must end the child first.
    if (!answered || ok != 'y') {
        Stop();
        throw std::runtime_error("the other process could not lock " + path);
    }
}

LockingProcess::~LockingProcess() { Stop(); }

// The pipe is closed before the wait because the child leaves its read loop on end of file;
// waiting first would hang. The -1 values make a second call do nothing.
void LockingProcess::Stop() {
    if (release_ >= 0)
        ::close(release_);
    release_ = -1;
    if (pid_ > 0)
        ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool IsCharDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string FullDevice(const std::string& folder) {
    if (::geteuid() != 0)
        return IsCharDevice("/dev/full") ? "/dev/full" : "";
    const std::string node = folder + "/full";
    // Character device 1, 7 is Linux's full device. A second call for the same folder fails here,
    // as the node already exists, and gives an empty path.
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
        return "";
    return node;
}

bool RanAsNobody(std::string& skipReason) {
    skipReason.clear();
    // False without a reason tells the caller to run the test body itself. The child started below
    // also leaves here, being no longer root, so the runs do not nest.
    if (::geteuid() != 0)
        return false;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is kept back for it.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        skipReason = "root cannot find its own executable to run it again as nobody";
        return false;
    }
    exe[n] = '\0';
    char* const args[] = {exe, const_cast<char*>(filter.c_str()), nullptr};

    constexpr int NoPrivilegeDrop = 126;
    constexpr int NoExec = 127;
    const pid_t pid = ::fork();
    if (pid < 0) {
        skipReason = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        const uid_t nobody = 65534;
        // The user changes last: without root the process could no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(NoPrivilegeDrop);
        ::execv(exe, args);
        ::_exit(NoExec);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoPrivilegeDrop) {
        skipReason = "root runs this as nobody (65534), and this system refuses the change";
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoExec) {
        skipReason = std::string("nobody (65534) cannot run ") + exe;
        return false;
    }
    // A child killed by a signal has no exit code and fails here too. EXPECT_TRUE does not leave
    // the function, so the caller still gets true and does not run the body as root.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run as nobody failed (status " << status << "); its output is above";
    return true;
}

} // namespace faults
