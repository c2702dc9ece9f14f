// The moments between the system calls of a store write, where a test acts as another
// program would (store::io::TestStep, defined here for every test binary).
#pragma once

#include "store/FileIo.h"

#include <functional>
#include <string>

namespace storetest {

// Runs act once, the first time a write reaches step, with the path written.
class AtStep {
public:
    AtStep(store::io::Step step, std::function<void(const std::string& path)> act);
    ~AtStep();
    AtStep(const AtStep&) = delete;
    AtStep& operator=(const AtStep&) = delete;
};

} // namespace storetest
