// The functions of the utility module, hwsutils.out. Any task may call them; none throws.
#pragma once

#include <cstdint>
#include <utility>

#include "hws/Registrar.h"

// Frees a string or block that the server or this module handed out. Null is allowed.
HWS_EXPORT void hwsFree(void* block);

// Owns such a string or block: Owned<char16_t> name; object->GetString(attribute, name.put());
template <typename T>
class Owned {
public:
    Owned() = default;
    explicit Owned(T* block) : m_Block(block) {}
    Owned(Owned&& other) noexcept : m_Block(other.detach()) {}
    ~Owned() { hwsFree(m_Block); }

    Owned& operator=(Owned other) noexcept {
        std::swap(m_Block, other.m_Block);
        return *this;
    }

    T* get() const { return m_Block; }
    explicit operator bool() const { return m_Block != nullptr; }

    // Gives the block to the caller.
    [[nodiscard]] T* detach() { return std::exchange(m_Block, nullptr); }

    // Frees what is held and serves as an out-parameter.
    T** put() {
        hwsFree(detach());
        return &m_Block;
    }

private:
    T* m_Block = nullptr;
};

// The registrar of the default store, of the store at a path, and of an offline store. Each reads "hws.hwr" in the
// system folder, and fails when that is missing or malformed.
HWS_EXPORT HRESULT hwsGetRegistrar(IhwsRegistrar** registrar);
HWS_EXPORT HRESULT hwsGetNamedRegistrar(const char16_t* path, IhwsRegistrar** registrar);
HWS_EXPORT HRESULT hwsGetNamedRegistrar2(const char16_t* name, IhwsRegistrar** registrar, int32_t offline);

// Not 0 for the default store's path, and for a null or empty one.
HWS_EXPORT int32_t hwsIsDefaultStorage(const char16_t* path);

// Whether the URL is "HWSOFFLINESTORAGE=<name>", and if so the name, which the caller frees. A name that would lead out
// of the system folder is refused.
HWS_EXPORT HRESULT hwsIsOfflineStorage(const char16_t* url, int32_t* offline, char16_t** name);

// A new id, unique across restarts.
HWS_EXPORT HRESULT hwsCreateGuid(_GUID* id);

// Texts that the caller frees; null when memory has run out. A GUID is written
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
HWS_EXPORT char16_t* hwsGuidToString(const _GUID* id);
HWS_EXPORT char16_t* hwsI32ToString(int32_t value);
HWS_EXPORT char16_t* hwsU32ToString(uint32_t value);
HWS_EXPORT char16_t* hwsF64ToString(double value);

// Their inverses. A text that is anything else, or out of range, answers E_INVALIDARG and leaves zero.
HWS_EXPORT HRESULT hwsGuidFromString(const char16_t* text, _GUID* id);
HWS_EXPORT HRESULT hwsI32FromString(const char16_t* text, int32_t* value);
HWS_EXPORT HRESULT hwsU32FromString(const char16_t* text, uint32_t* value);
HWS_EXPORT HRESULT hwsF64FromString(const char16_t* text, double* value);

// Upper-cases ASCII letters in place and answers `text`.
HWS_EXPORT char* hwsStrupr(char* text);

// Callers know a reference array by another id than the store file does. All other ids pass unchanged, and so does one
// that has been converted already.
HWS_EXPORT uint32_t hwsAttributeIDExternalToInternal(uint32_t attribute);
HWS_EXPORT uint32_t hwsAttributeIDInternalToExternal(uint32_t attribute);

// Reads a named string from a module file without loading it. The caller frees the text. Fails when there is no such
// string or it is longer than `limit`.
HWS_EXPORT HRESULT hwsGetStringResource(uint32_t reserved, const char16_t* modulePath, const char* name, char** text,
                                        uint32_t limit);

// Sets a file's permission bits, within the umask.
HWS_EXPORT HRESULT hwsSetFileSecurity(const char16_t* path, uint32_t mode);

// Bits 0 and 1 are the highest trace level that is printed; bits 4 to 11 the categories of level 3. The word comes from
// the environment variable HWS_TRACE, and is 1 (errors) without it.
HWS_EXPORT uint32_t hwsGetTraceFlags();
