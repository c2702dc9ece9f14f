// A call that hangs ends the whole test run instead of freezing it.
#pragma once

#include <unistd.h>

namespace testsupport {

class HangGuard {
public:
    HangGuard() { ::alarm(20); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

} // namespace testsupport
