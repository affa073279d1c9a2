#pragma once

#include <cstdint>
#include <string_view>

// CRC-32C. With the checksum of other bytes as `seed`, it continues from there.
uint32_t Checksum(std::string_view bytes, uint32_t seed = 0);
