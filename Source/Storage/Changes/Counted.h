// Sequences as the interfaces and the streams have them: a 32-bit count, and then the items.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hws/Value.h"

template <typename Container>
uint32_t CountOf(const Container& items) {
    return static_cast<uint32_t>(items.size());
}

// Both stop at the first failure, and answer the stream's last answer.
template <typename WriteItem>
HRESULT WriteCounted(IhwsOutputStream* stream, size_t count, WriteItem writeItem) {
    HRESULT result = stream->WriteU32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count && Succeeded(result); ++i) result = writeItem(i);
    return result;
}

// The count is not to be trusted, so the caller is not told it and cannot allocate by it.
template <typename ReadItem>
HRESULT ReadCounted(IhwsInputStream* stream, ReadItem readItem) {
    uint32_t count = 0;
    HRESULT result = stream->ReadU32(&count);
    for (; count > 0 && Succeeded(result); --count) result = readItem();
    return result;
}
