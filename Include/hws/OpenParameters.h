// The record that the entry points ending in 2 take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hws/Value.h"

// Bits of validMask: a field is read only when its bit is set.
inline constexpr uint32_t hwsValidURL = 0x1;
inline constexpr uint32_t hwsValidOptions = 0x2;
inline constexpr uint32_t hwsValidReservedString = 0x10;
inline constexpr uint32_t hwsValidClientName = 0x20;
inline constexpr uint32_t hwsTreatAsDefaultStorage = 0x80;  // keep schema versions for this store, whatever its path

// Bits of options. The first two count only in the call that opens the configuration.
inline constexpr uint32_t hwsOptionNoExpertDispatch = 0x20;    // call no object experts, and skip the first expert run
inline constexpr uint32_t hwsOptionNoInitialExpertRun = 0x40;  // only skip that run
inline constexpr uint32_t hwsOptionGroupCommits = 0x1000;      // number the client's commits within its group

// Hand out the shared configuration itself instead of a client; and, once per process, answer HWS_E_RETRY instead of
// starting an open that has to create or downgrade the default store.
inline constexpr uint32_t hwsOptionSharedConfiguration = 0x8000;

struct _hwsStorageOpenParameters {
    uint32_t size = sizeof(_hwsStorageOpenParameters);
    uint32_t validMask = 0;
    const char16_t* url = nullptr;  // a store's path or an offline URL; null is the default store
    uint32_t options = 0;
    uint32_t reserved1[2] = {};
    const char16_t* reservedString = nullptr;
    const char16_t* clientName = nullptr;  // names the client's group
    uint32_t reserved2[7] = {};

    // The fields as the valid mask has them read.
    const char16_t* URL() const { return validMask & hwsValidURL ? url : nullptr; }
    uint32_t Options() const { return validMask & hwsValidOptions ? options : 0; }
    const char16_t* ClientName() const { return validMask & hwsValidClientName ? clientName : nullptr; }
};
static_assert(!kTargetLayout ||
              (sizeof(_hwsStorageOpenParameters) == 60 && offsetof(_hwsStorageOpenParameters, url) == 8 &&
               offsetof(_hwsStorageOpenParameters, options) == 12 &&
               offsetof(_hwsStorageOpenParameters, reservedString) == 24 &&
               offsetof(_hwsStorageOpenParameters, clientName) == 28));
