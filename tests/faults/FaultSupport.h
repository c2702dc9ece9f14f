// Faults from outside the program: other processes, devices, users and kills.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

namespace faults {

// What a folder holds, entry by entry, without following links: enough to tell that
// nothing on disk changed.
struct Entry {
    mode_t mode;      // type and permission bits
    dev_t device;     // for device nodes
    std::string data; // file content, or a link's target
    bool operator==(const Entry&) const = default;
};
using FolderState = std::map<std::string, Entry>;
FolderState Snapshot(const std::string& folder);
std::string Describe(const FolderState& state);

// Another process that holds an exclusive flock on the file until this object ends.
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path);
    ~LockingProcess();
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

private:
    void Stop();
    pid_t pid_ = -1;
    int release_ = -1; // closing it lets the child end
};

bool IsCharDevice(const std::string& path);
// A device whose every write fails with ENOSPC. Root makes its own node in folder, so
// that nothing a test does can ever replace the system's /dev/full; others get /dev/full.
// Empty when there is none.
std::string FullDevice(const std::string& folder);

// For tests that need permission bits to stop a write. As root, runs the current test
// again in a child process as nobody (65534) and gives true: the caller returns and the
// child's result is this test's result. Otherwise (or when the child cannot be made)
// gives false, with skipReason set when the test cannot run at all.
bool RanAsNobody(std::string& skipReason);

} // namespace faults
