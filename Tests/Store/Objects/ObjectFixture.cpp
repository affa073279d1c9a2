/*
 * Gives the object tests a store and short ways to write, read and compare the Sampler's
 * attributes. The constructor installs the preset dictionary and then creates the store.
 * SampleValues makes a map of values, Assign writes such a map to an object, and ValuesOf reads
 * one back, so that two states compare with a single ==. TakeModifications commits and sends the
 * resulting change list through a dumper, which keeps the old and new values by attribute.
 */
#include "ObjectFixture.h"

#include "Support/Install.h"
#include "Values/ValueText.h"

namespace {

// Keeps what a change list says of modified objects; added and removed ones are accepted and
// passed over.
class ModificationDumper final : public Implements<IhwsChangeDumper> {
public:
    HRESULT BeginDump() override { return S_OK; }
    HRESULT EndDump(HRESULT result) override { return result; }
    HRESULT DumpAddObjectChange(const _hwsChangeSource*, const _GUID*, const _GUID*, IhwsObject*, HRESULT) override {
        return S_OK;
    }
    HRESULT DumpRemoveObjectChange(const _hwsChangeSource*, const _GUID*, const _GUID*, IhwsObject*, HRESULT) override {
        return S_OK;
    }
    HRESULT DumpModifyObjectChange(const _hwsChangeSource*, const _GUID*, const _GUID*, IhwsObject*, uint32_t count,
                                   const uint32_t* attributes, const _hwsValue* oldValues, const _hwsValue* newValues,
                                   uint32_t, HRESULT) override {
        // The three arrays run in parallel. The maps go by attribute id alone, so if two objects
        // in one commit changed the same attribute, the one dumped later replaces the other.
        for (uint32_t i = 0; i < count; ++i) {
            seen.before[attributes[i]] = oldValues[i];
            seen.after[attributes[i]] = newValues[i];
        }
        return S_OK;
    }

    Modifications seen;
};

// Count is deduced from the braced list, so ArrayOf<int32_t>({-seed, 0, seed}) makes an array
// value of three. An empty list does not compile.
template <typename Element, size_t Count>
ChwsValue ArrayOf(const Element (&elements)[Count]) {
    return ChwsValue(BorrowedValue(Count, elements));
}

}  // namespace

// GoogleTest finds this by the argument's type and uses it to show a value when a comparison
// fails.
void PrintTo(const ChwsValue& value, std::ostream* out) {
    Owned<char16_t> text;
    // The result is not looked at: if text stays null, the value prints as its type and an empty
    // string.
    hwsValueToString(&value, text.put());
    *out << "type " << value.type << ' ' << testing::PrintToString(std::u16string(text ? text.get() : u""));
}

ObjectFixture::ObjectFixture() {
    InstallDictionary(m_Root, "preset_dictionary", "presetdd.out");
    Create();
}

// Meant for small positive seeds: the seed is also the number of x's that end the string, and the
// blob keeps only its low byte. Seed 2 gives INT32_MIN + 2, UINT32_MAX - 2, a string ending in
// "xx" and the array {-2, 0, 2}. Each call also makes two channels, which belong to the next
// commit.
Values ObjectFixture::SampleValues(int32_t seed) {
    const auto count = static_cast<uint32_t>(seed);
    const std::u16string text = u"Gr\u00F6\u00DFe \U0001F50C " + std::u16string(count, u'x');
    const _GUID guid{count, 0x0102, 0x0304, {5, 6, 7, 8, 9, 10, 11, 12}};
    const _hwsReference first = MakeReference(IDOf(*New(ChannelID)));
    const _hwsReference second = MakeReference(IDOf(*New(ChannelID)));
    // The arrays hold cases that are easily lost on the way: empty strings at both ends, a target
    // listed twice and a null guid.
    return {
        {SamplerI32Tag, ChwsValue(INT32_MIN + seed)},
        {SamplerU32Tag, ChwsValue(UINT32_MAX - count)},
        {SamplerF64Tag, ChwsValue(seed / 3.0)},
        {SamplerStringTag, ChwsValue(text.c_str())},
        {SamplerReferenceTag, ChwsValue(first)},
        {SamplerGuidTag, ChwsValue(guid)},
        {SamplerBlobTag, ArrayOf<uint8_t>({0, static_cast<uint8_t>(seed), 255})},
        {SamplerI32ArrayTag, ArrayOf<int32_t>({-seed, 0, seed})},
        {SamplerU32ArrayTag, ArrayOf<uint32_t>({count})},
        {SamplerF64ArrayTag, ArrayOf<double>({-0.5 * seed, 1e300})},
        {SamplerStringArrayTag, ArrayOf<const char16_t*>({u"", text.c_str(), u""})},
        {SamplerReferenceArrayTag, ArrayOf<_hwsReference>({second, first, second})},
        {SamplerGuidArrayTag, ArrayOf<_GUID>({guid, GUID_NULL})},
    };
}

