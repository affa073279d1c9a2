#include "Servers/in/Neo/hwsObject/Blob.h"

#include <mutex>
#include <utility>
#include <vector>

#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/Value.h"

ChwsNeoBlob::ChwsNeoBlob(uint32_t attribute, RecordReader& owner, Ref<ChwsNeoStorage> storage)
    : m_Attribute(attribute), m_Owner(owner), m_Storage(std::move(storage)), m_OwnerReference(owner.AsObject()) {}

// It must not take g_DBGuard: a store that goes with it waits for its events task, which may want that lock.
ChwsNeoBlob::~ChwsNeoBlob() = default;

HRESULT ChwsNeoBlob::SetBytes(uint32_t count, const uint8_t* bytes) {
    if (count != 0 && !bytes) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    ENeoBlob* blob = nullptr;
    if (!m_Owner.Record().getValue(m_Attribute, blob)) return HWS_E_ATTRIBUTE_NOT_FOUND;

    const std::vector<uint8_t> old = CopyElements<uint8_t>(*blob);
    const _hwsValue oldValue = BorrowedValue(blob->getLength(), old.data());
    const _hwsValue newValue = BorrowedValue(count, bytes);
    blob->setBlob(bytes, count);
    const auto takeBack = [&] { blob->setBlob(old.data(), old.size()); };
    return m_Storage->RecordOrTakeBack(m_OwnerReference.get(), m_Attribute, oldValue, newValue, takeBack);
}

HRESULT ChwsNeoBlob::GetBytes(uint32_t size, uint8_t* buffer, uint32_t* count) {
    if (!count || (size != 0 && !buffer)) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    ENeoBlob* blob = nullptr;
    if (!m_Owner.Record().getValue(m_Attribute, blob)) return HWS_E_ATTRIBUTE_NOT_FOUND;

    if (size == 0) {
        *count = blob->getLength();
        return S_OK;
    }
    buffer[0] = 0;  // An empty blob reads as an empty text.
    *count = ReadBlobArray(*blob, size, buffer);
    return *count < blob->getLength() ? S_FALSE : S_OK;
}
