// What a dictionary module declares its classes with.
//
// A dictionary is constant tables and nothing else: it links neither the server nor another dictionary.
//
//     constexpr uint32_t FanSpeedTag = hwsAttributeID(hwsU32Type, 100);
//
//     constexpr _hwsAttributeRecord kFanAttributes[] = {{"Speed", FanSpeedTag, hwsDynamicStorage, 1200u}};
//     constexpr _hwsClassRecord kFan{&FanID, 500, &HwConfiguredClass, "Fan", nullptr, kFanAttributes};
//
//     HWS_DICTIONARY(cooling, CoolingDictionaryID, 1, &kFan);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "hws/Attribute.h"
#include "hws/Export.h"
#include "hws/Result.h"

inline constexpr uint32_t hwsHighestAttributeNumber = 0x1FFF;

// The id that callers know an attribute by. Numbers below 32 are the core dictionary's.
constexpr uint32_t hwsAttributeID(_hwsAttributeType type, uint32_t number) {
    constexpr uint32_t kIDsOfNumberZero[] = {
        0,           // hwsUnspecifiedType
        0x5AC00000,  // hwsI32Type
        0x58C00000,  // hwsU32Type
        0x68C00000,  // hwsF64Type
        0xB8C00000,  // hwsStringType
        0x20C00000,  // hwsReferenceType
        0xE0C10000,  // hwsGuidType
        0xE2C00000,  // hwsBlobType
        0xE2C02000,  // hwsI32ArrayType
        0xE2C04000,  // hwsU32ArrayType
        0xE2C06000,  // hwsF64ArrayType
        0xE2C08000,  // hwsStringArrayType
        0xEEC00000,  // hwsReferenceArrayType, which has another id inside the store file
        0xE2C0A000,  // hwsGuidArrayType
        0x5AC00000,  // hwsFastReferenceType
    };
    if (type == hwsUnspecifiedType || type > hwsFastReferenceType) throw std::invalid_argument("no such type");
    if (number > hwsHighestAttributeNumber) throw std::invalid_argument("the attribute number is too high");
    return kIDsOfNumberZero[type] | number;
}

// A view of an array that somebody else owns.
template <typename Element>
struct _hwsSpan {
    const Element* items = nullptr;
    uint32_t count = 0;

    constexpr _hwsSpan() = default;
    template <size_t Count>
    constexpr _hwsSpan(const Element (&array)[Count]) : items(array), count(Count) {}

    constexpr const Element* begin() const { return items; }
    constexpr const Element* end() const { return items + count; }
};

// A value that a dictionary gives to an attribute. The C++ type decides: 1 is an I32, 1u a U32, an array of uint8_t a
// blob. Strings and arrays are borrowed. References have no constants; an initialiser fills them with AddChild.
struct _hwsConstant {
    _hwsAttributeType type;  // hwsUnspecifiedType: zero, null or empty, whichever the attribute's type has
    union {
        int32_t i32;
        uint32_t u32;
        double f64;
        const char16_t* string;
        _GUID guid;
        _hwsSpan<uint8_t> blob;
        _hwsSpan<int32_t> i32Array;
        _hwsSpan<uint32_t> u32Array;
        _hwsSpan<double> f64Array;
        _hwsSpan<const char16_t*> stringArray;
        _hwsSpan<_GUID> guidArray;
    };