// The commit ends the current set of changes, so a second call reports only what was written after
// the first.
Modifications ObjectFixture::TakeModifications() {
    Ref<IhwsChangeList> changes;
    ModificationDumper dumper;
    EXPECT_OK(As<IhwsAtomicCommit>()->CommitChanges(nullptr, changes.put()));
    EXPECT_TRUE(Succeeded(changes->DumpChanges(&dumper)));
    return dumper.seen;
}

std::vector<_GUID> IDsOf(const std::vector<Ref<IhwsObject>>& objects) {
    std::vector<_GUID> ids;
    for (const Ref<IhwsObject>& object : objects) ids.push_back(IDOf(*object));
    return ids;
}

ChwsValue Read(const Ref<IhwsObject>& object, uint32_t attribute) {
    ChwsValue value;
    // Any success code will do here, not S_OK alone. After a failure the test goes on, with
    // whatever the value then holds.
    EXPECT_TRUE(Succeeded(value.GetFromObject(object.get(), attribute))) << std::hex << attribute;
    return value;
}

void Assign(const Ref<IhwsObject>& object, const Values& values) {
    for (const auto& [attribute, value] : values) {
        EXPECT_OK(value.SetOnObject(object.get(), attribute)) << std::hex << attribute;
    }
}

// Also works on a class object, whose class-level values it then reads. SamplerRevisionTag is not
// among the attributes.
Values ValuesOf(const Ref<IhwsObject>& object) {
    Values values;
    for (const uint32_t attribute :
         {SamplerI32Tag, SamplerU32Tag, SamplerF64Tag, SamplerStringTag, SamplerReferenceTag, SamplerGuidTag,
          SamplerBlobTag, SamplerI32ArrayTag, SamplerU32ArrayTag, SamplerF64ArrayTag, SamplerStringArrayTag,
          SamplerReferenceArrayTag, SamplerGuidArrayTag}) {
        values[attribute] = Read(object, attribute);
    }
    return values;
}

Ref<IhwsBlob> BlobOf(const Ref<IhwsObject>& object) {
    Ref<IhwsBlob> blob;
    EXPECT_OK(object->GetBlob(SamplerBlobTag, blob.put()));
    return blob;
}

Ref<IhwsObject> Follow(const Ref<IhwsObject>& object) {
    Ref<IhwsObject> target;
    // The result is dropped, so an empty reference and one whose target has gone both answer null.
    // Call GetReference where the two must be told apart.
    object->GetReference(SamplerReferenceTag, target.put());
    return target;
}

// Answers the result unchecked, so that tests can also expect a refusal. A null entry in targets
// is passed on as a null pointer.
HRESULT SetTargets(const Ref<IhwsObject>& object, const std::vector<Ref<IhwsObject>>& targets) {
    std::vector<IhwsObject*> pointers;
    for (const Ref<IhwsObject>& target : targets) pointers.push_back(target.get());
    return object->SetReferenceArray(SamplerReferenceArrayTag, static_cast<uint32_t>(pointers.size()), pointers.data());
}
