#include "Support/MemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>

namespace {

// The units that are more than a number or a record. A list or text without a value has the count kAbsent.
enum class AttributeID : uint32_t {};
using Text = std::optional<std::u16string>;
template <typename Element>
using List = std::optional<std::vector<Element>>;

constexpr uint32_t kAbsent = hwsUnknownReferenceCount;

Text MakeText(const char16_t* text) {
    return text ? Text(text) : std::nullopt;
}

template <typename Element>
List<Element> MakeList(uint32_t count, const Element* values) {
    return count == kAbsent ? std::nullopt : List<Element>(std::in_place, values, values + count);
}

// The byte form of every unit, once for both directions. A derived class moves the bytes.
template <typename Derived>
class Coder {
public:
    template <typename Number>
    void Code(Number& number) {
        static_assert(std::is_scalar_v<Number>);
        uint8_t bytes[sizeof number];
        std::memcpy(bytes, &number, sizeof bytes);
        SwapIfBigEndian(bytes);
        Self().Move(bytes, sizeof bytes);
        SwapIfBigEndian(bytes);
        std::memcpy(&number, bytes, sizeof bytes);
    }

    void Code(_GUID& id) {
        Code(id.Data1);
        Code(id.Data2);
        Code(id.Data3);
        Self().Move(id.Data4, sizeof id.Data4);
    }

    void Code(_hwsReference& reference) {
        Code(reference.objectID);
        Self().Move(reference.reserved, sizeof reference.reserved);
        Code(reference.word);
    }

    template <typename Sequence>
    void Code(std::optional<Sequence>& sequence) {
        uint32_t count = sequence ? static_cast<uint32_t>(sequence->size()) : kAbsent;
        Code(count);
        if (count == kAbsent) return;

        // Growing one element at a time keeps a false count from costing memory.
        if (!sequence) sequence.emplace();
        for (uint32_t i = 0; i < count && m_Good; ++i) {
            if (i == sequence->size()) sequence->push_back({});
            Code((*sequence)[i]);
        }
    }

    bool Good() const { return m_Good; }

protected:
    bool m_Good = true;

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    template <size_t Size>
    static void SwapIfBigEndian(uint8_t (&bytes)[Size]) {
        if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) std::reverse(bytes, bytes + Size);
    }
};

class Encoder : public Coder<Encoder> {
public:
    explicit Encoder(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    void Move(const uint8_t* bytes, size_t size) { std::copy_n(bytes, size, std::back_inserter(m_Bytes)); }

private:
    std::vector<uint8_t>& m_Bytes;
};

class Decoder : public Coder<Decoder> {
public:
    Decoder(const std::vector<uint8_t>& bytes, size_t position) : m_Bytes(bytes), m_Position(position) {}
    size_t Position() const { return m_Position; }

    void Move(uint8_t* bytes, size_t size) {
        m_Good = m_Good && size <= m_Bytes.size() - m_Position;
        if (!m_Good) return;
        std::memcpy(bytes, &m_Bytes[m_Position], size);
        m_Position += size;
    }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Position;
};

template <typename... Arguments>
std::string Format(const char* format, Arguments... arguments) {
    char text[64];
    std::snprintf(text, sizeof text, format, arguments...);
    return text;
}

template <typename Integer>
std::string Describe(Integer number) {
    return std::to_string(number);
}

std::string Describe(double number) {
    return Format("%.15g", number);
}

std::string Describe(AttributeID attribute) {
    return Format("0x%08X", static_cast<uint32_t>(attribute));
}

std::string Describe(const _GUID& id) {
    if (id == _GUID{id.Data1, 0, 0, {}}) return Format("{%08X}", id.Data1);
    const uint8_t* const tail = id.Data4;
    return Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3, tail[0], tail[1],
                  tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
}

std::string Describe(const _hwsReference& reference) {
    return Describe(reference.objectID);
}

std::string Describe(const Text& text) {
    if (!text) return "null";
    std::string described = "\"";
    for (const char16_t unit : *text) described += Format(unit >= ' ' && unit <= '~' ? "%c" : "\\u%04X", unit);
    return described + '"';
}

template <typename Element>
std::string Describe(const List<Element>& list) {
    if (!list) return "unknown";
    std::string described;
    for (const Element& element : *list) described += (described.empty() ? "" : ", ") + Describe(element);
    return '[' + described + ']';
}

// Whether the interface lets a stream hand this back: only a reference array may be unknown, and no element null.
template <typename Unit>
bool IsAllowed(const Unit&) {
    return true;
}

template <typename Element>
bool IsAllowed(const List<Element>& list) {
    if (!list) return std::is_same_v<Element, _hwsReference>;
    if constexpr (std::is_same_v<Element, Text>) return std::count(list->begin(), list->end(), std::nullopt) == 0;
    return true;
}

// What the reader gets for a unit.
template <typename Unit>
Unit HandOver(const Unit& unit) {
    return unit;
}

template <typename Element>
Element* Allocate(size_t count) {
    void* const block = std::calloc(count, sizeof(Element));
    if (!block) throw std::bad_alloc();
    return static_cast<Element*>(block);
}

char16_t* HandOver(const Text& text) {
    if (!text) return nullptr;
    char16_t* const copy = Allocate<char16_t>(text->size() + 1);
    text->copy(copy, text->size());
    return copy;
}

}  // namespace