    constexpr _hwsConstant() : type(hwsUnspecifiedType), guid() {}
    constexpr _hwsConstant(int32_t value) : type(hwsI32Type), i32(value) {}
    constexpr _hwsConstant(uint32_t value) : type(hwsU32Type), u32(value) {}
    constexpr _hwsConstant(double value) : type(hwsF64Type), f64(value) {}
    constexpr _hwsConstant(const char16_t* value) : type(hwsStringType), string(value) {}
    constexpr _hwsConstant(const _GUID& value) : type(hwsGuidType), guid(value) {}
    constexpr _hwsConstant(_hwsSpan<uint8_t> bytes) : type(hwsBlobType), blob(bytes) {}
    constexpr _hwsConstant(_hwsSpan<int32_t> values) : type(hwsI32ArrayType), i32Array(values) {}
    constexpr _hwsConstant(_hwsSpan<uint32_t> values) : type(hwsU32ArrayType), u32Array(values) {}
    constexpr _hwsConstant(_hwsSpan<double> values) : type(hwsF64ArrayType), f64Array(values) {}
    constexpr _hwsConstant(_hwsSpan<const char16_t*> values) : type(hwsStringArrayType), stringArray(values) {}
    constexpr _hwsConstant(_hwsSpan<_GUID> values) : type(hwsGuidArrayType), guidArray(values) {}
    template <typename Element, size_t Count, typename = std::enable_if_t<!std::is_same_v<Element, char16_t>>>
    constexpr _hwsConstant(const Element (&array)[Count]) : _hwsConstant(_hwsSpan<Element>(array)) {}

    // Whether this is a value for the attribute with that id.
    constexpr bool Suits(uint32_t attribute) const {
        return type == hwsUnspecifiedType || hwsAttributeID(type, attribute & hwsHighestAttributeNumber) == attribute;
    }
};

struct _hwsAttributeRecord {
    const char* name;
    uint32_t id;  // from hwsAttributeID; hwsAttributeIDExternalToInternal gives the id inside the store file
    _hwsAttributeStorage storage;
    _hwsConstant defaultValue;
    uint32_t versionAdded;  // the schema version that brought it; 0: it was always there

    // In a constexpr table, a default of the wrong type does not compile.
    constexpr _hwsAttributeRecord(const char* name, uint32_t id, _hwsAttributeStorage storage = hwsDynamicStorage,
                                  _hwsConstant defaultValue = {}, uint32_t versionAdded = 0)
        : name(name), id(id), storage(storage), defaultValue(defaultValue), versionAdded(versionAdded) {
        if (!defaultValue.Suits(id)) throw std::invalid_argument("the default is not of the attribute's type");
    }
};

// An object that the store is making, as an initialiser sees it. It is valid until the initialiser returns. Nothing
// that is done through it counts as a change of its own. Both operations may answer HWS_E_ATTRIBUTE_NOT_FOUND and
// HWS_E_TYPE_MISMATCH.
struct hwsNewRecord {
    virtual HRESULT SetValue(uint32_t attribute, const _hwsConstant& value) = 0;

    // Makes an object of the class, runs its initialiser, and puts it in a reference or at the end of a reference
    // array. `child` may be null; what it receives is valid as long as this record.
    virtual HRESULT AddChild(uint32_t attribute, const _GUID& classID, hwsNewRecord** child) = 0;

protected:
    ~hwsNewRecord() = default;
};

enum _hwsInitializeMode : int32_t {
    hwsInitialize = 0,
    hwsDoNotInitialize = -1,  // the object is about to get its values from elsewhere, so it wants no children
};

// Runs with the database lock held, for each new object of exactly its class and for the object that stands for the
// class itself. A failure refuses the object. `reserved` is 0. A read through a client works from inside; a write
// through a client other than the one that makes the object answers HWS_E_INVALID_REQUEST if another client holds the
// transaction lock, and a client's Commit, Revert or expert run answers it always.
using hwsClassInitializer = HRESULT (*)(hwsNewRecord* record, int32_t isClassObject, _hwsInitializeMode mode,
                                        uint32_t reserved);

// The defaults of HwClassIDTag and HwBaseClassIDTag come from `id` and `base`.
struct _hwsClassRecord {
    const _GUID* id;
    int32_t neoID;  // the class id inside the store file: unique on the target, for good; below 100 is the system's

