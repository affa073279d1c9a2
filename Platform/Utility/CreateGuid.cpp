#include <sys/random.h>

#include <cerrno>
#include <mutex>

#include "Utility/Text.h"
#include "zo/bsl/osdep/MakeGUID.h"

namespace {

constexpr uint16_t kVersionMask = 0xF000;
constexpr uint16_t kRandomVersion = 0x4000;
constexpr uint8_t kVariantMask = 0xC0;
constexpr uint8_t kStandardVariant = 0x80;

// Version 4 of RFC 4122. It keeps no state that a fork could share, and needs no clock that a restart could set back.
bool MakeRandomGuid(_GUID& id) {
    ssize_t count = 0;
    do {
        count = getrandom(&id, sizeof id, 0);
    } while (count < 0 && errno == EINTR);

    id.Data3 = (id.Data3 & ~kVersionMask) | kRandomVersion;
    id.Data4[0] = (id.Data4[0] & ~kVariantMask) | kStandardVariant;
    return count == sizeof id;
}

}  // namespace

HRESULT hwsCreateGuid(_GUID* id) {
    if (!id) return E_POINTER;
    if (MakeRandomGuid(*id)) return S_OK;

    // Callers use the id whatever the answer, so a host without a source of randomness gets a time-based one.
    return Guarded([&] {
        static std::mutex s_Mutex;
        const std::lock_guard lock(s_Mutex);
        zo::bsl::osdep::MakeGUID(*id);
        return S_OK;
    });
}
