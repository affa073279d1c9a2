// What only the objects of other modules do. The store's tests cover values on the store's own objects.
#include <gmock/gmock.h>

#include <vector>

#include "Changes/ValueSamples.h"
#include "Support/StubObject.h"
#include "Values/ChwsValue.h"
#include "Values/ObjectValue.h"
#include "Values/ValueText.h"
#include "hws/ClassIDs.h"

// This specialisation has to stand before ClientBlob, whose base Implements<IhwsClientBlob> may
// look the traits up as soon as it is instantiated.
template <>
struct InterfaceTraits<IhwsClientBlob> {
    using Base = IhwsBlob;
    static const _GUID& ID() { return CLSID_hwsClientBlob; }
};

namespace {

// Refuses the ordinary blob operations, so bytes can arrive in written through SetClientBytes
// alone.
class ClientBlob final : public Implements<IhwsClientBlob> {
public:
    HRESULT SetBytes(uint32_t, const uint8_t*) override { return E_NOTIMPL; }
    HRESULT GetBytes(uint32_t, uint8_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT AppendBytes(uint32_t, const uint8_t*) override { return E_NOTIMPL; }
    HRESULT SetClientBytes(uint32_t count, const uint8_t* bytes) override {
        // A second call replaces the earlier bytes and does not add to them.
        written.assign(bytes, bytes + count);
        return S_OK;
    }

    std::vector<uint8_t> written;
};

class ForeignObject final : public StubObject {
public:
    // QueryInterface gives the caller a reference of its own, while the object keeps the one in
    // blob.
    HRESULT GetBlob(uint32_t, IhwsBlob** out) override {
        return blob->QueryInterface(IID_IhwsBlob, reinterpret_cast<void**>(out));
    }

    // Promises three entries, and then has one target and one null entry.
    HRESULT GetReferenceArray(uint32_t, uint32_t capacity, IhwsObject** targets, uint32_t* count) override {
        *count = capacity == 0 ? 3 : 2;
        if (capacity == 0) return S_OK;
        // The caller receives the reference that detach gives up and has to release it.
        targets[0] = MakeRef<StubObject>(SampleID(1)).detach();
        targets[1] = nullptr;
        return HWS_S_OBJECT_NOT_FOUND;
    }

    const Ref<ClientBlob> blob = MakeRef<ClientBlob>();
};

TEST(ForeignObject, AClientBlobGetsItsBytesThroughItsOwnOperation) {
    ForeignObject object;
    const uint8_t bytes[] = {1, 2};
    const _hwsValue value = BorrowedValue(2, bytes);
    EXPECT_EQ(hwsSetObjectValue(&object, 1, &value), S_OK);
    EXPECT_THAT(object.blob->written, testing::ElementsAre(1, 2));

    // A blob that cannot tell its length is not taken for an empty one.
    EXPECT_EQ(ChwsValue(hwsBlobType).GetFromObject(&object, 1), E_NOTIMPL);
}

TEST(ForeignObject, AReferenceArrayMayShrinkAndHoldNullEntries) {
    ForeignObject object;
    // The null entry is expected as a reference with GUID_NULL, and the promised third entry is
    // not expected at all.
    const _hwsReference expected[] = {MakeReference(SampleID(1)), MakeReference(GUID_NULL)};
    EXPECT_TRUE(ChwsValue(&object, 1, hwsReferenceArrayType) == BorrowedValue(2, expected));

    zo::bsl::WString text;
    EXPECT_EQ(ArrayAttributeToText(&object, 1, hwsReferenceArrayType, text), HWS_S_OBJECT_NOT_FOUND);
    EXPECT_EQ(text.view(), u"{{00000001-0000-0000-0000-000000000000},NULL}");
    // The text still holds the result of the call before. A failed read must replace it, so that
    // "{}" is left and not the old references.
    EXPECT_EQ(ArrayAttributeToText(&object, 1, hwsI32ArrayType, text), E_NOTIMPL);
    EXPECT_EQ(text.view(), u"{}");
}

TEST(ForeignObject, AnUnknownReferenceArrayIsNeverWritten) {
    ForeignObject object;
    // This count stands for references that are not known, and it comes with no array. Both
    // setters must refuse it before they treat it as a length.
    const _hwsValue unknown = BorrowedValue<_hwsReference>(hwsUnknownReferenceCount, nullptr);
    EXPECT_EQ(hwsSetObjectValue(&object, 1, &unknown), E_INVALIDARG);
    EXPECT_EQ(hwsSetObjectValueForDowngrade(&object, 1, &unknown), E_INVALIDARG);
}

}  // namespace
