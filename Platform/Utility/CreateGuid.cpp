#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "Kernel/Immortal.h"
#include "Utility/Text.h"
#include "zo/bsl/osdep/MakeGUID.h"

namespace {

constexpr uint16_t kVersionMask = 0xF000;
constexpr uint16_t kRandomVersion = 0x4000;
constexpr uint8_t kVariantMask = 0xC0;
constexpr uint8_t kStandardVariant = 0x80;

// Random bytes for ids, fetched from the kernel a few hundred ids at a time: one call costs as much as the bytes of
// many. Bytes are handed out once. A child process starts with none, so that it never repeats its parent's ids.
class RandomBytes {
public:
    // Without the handlers a child would hand out its parent's bytes again, so then nothing is kept.
    RandomBytes() : m_IsForkSafe(pthread_atfork(&Lock, &Unlock, &ForgetInChild) == 0) {}

    // False when the kernel has no randomness to give.
    bool Take(void* bytes, size_t count) {
        if (!m_IsForkSafe) return Fill(bytes, count);
        const std::lock_guard lock(m_Mutex);
        if (m_Used + count > sizeof m_Buffer && !Refill()) return false;
        std::memcpy(bytes, m_Buffer + m_Used, count);
        std::memset(m_Buffer + m_Used, 0, count);  // What was handed out lingers nowhere.
        m_Used += count;
        return true;
    }

    // Never destroyed: tasks may still make ids, and forks happen, while the process ends.
    static RandomBytes& Instance() {
        static RandomBytes& s_Instance = MakeImmortal<RandomBytes>();
        return s_Instance;
    }

private:
    bool Refill() {
        if (!Fill(m_Buffer, sizeof m_Buffer)) return false;
        m_Used = 0;
        return true;
    }

    // Beyond 256 bytes the kernel may give fewer than asked for when a signal comes.
    static bool Fill(void* bytes, size_t count) {
        auto* at = static_cast<uint8_t*>(bytes);
        while (count != 0) {
            const ssize_t got = getrandom(at, count, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            at += got;
            count -= static_cast<size_t>(got);
        }
        return true;
    }

    // No fork falls between a Take's test and its copy, and the child gets the lock free.
    static void Lock() { Instance().m_Mutex.lock(); }
    static void Unlock() { Instance().m_Mutex.unlock(); }
    static void ForgetInChild() {
        RandomBytes& pool = Instance();
        std::memset(pool.m_Buffer, 0, sizeof pool.m_Buffer);
        pool.m_Used = sizeof pool.m_Buffer;
        pool.m_Mutex.unlock();
    }

    const bool m_IsForkSafe;
    std::mutex m_Mutex;
    uint8_t m_Buffer[4096];
    size_t m_Used = sizeof m_Buffer;
};

// Version 4 of RFC 4122. It needs no clock that a restart could set back.
bool MakeRandomGuid(_GUID& id) {
    if (!RandomBytes::Instance().Take(&id, sizeof id)) return false;
    id.Data3 = (id.Data3 & ~kVersionMask) | kRandomVersion;
    id.Data4[0] = (id.Data4[0] & ~kVariantMask) | kStandardVariant;
    return true;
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
