#include "Common/Memory.h"

#include <string>
#include <utility>

#include "zo/bsl/Memory.h"

namespace {

void FreeString(char16_t*& text) {
    MemFree(std::exchange(text, nullptr));
}

}  // namespace

void* MemAlloc(size_t size) {
    return zo::bsl::mallocNoThrow(size);
}

void MemFree(void* block) {
    zo::bsl::deallocate(block);
}

HRESULT DupWideString(const char16_t* source, char16_t** copy) {
    if (!source || !copy) return E_POINTER;

    char16_t* const text = DupWideText(source);
    if (!text) return E_OUTOFMEMORY;
    *copy = text;
    return S_OK;
}

char16_t* DupWideText(const char16_t* source) {
    if (!source) return nullptr;

    const size_t size = (std::char_traits<char16_t>::length(source) + 1) * sizeof(char16_t);
    void* const copy = MemAlloc(size);
    if (copy) std::memcpy(copy, source, size);
    return static_cast<char16_t*>(copy);
}

void FreeComponentRecord(_hwsComponentDescriptor* component) {
    FreeString(component->name);
    FreeString(component->modulePath);
    if (component->kind == hwsDictionaryComponent) {
        FreeString(component->dictionary.registeredName);
        FreeString(component->dictionary.description);
        FreeString(component->dictionary.reservedString);
    } else if (component->kind == hwsResourceExpertComponent) {
        FreeString(component->resourceExpert.pnpHandlers);
    }
}
