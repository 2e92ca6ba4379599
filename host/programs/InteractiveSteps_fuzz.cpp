// libFuzzer target of fakehost's --interactive steps (built with VELMIX_FUZZ; see scripts/fuzz.sh):
// the input, up to its first NUL as a command-line value ends, either parses into steps that hold
// what their kind needs (a name where the step names something, finite numbers), or is refused
// with the step named.

#include "host/programs/FakeHostPrograms.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "InteractiveSteps_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Velmix::Host::InteractiveStep;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, 0, size);
    const std::string value(text, nul ? static_cast<const char*>(nul) : text + size);
    std::vector<InteractiveStep> steps;
    std::string error;
    if (!Velmix::Host::parseInteractiveSteps(value, steps, error)) {
        check(!error.empty() && value.find(error.substr(0, error.find(": "))) != std::string::npos,
              "a refusal names the step");
        return 0;
    }
    for (const InteractiveStep& step : steps) {
        check(!step.text.empty() && step.text.find(';') == std::string::npos &&
                  value.find(step.text) != std::string::npos,
              "a step is a trimmed piece of the value");
        const bool named = step.kind != InteractiveStep::WAIT && step.kind != InteractiveStep::COUNTS &&
                           step.kind != InteractiveStep::STOP;
        check(named == !step.name.empty(), "a step that names something has the name, the others none");
        for (float v : step.values) {
            check(std::isfinite(v), "the numbers are finite");
        }
    }
    return 0;
}