template <typename Unit>
void StreamProbe::Note(const char* name, const Unit& unit) {
    if (m_Logging) m_Log.push_back(std::string(name) + ' ' + Describe(unit));
}

template <typename Unit>
HRESULT MemoryOutputStream::Write(const char* name, const Unit& unit) {
    HWS_RETURN_IF_FAILED(BeginCall());
    Unit copy = unit;
    Encoder(m_Bytes).Code(copy);
    Note(name, unit);
    return S_OK;
}

template <typename Unit>
HRESULT MemoryInputStream::Read(const char* name, Unit& unit) {
    HWS_RETURN_IF_FAILED(BeginCall());
    Unit read{};
    Decoder decoder(m_Bytes, m_Position);
    decoder.Code(read);
    if (!decoder.Good() || !IsAllowed(read)) return kEndOfStream;

    m_Position = decoder.Position();
    Note(name, read);
    unit = std::move(read);
    return S_OK;
}

template <typename Element, typename Handed>
HRESULT MemoryInputStream::ReadArray(const char* name, uint32_t* count, Handed** values) {
    List<Element> list;
    HWS_RETURN_IF_FAILED(Read(name, list));
    *count = list ? static_cast<uint32_t>(list->size()) : kAbsent;
    *values = nullptr;
    if (!list || list->empty()) return S_OK;

    *values = Allocate<Handed>(*count);
    std::transform(list->begin(), list->end(), *values, [](const Element& element) { return HandOver(element); });
    return S_OK;
}

HRESULT MemoryOutputStream::WriteType(uint32_t type) {
    return Write("Type", type);
}

HRESULT MemoryOutputStream::WriteAttributeID(uint32_t attribute) {
    return Write("AttributeID", AttributeID{attribute});
}

HRESULT MemoryOutputStream::WriteI32(int32_t value) {
    return Write("I32", value);
}

HRESULT MemoryOutputStream::WriteU32(uint32_t value) {
    return Write("U32", value);
}

HRESULT MemoryOutputStream::WriteF64(double value) {
    return Write("F64", value);
}

HRESULT MemoryOutputStream::WriteGuid(const _GUID* value) {
    return Write("Guid", *value);
}

HRESULT MemoryOutputStream::WriteString(const char16_t* value) {
    return Write("String", MakeText(value));
}

HRESULT MemoryOutputStream::WriteBlob(uint32_t count, const uint8_t* bytes) {
    return Write("Blob", MakeList(count, bytes));
}

HRESULT MemoryOutputStream::WriteReference(const _hwsReference* value) {
    return Write("Reference", *value);
}

HRESULT MemoryOutputStream::WriteI32Array(uint32_t count, const int32_t* values) {
    return Write("I32Array", MakeList(count, values));
}

HRESULT MemoryOutputStream::WriteU32Array(uint32_t count, const uint32_t* values) {
    return Write("U32Array", MakeList(count, values));
}

