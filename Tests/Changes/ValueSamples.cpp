#include "Changes/ValueSamples.h"

#include <cstddef>

namespace {

constexpr int kUnlimited = -1;
int s_BlocksLeft = kUnlimited;

}  // namespace

ScarceMemory::ScarceMemory(int blocks) {
    s_BlocksLeft = blocks;
}

ScarceMemory::~ScarceMemory() {
    s_BlocksLeft = kUnlimited;
}

// The linker sends the program's own calls of malloc here.
extern "C" void* __real_malloc(size_t size);
HWS_EXPORT void* __wrap_malloc(size_t size) {
    if (s_BlocksLeft == 0) return nullptr;
    if (s_BlocksLeft != kUnlimited) --s_BlocksLeft;
    return __real_malloc(size);
}
