#include "Kit/Checksum.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "Kit/LittleEndian.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace {

constexpr uint32_t kReflectedPolynomial = 0x82F63B78;
constexpr size_t kSlices = 8;

// Table n tells what a byte contributes when n more bytes follow it, so that eight bytes are taken in one step.
constexpr auto kTables = [] {
    std::array<std::array<uint32_t, 256>, kSlices> tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (auto& table : tables) {
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kReflectedPolynomial : 0);
            table[byte] = crc;
        }
    }
    return tables;
}();

uint32_t Contribution(uint32_t word, size_t following) {
    return kTables[following + 3][word & 0xFF] ^ kTables[following + 2][(word >> 8) & 0xFF] ^
           kTables[following + 1][(word >> 16) & 0xFF] ^ kTables[following][word >> 24];
}

uint32_t ChecksumByTables(std::string_view bytes, uint32_t seed) {
    uint32_t crc = ~seed;
    for (; bytes.size() >= kSlices; bytes.remove_prefix(kSlices)) {
        const char* words = bytes.data();
        crc = Contribution(crc ^ LoadLittleEndian(words), 4) ^ Contribution(LoadLittleEndian(words + 4), 0);
    }
    for (const char byte : bytes) crc = (crc >> 8) ^ kTables[0][(crc ^ static_cast<uint8_t>(byte)) & 0xFF];
    return ~crc;
}

using ChecksumFunction = uint32_t (*)(std::string_view, uint32_t);

#if defined(__x86_64__)

// The processor's own instruction computes the same polynomial some five times as fast, which an open of a large
// store feels: it checks every byte of the file.
__attribute__((target("sse4.2"))) uint32_t ChecksumByInstruction(std::string_view bytes, uint32_t seed) {
    uint64_t crc = ~seed;
    for (; bytes.size() >= sizeof(uint64_t); bytes.remove_prefix(sizeof(uint64_t))) {
        uint64_t word;
        std::memcpy(&word, bytes.data(), sizeof word);
        crc = _mm_crc32_u64(crc, word);
    }
    auto narrow = static_cast<uint32_t>(crc);
    for (const char byte : bytes) narrow = _mm_crc32_u8(narrow, static_cast<uint8_t>(byte));
    return ~narrow;
}

// Chosen at the first call, which may come from another static constructor, before the processor's features are known
// unless asked for.
ChecksumFunction ChooseChecksum() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") ? ChecksumByInstruction : ChecksumByTables;
}

#else

ChecksumFunction ChooseChecksum() {
    return ChecksumByTables;
}

#endif

}  // namespace

uint32_t Checksum(std::string_view bytes, uint32_t seed) {
    static const ChecksumFunction s_Checksum = ChooseChecksum();
    return s_Checksum(bytes, seed);
}