    // Null for HwConfigured alone. A class of another dictionary is named by a stub, which has only `id` and `neoID`.
    const _hwsClassRecord* base = nullptr;
    const char* name = nullptr;
    hwsClassInitializer initializer = nullptr;
    _hwsSpan<_hwsAttributeRecord> attributes = {};  // without those of the base
};
static_assert(offsetof(_hwsClassRecord, initializer) == 4 * sizeof(void*));

// The stubs of the root classes.
inline constexpr _hwsClassRecord HwConfiguredClass{&HwConfiguredID, HwConfiguredNeoID};
inline constexpr _hwsClassRecord HwManagedClass{&HwManagedID, 22};
inline constexpr _hwsClassRecord HwDisplayedClass{&HwDisplayedID, 23};

// It lies in the module, with all that it leads to, and goes when the module is unloaded.
struct _hwsDictionaryMetadata {
    const _GUID* id;
    const _hwsClassRecord* const* classes;  // ends with null
    uint32_t schemaVersion;
};

// The module <name>dd.out exports hwsGetDictionary_<name>.
using hwsGetDictionaryProc = HRESULT (*)(const _hwsDictionaryMetadata** metadata);

// A string resource is the marker, its name, "=", its text and a zero, anywhere in the module's file.
inline constexpr std::string_view hwsResourceMarker = "@(#)hws:";
inline constexpr const char* hwsIdentifierResource = "Identifier";
inline constexpr const char* hwsSchemaVersionResource = "SchemaVersion";

// Spells out a dictionary's two string resources at compile time.
class hwsDictionaryResources {
public:
    constexpr hwsDictionaryResources(const _GUID& id, uint32_t schemaVersion) {
        Begin(hwsIdentifierResource);
        Append("{").AppendHex(id.Data1, 8).Append("-").AppendHex(id.Data2, 4).Append("-").AppendHex(id.Data3, 4);
        for (size_t i = 0; i < sizeof id.Data4; ++i) Append(i == 0 || i == 2 ? "-" : "").AppendHex(id.Data4[i], 2);
        Append("}");
        Begin(hwsSchemaVersionResource).AppendDecimal(schemaVersion);
    }

private:
    using Self = hwsDictionaryResources;
    static constexpr std::string_view kDigits = "0123456789ABCDEF";

    constexpr Self& Begin(std::string_view name) {
        ++m_Length;  // Leaves the zero that ends the resource before.
        return Append(hwsResourceMarker).Append(name).Append("=");
    }

    constexpr Self& Append(std::string_view text) {
        for (const char character : text) m_Text[m_Length++] = character;
        return *this;
    }

    constexpr Self& AppendHex(uint32_t value, int digits) {
        while (digits-- > 0) Append(kDigits.substr(value >> 4 * digits & 0xF, 1));
        return *this;
    }

    constexpr Self& AppendDecimal(uint32_t value) {
        if (value >= 10) AppendDecimal(value / 10);
        return Append(kDigits.substr(value % 10, 1));
    }

    std::array<char, 128> m_Text{};
    size_t m_Length = 0;
};

// Emits the entry point hwsGetDictionary_<name> and the string resources. `name` is in lower case; the arguments after
// the schema version are the addresses of the class records.
#define HWS_DICTIONARY(name, dictionaryID, schemaVersion, ...)                                         \
    HWS_EXPORT HRESULT hwsGetDictionary_##name(const _hwsDictionaryMetadata** metadata) {              \
        static constexpr const _hwsClassRecord* kClasses[] = {__VA_ARGS__, nullptr};                   \
        static constexpr _hwsDictionaryMetadata kMetadata{&(dictionaryID), kClasses, (schemaVersion)}; \
        if (!metadata) return E_POINTER;                                                               \
        *metadata = &kMetadata;                                                                        \
        return S_OK;                                                                                   \
    }                                                                                                  \
    HWS_EXPORT constexpr hwsDictionaryResources hwsResources_##name((dictionaryID), (schemaVersion))
