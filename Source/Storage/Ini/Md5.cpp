#include "Ini/Md5.h"

namespace {

constexpr unsigned kRounds = 4;
constexpr unsigned kStepsPerRound = 16;
constexpr uint8_t kFirstPaddingByte = 0x80;

// The integer part of 2^32 * |sin(step + 1)|.
constexpr uint32_t kSines[kRounds * kStepsPerRound] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Step n of a round takes the word firstWord + n * stride of the block, and rotates by shifts[n % 4].
struct Round {
    uint32_t (*mix)(uint32_t x, uint32_t y, uint32_t z);
    unsigned firstWord;
    unsigned stride;
    unsigned shifts[4];
};

constexpr Round kRoundTable[kRounds] = {
    {[](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }, 0, 1, {7, 12, 17, 22}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }, 1, 5, {5, 9, 14, 20}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }, 5, 3, {4, 11, 16, 23}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }, 0, 7, {6, 10, 15, 21}},
};

uint32_t RotateLeft(uint32_t word, unsigned bits) {
    return word << bits | word >> (32 - bits);
}

uint8_t ByteOf(uint64_t value, size_t index) {
    return static_cast<uint8_t>(value >> (8 * index));
}

}  // namespace

Md5Digest Cmd5hws::DigestOf(std::string_view bytes) {
    Cmd5hws context;
    context.Update(bytes.data(), bytes.size());
    Md5Digest digest;
    context.Final(digest);
    return digest;
}

void Cmd5hws::Update(const void* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const size_t position = m_BitCount / 8 % kBlockSize;
        m_Block[position] = static_cast<const uint8_t*>(bytes)[i];
        m_BitCount += 8;
        if (position == kBlockSize - 1) Transform();
    }
}

void Cmd5hws::Final(Md5Digest& digest) {
    uint8_t length[sizeof m_BitCount];
    for (size_t i = 0; i < sizeof length; ++i) length[i] = ByteOf(m_BitCount, i);

    const uint8_t zero = 0;
    Update(&kFirstPaddingByte, 1);
    while (m_BitCount / 8 % kBlockSize != kBlockSize - sizeof length) Update(&zero, 1);
    Update(length, sizeof length);

    for (size_t i = 0; i < digest.size(); ++i) digest[i] = ByteOf(m_State[i / 4], i % 4);
    m_State = {};
    m_BitCount = 0;
    m_Block = {};
}

void Cmd5hws::Transform() {
    uint32_t words[kStepsPerRound] = {};
    for (size_t i = 0; i < kBlockSize; ++i) words[i / 4] |= uint32_t{m_Block[i]} << (8 * (i % 4));

    std::array<uint32_t, 4> state = m_State;
    const uint32_t* sine = kSines;
    for (const Round& round : kRoundTable) {
        for (unsigned step = 0; step < kStepsPerRound; ++step) {
            const auto [a, b, c, d] = state;
            const uint32_t word = words[(round.firstWord + step * round.stride) % kStepsPerRound];
            state = {d, b + RotateLeft(a + round.mix(b, c, d) + word + *sine++, round.shifts[step % 4]), b, c};
        }
    }
    for (size_t i = 0; i < state.size(); ++i) m_State[i] += state[i];
}