HRESULT MemoryOutputStream::WriteF64Array(uint32_t count, const double* values) {
    return Write("F64Array", MakeList(count, values));
}

HRESULT MemoryOutputStream::WriteGuidArray(uint32_t count, const _GUID* values) {
    return Write("GuidArray", MakeList(count, values));
}

HRESULT MemoryOutputStream::WriteStringArray(uint32_t count, const char16_t* const* values) {
    List<Text> texts(std::in_place);
    std::transform(values, values + count, std::back_inserter(*texts), MakeText);
    return Write("StringArray", texts);
}

HRESULT MemoryOutputStream::WriteReferenceArray(uint32_t count, const _hwsReference* values) {
    return Write("ReferenceArray", MakeList(count, values));
}

HRESULT MemoryInputStream::ReadType(uint32_t* type) {
    return Read("Type", *type);
}

HRESULT MemoryInputStream::ReadAttributeID(uint32_t* attribute) {
    AttributeID id{};
    HWS_RETURN_IF_FAILED(Read("AttributeID", id));
    *attribute = static_cast<uint32_t>(id);
    return S_OK;
}

HRESULT MemoryInputStream::ReadI32(int32_t* value) {
    return Read("I32", *value);
}

HRESULT MemoryInputStream::ReadU32(uint32_t* value) {
    return Read("U32", *value);
}

HRESULT MemoryInputStream::ReadF64(double* value) {
    return Read("F64", *value);
}

HRESULT MemoryInputStream::ReadGuid(_GUID* value) {
    return Read("Guid", *value);
}

HRESULT MemoryInputStream::ReadString(char16_t** value) {
    Text text;
    HWS_RETURN_IF_FAILED(Read("String", text));
    *value = HandOver(text);
    return S_OK;
}

HRESULT MemoryInputStream::ReadBlob(uint32_t* count, uint8_t** bytes) {
    return ReadArray<uint8_t>("Blob", count, bytes);
}

HRESULT MemoryInputStream::ReadReference(_hwsReference* value) {
    return Read("Reference", *value);
}

HRESULT MemoryInputStream::ReadI32Array(uint32_t* count, int32_t** values) {
    return ReadArray<int32_t>("I32Array", count, values);
}

HRESULT MemoryInputStream::ReadU32Array(uint32_t* count, uint32_t** values) {
    return ReadArray<uint32_t>("U32Array", count, values);
}

HRESULT MemoryInputStream::ReadF64Array(uint32_t* count, double** values) {
    return ReadArray<double>("F64Array", count, values);
}

HRESULT MemoryInputStream::ReadGuidArray(uint32_t* count, _GUID** values) {
    return ReadArray<_GUID>("GuidArray", count, values);
}

HRESULT MemoryInputStream::ReadStringArray(uint32_t* count, char16_t*** values) {
    return ReadArray<Text>("StringArray", count, values);
}

HRESULT MemoryInputStream::ReadReferenceArray(uint32_t* count, _hwsReference** values) {
    return ReadArray<_hwsReference>("ReferenceArray", count, values);
}

std::vector<uint8_t> RepeatI32Modification(std::vector<uint8_t> bytes, uint32_t attribute, int32_t value,
                                           int32_t again) {
    const auto entry = [&](int32_t number) {
        std::vector<uint8_t> units;
        for (const uint32_t word : {attribute, uint32_t{hwsI32Type}, static_cast<uint32_t>(number)}) {
            for (int shift = 0; shift < 32; shift += 8) units.push_back(static_cast<uint8_t>(word >> shift));
        }
        return units;
    };
    const std::vector<uint8_t> first = entry(value);
    const auto at = std::search(bytes.begin(), bytes.end(), first.begin(), first.end());
    const uint8_t one[] = {1, 0, 0, 0};
    if (at - bytes.begin() < 4 || !std::equal(std::begin(one), std::end(one), at - 4)) return {};

    *(at - 4) = 2;
    const std::vector<uint8_t> second = entry(again);
    bytes.insert(at + static_cast<std::ptrdiff_t>(first.size()), second.begin(), second.end());
    return bytes;
}
