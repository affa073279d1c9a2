#include "System/Heap.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/auxv.h>

#include <cerrno>
#include <cstdint>

#include "hws/Export.h"

// This file is built without the sanitizers, since it runs before they are ready.
#ifdef HWS_SANITIZED
#define HWS_UNDERLYING(name) __interceptor_##name
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#define HWS_UNDERLYING(name) __libc_##name
#endif

extern "C" void* HWS_UNDERLYING(malloc)(size_t size);
extern "C" void* HWS_UNDERLYING(calloc)(size_t count, size_t size);
extern "C" void* HWS_UNDERLYING(realloc)(void* block, size_t size);

namespace {

// The host's dynamic loader ends the process when it is refused.
bool IsInDynamicLoader(const void* code) {
    Dl_info library;
    return dladdr(code, &library) != 0 && reinterpret_cast<uintptr_t>(library.dli_fbase) == getauxval(AT_BASE);
}

bool IsRefused(const void* caller) {
    if (++g_Mallocs.attempts != g_Mallocs.refused || IsInDynamicLoader(caller)) return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

HWS_EXPORT void* malloc(size_t size) noexcept {
    return IsRefused(__builtin_return_address(0)) ? nullptr : HWS_UNDERLYING(malloc)(size);
}

HWS_EXPORT void* calloc(size_t count, size_t size) noexcept {
    return IsRefused(__builtin_return_address(0)) ? nullptr : HWS_UNDERLYING(calloc)(count, size);
}

HWS_EXPORT void* realloc(void* block, size_t size) noexcept {
    return IsRefused(__builtin_return_address(0)) ? nullptr : HWS_UNDERLYING(realloc)(block, size);
}

size_t HeapBytesInUse() {
#ifdef HWS_SANITIZED
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}
