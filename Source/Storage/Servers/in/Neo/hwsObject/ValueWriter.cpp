#include "Servers/in/Neo/hwsObject/ValueWriter.h"

#include <string>
#include <vector>

#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Values/Value.h"

namespace {

// Writes the payload of one member.
class PayloadWriter {
public:
    PayloadWriter(CNeoPersist& record, uint32_t tag, IhwsOutputStream& stream)
        : m_Record(record), m_Tag(tag), m_Stream(stream) {}

    HRESULT Write(_hwsAttributeType type) {
        switch (type) {
            case hwsI32Type:
                return With<int32_t>([&](int32_t value) { return m_Stream.WriteI32(value); });
            case hwsU32Type:
                return With<uint32_t>([&](uint32_t value) { return m_Stream.WriteU32(value); });
            case hwsF64Type:
                return With<double>([&](double value) { return m_Stream.WriteF64(value); });
            case hwsGuidType:
                return With<_GUID>([&](const _GUID& value) { return m_Stream.WriteGuid(&value); });
            case hwsStringType:
                return With<std::u16string>([&](const auto& text) { return m_Stream.WriteString(text.c_str()); });
            case hwsReferenceType:
                return With<CNeoIDSwizzler>([&](const auto& reference) { return WriteReference(reference); });
            case hwsBlobType:
                return WriteArray(&IhwsOutputStream::WriteBlob);
            case hwsI32ArrayType:
                return WriteArray(&IhwsOutputStream::WriteI32Array);
            case hwsU32ArrayType:
                return WriteArray(&IhwsOutputStream::WriteU32Array);
            case hwsF64ArrayType:
                return WriteArray(&IhwsOutputStream::WriteF64Array);
            case hwsGuidArrayType:
                return WriteArray(&IhwsOutputStream::WriteGuidArray);
            case hwsStringArrayType:
                return With<ENeoBlob*>([&](const ENeoBlob* blob) { return WriteStrings(*blob); });
            case hwsReferenceArrayType:
                return With<ENeoBlob*>([&](const ENeoBlob* blob) {
                    return m_Stream.WriteReferenceArray(blob->getLength() != 0 ? hwsUnknownReferenceCount : 0, nullptr);
                });
            default:
                return E_FAIL;
        }
    }

private:
    template <typename Value, typename Use>
    HRESULT With(Use use) {
        Value value{};
        return m_Record.getValue(m_Tag, value) ? use(value) : E_FAIL;
    }

    template <typename Element>
    HRESULT WriteArray(HRESULT (IhwsOutputStream::*write)(uint32_t, const Element*)) {
        return With<ENeoBlob*>([&](const ENeoBlob* blob) {
            return (m_Stream.*write)(CountElements<Element>(*blob), ElementsOf<Element>(*blob));
        });
    }

    HRESULT WriteStrings(const ENeoBlob& blob) {
        const std::vector<const char16_t*> texts = SplitStringArray(PackedStringsOf(blob));
        return m_Stream.WriteStringArray(static_cast<uint32_t>(texts.size()), texts.empty() ? nullptr : texts.data());
    }

    HRESULT WriteReference(const CNeoIDSwizzler& reference) {
        _hwsReference target = MakeReference(reference.getID() == 0 ? GUID_NULL : hwsUnknownReference);
        if (reference.get() && !reference.get()->getValue(HwObjectIDTag, target.objectID)) return E_FAIL;
        return m_Stream.WriteReference(&target);
    }

    CNeoPersist& m_Record;
    const uint32_t m_Tag;
    IhwsOutputStream& m_Stream;
};

}  // namespace

HRESULT WriteAttributeValue(CNeoPersist& record, const CNeoMember& member, IhwsOutputStream* stream) {
    const _hwsAttributeType type = AttributeTypeOfTag(member.getTag());
    if (type == hwsUnspecifiedType) return E_FAIL;

    HWS_RETURN_IF_FAILED(stream->WriteType(type));
    return PayloadWriter(record, member.getTag(), *stream).Write(type);
}
