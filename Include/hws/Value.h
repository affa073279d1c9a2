// The tagged value that change lists and notifications carry, and the streams that values are saved to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hws/Attribute.h"
#include "hws/Unknown.h"

// True where the records have the sizes and offsets that they have on the controller.
inline constexpr bool kTargetLayout = sizeof(void*) == 4;

// A reference to an object, by id. GUID_NULL is the empty reference.
struct _hwsReference {
    _GUID objectID;
    uint8_t reserved[16];
    uint32_t word;  // carried along, never interpreted
};
static_assert(sizeof(_hwsReference) == 36);

// Stand for a target, and for the count of a list of targets, that exists but is not known to the writer.
inline constexpr _GUID hwsUnknownReference{
    0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr uint32_t hwsUnknownReferenceCount = 0xFFFFFFFF;

template <typename Element>
struct _hwsArray {
    uint32_t count;
    Element* items;  // may be null when there are none
};

// `type` says which member of the union is meant. What the pointers lead to belongs to the value.
struct _hwsValue {
    _hwsAttributeType type;
    union {
        uintptr_t words[2];  // first and widest, so that _hwsValue{} is all zero
        int32_t i32;
        uint32_t u32;
        alignas(8) double f64;
        char16_t* string;
        _hwsReference* reference;
        _GUID* guid;
        _hwsArray<uint8_t> blob;
        _hwsArray<int32_t> i32Array;
        _hwsArray<uint32_t> u32Array;
        _hwsArray<double> f64Array;
        _hwsArray<char16_t*> stringArray;
        _hwsArray<_hwsReference> referenceArray;
        _hwsArray<_GUID> guidArray;
    };
};
static_assert(!kTargetLayout || (sizeof(_hwsValue) == 16 && offsetof(_hwsValue, f64) == 8));

// Supplied by the caller. The server fixes only the order of the calls; their byte form is the stream's affair.
// A failure ends the save and is its answer.
HWS_DECLARE_INTERFACE(IhwsOutputStream, IUnknown);
struct IhwsOutputStream : IUnknown {
    virtual HRESULT WriteType(uint32_t type) = 0;
    virtual HRESULT WriteAttributeID(uint32_t attribute) = 0;
    virtual HRESULT WriteI32(int32_t value) = 0;
    virtual HRESULT WriteU32(uint32_t value) = 0;
    virtual HRESULT WriteF64(double value) = 0;
    virtual HRESULT WriteGuid(const _GUID* value) = 0;
    virtual HRESULT WriteString(const char16_t* value) = 0;  // `value` may be null
    virtual HRESULT WriteBlob(uint32_t count, const uint8_t* bytes) = 0;
    virtual HRESULT WriteReference(const _hwsReference* value) = 0;
    virtual HRESULT WriteI32Array(uint32_t count, const int32_t* values) = 0;
    virtual HRESULT WriteU32Array(uint32_t count, const uint32_t* values) = 0;
    virtual HRESULT WriteF64Array(uint32_t count, const double* values) = 0;
    virtual HRESULT WriteGuidArray(uint32_t count, const _GUID* values) = 0;
    virtual HRESULT WriteStringArray(uint32_t count, const char16_t* const* values) = 0;

    // `count` may be hwsUnknownReferenceCount, with no values.
    virtual HRESULT WriteReferenceArray(uint32_t count, const _hwsReference* values) = 0;
};

// The mirror of IhwsOutputStream. Every string and array that it hands back, and each string of a string array, is a
// block from malloc, which the server frees.
HWS_DECLARE_INTERFACE(IhwsInputStream, IUnknown);
struct IhwsInputStream : IUnknown {
    virtual HRESULT ReadType(uint32_t* type) = 0;
    virtual HRESULT ReadAttributeID(uint32_t* attribute) = 0;
    virtual HRESULT ReadI32(int32_t* value) = 0;
    virtual HRESULT ReadU32(uint32_t* value) = 0;
    virtual HRESULT ReadF64(double* value) = 0;
    virtual HRESULT ReadGuid(_GUID* value) = 0;
    virtual HRESULT ReadString(char16_t** value) = 0;
    virtual HRESULT ReadBlob(uint32_t* count, uint8_t** bytes) = 0;
    virtual HRESULT ReadReference(_hwsReference* value) = 0;
    virtual HRESULT ReadI32Array(uint32_t* count, int32_t** values) = 0;
    virtual HRESULT ReadU32Array(uint32_t* count, uint32_t** values) = 0;
    virtual HRESULT ReadF64Array(uint32_t* count, double** values) = 0;
    virtual HRESULT ReadGuidArray(uint32_t* count, _GUID** values) = 0;
    virtual HRESULT ReadStringArray(uint32_t* count, char16_t*** values) = 0;
    virtual HRESULT ReadReferenceArray(uint32_t* count, _hwsReference** values) = 0;
};

// Offered by objects and classes of a store.
HWS_DECLARE_INTERFACE(IhwsPersistStream, IUnknown);
struct IhwsPersistStream : IUnknown {
    // Writes the identity and the attribute values, and fetches no other object for that: a target that is not in
    // memory is written as hwsUnknownReference, and a reference array that is not empty as an unknown one. The stream
    // is called with the database lock held. The identity holds the number inside the store file too, which a later
    // commit may change (IhwsObjectWithNeoID).
    virtual HRESULT Save(IhwsOutputStream* stream) = 0;

    // E_NOTIMPL: objects and classes are never read back.
    virtual HRESULT Load(IhwsInputStream* stream) = 0;
};
