/*
 * One shared callback, installed by an AtStep and cleared by its destructor, lets a test act
 * between the steps of a write.
 */
#include "tests/support/WriteSteps.h"

namespace {

std::function<void(store::io::Step, const std::string&)> atStep;

} // namespace

namespace store::io {

void TestStep(Step step, const std::string& path) {
    if (atStep)
        atStep(step, path);
}

} // namespace store::io

namespace storetest {

AtStep::AtStep(store::io::Step step, std::function<void(const std::string& path)> act) {
    atStep = [step, act, done = false](store::io::Step now, const std::string& path) mutable {
        if (now == step && !done) {
            // Set before act runs, so that a write made by act itself does not call it again.
            done = true;
            act(path);
        }
    };
}

AtStep::~AtStep() { atStep = nullptr; }

} // namespace storetest
