#pragma once

#include <cstdint>

#include "Servers/in/Neo/hwsObject/RecordReader.h"
#include "hws/ClassIDs.h"

// One blob attribute of an object or class. It keeps its owner and the store alive, so an owner hands out none once its
// store has closed. It finds the bytes through the owner on each call, so it follows the owner across reverts. Any task
// may call.
class ChwsNeoBlob final : public Implements<IhwsBlob, KnownAs<CLSID_hwsNeoBlob>> {
public:
    // `storage` is the owner's, with a reference for the blob.
    ChwsNeoBlob(uint32_t attribute, RecordReader& owner, Ref<ChwsNeoStorage> storage);

    HRESULT SetBytes(uint32_t count, const uint8_t* bytes) override;
    HRESULT GetBytes(uint32_t size, uint8_t* buffer, uint32_t* count) override;
    HRESULT AppendBytes(uint32_t, const uint8_t* bytes) override { return bytes ? E_NOTIMPL : E_POINTER; }

private:
    ~ChwsNeoBlob() override;

    const uint32_t m_Attribute;
    RecordReader& m_Owner;
    const Ref<ChwsNeoStorage> m_Storage;  // Before the owner's reference, so that it is given up after it.
    const Ref<IhwsObject> m_OwnerReference;
};
