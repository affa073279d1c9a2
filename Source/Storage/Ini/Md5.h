#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using Md5Digest = std::array<uint8_t, 16>;

// The MD5 message digest of RFC 1321. It notices accidents, not attacks. One task at a time uses a context.
class Cmd5hws {
public:
    static Md5Digest DigestOf(std::string_view bytes);

    void Update(const void* bytes, size_t length);

    // Leaves the context all zero, and of no further use.
    void Final(Md5Digest& digest);

private:
    static constexpr size_t kBlockSize = 64;

    void Transform();

    std::array<uint32_t, 4> m_State{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    uint64_t m_BitCount = 0;
    std::array<uint8_t, kBlockSize> m_Block{};
};
