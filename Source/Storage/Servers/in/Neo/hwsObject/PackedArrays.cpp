#include "Servers/in/Neo/hwsObject/PackedArrays.h"

#include <utility>

#include "Common/Memory.h"

template <>
uint32_t CountElements<char16_t*>(const ENeoBlob& blob) {
    const std::u16string_view packed = PackedStringsOf(blob);
    return static_cast<uint32_t>(std::count(packed.begin(), packed.end(), u'\0'));
}

HRESULT ReadBlobStringArray(const ENeoBlob& blob, uint32_t capacity, char16_t** values, uint32_t& count) {
    const std::vector<const char16_t*> texts = SplitStringArray(PackedStringsOf(blob));
    for (count = 0; count < capacity && count < texts.size(); ++count) {
        values[count] = DupWideText(texts[count]);
        if (values[count]) continue;

        while (count > 0) MemFree(std::exchange(values[--count], nullptr));
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::u16string_view PackedStringsOf(const ENeoBlob& blob) {
    return {ElementsOf<char16_t>(blob), CountElements<char16_t>(blob)};
}

std::vector<const char16_t*> SplitStringArray(std::u16string_view packed) {
    std::vector<const char16_t*> texts;
    for (size_t end = packed.find(u'\0'); end != std::u16string_view::npos; end = packed.find(u'\0')) {
        texts.push_back(packed.data());
        packed.remove_prefix(end + 1);
    }
    return texts;
}

std::u16string PackStringArray(uint32_t count, const char16_t* const* texts) {
    std::u16string packed;
    for (uint32_t i = 0; i < count; ++i) packed.append(texts[i]).push_back(u'\0');
    return packed;
}
