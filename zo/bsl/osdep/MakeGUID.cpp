#include "zo/bsl/osdep/MakeGUID.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>

#include "Kernel/Network.h"
#include "zo/bsl/AbsTime.h"
#include "zo/bsl/osdep/CallQPC.h"
#include "zo/bsl/osdep/Thread.h"

namespace zo::bsl::osdep {
namespace {

constexpr uint64_t kTicksFrom1582To1601 = 5'748'192'000'000'000;
constexpr uint16_t kTimeBasedVersion = 0x1000;
constexpr uint8_t kStandardVariant = 0x80;
constexpr uint16_t kSequenceMask = 0x3FFF;
constexpr uint8_t kMulticastBit = 0x01;

using Node = std::array<uint8_t, 6>;

// The multicast bit keeps a random node apart from the address of any real interface.
Node findNode() {
    Node node{};
    if (sysEnetAddrGet(0, node.data()) == OK) return node;

    std::random_device random;
    for (uint8_t& byte : node) byte = static_cast<uint8_t>(random());
    node[0] |= kMulticastBit;
    return node;
}

uint16_t randomSequence() {
    const auto high = static_cast<uint8_t>(std::rand());
    const auto low = static_cast<uint8_t>(std::rand());
    return (high << 8 | low) & kSequenceMask;
}

// The wall clock is read only once, so that setting it later cannot repeat a timestamp.
class Generator {
public:
    void make(_GUID& guid) {
        const uint64_t timestamp = nextTick() + kTicksFrom1582To1601;
        guid.Data1 = static_cast<uint32_t>(timestamp);
        guid.Data2 = static_cast<uint16_t>(timestamp >> 32);
        guid.Data3 = static_cast<uint16_t>(timestamp >> 48 | kTimeBasedVersion);
        guid.Data4[0] = static_cast<uint8_t>(m_clockSeq >> 8 | kStandardVariant);
        guid.Data4[1] = static_cast<uint8_t>(m_clockSeq);
        std::copy(m_node.begin(), m_node.end(), guid.Data4 + 2);
    }

private:
    // In 100-ns ticks since 1601.
    uint64_t now() const { return m_qpc.now(CallQPC::k_FILETIME) + m_offsetQPC; }

    uint64_t nextTick() {
        uint64_t tick = now();
        for (; tick == m_last; tick = now()) Thread::yield();
        if (tick < m_last) m_clockSeq = (m_clockSeq + 1) & kSequenceMask;
        return m_last = tick;
    }

    const Node m_node = findNode();
    const CallQPC m_qpc;
    const uint64_t m_baseFT = AbsTime::now().toFileTime();
    const uint64_t m_offsetQPC = m_baseFT - m_qpc.now(CallQPC::k_FILETIME);
    uint64_t m_last = now() - 1;
    uint16_t m_clockSeq = randomSequence();
};

}  // namespace

_GUID& MakeGUID(_GUID& guid) {
    static Generator generator;
    generator.make(guid);
    return guid;
}

}  // namespace zo::bsl::osdep
