#include "System/Fuzz/StoreDump.h"

#include <algorithm>

#include "RackDictionary.h"
#include "Store/Storage/Family.h"
#include "Support/MemoryStream.h"
#include "System/Fuzz/FuzzTarget.h"
#include "Values/ChwsValue.h"

namespace {

std::string Joined(const MemoryOutputStream& stream) {
    std::string line;
    for (const std::string& call : stream.Log()) line.append(call).append("; ");
    return line;
}

uint32_t Count(const Ref<IhwsEnumID>& ids) {
    uint32_t count = 0;
    uint32_t fetched = 0;
    for (_GUID id; ids && ids->Next(1, &id, &fetched) == S_OK;) ++count;
    return count;
}

// Reads each attribute with its getter, and then all of them by saving the object.
std::string Describe(IhwsObject& object) {
    MemoryOutputStream stream;
    for (const uint32_t attribute : ListAttributeIDs(object)) {
        ChwsValue value;
        stream.WriteAttributeID(attribute);

        // Whether a removed target is still passed over or is gone altogether is no part of the contents.
        const HRESULT result = value.GetFromObject(&object, attribute);
        if (Failed(result)) stream.WriteI32(result);
        value.Write(&stream);

        Ref<IhwsEnumID> targets;
        if (value.type != hwsReferenceArrayType) continue;
        object.GetReferenceArrayAsEnum(nullptr, attribute, targets.put());
        stream.WriteU32(Count(targets));
    }

    int32_t index = 0;
    stream.WriteI32(object.IsType(1, &HwManagedID, &index));

    MemoryOutputStream saved;
    saved.DisableLog();
    TryQuery<IhwsPersistStream>(&object)->Save(&saved);
    return Joined(stream);
}

std::string DescribeClass(IhwsStorage& store, const _GUID& classID) {
    MemoryOutputStream stream;
    stream.WriteGuid(&classID);
    Ref<IhwsClass> type;
    stream.WriteI32(store.GetClass(classID, type.put()));
    if (!type) return Joined(stream);

    Owned<char16_t> name;
    type->GetName(name.put());
    stream.WriteString(name.get());
    Ref<IhwsClass> base;
    _GUID baseID = GUID_NULL;
    if (type->GetBaseClass(base.put()) == S_OK) base->GetID(&baseID);
    stream.WriteGuid(&baseID);

    Ref<IhwsQuery> query;
    Ref<IhwsEnumID> matches;
    if (store.CreateObjectQuery(classID, /*deep=*/true, hwsQueryOr, query.put()) == S_OK) {
        TryQuery<IhwsQuery2>(query.get())->AddCaseInsensitiveStringTerm(SamplerStringTag, u"TEXT");
        query->AddGuidTerm(HwClassIDTag, classID);
        store.EnumObjects(query.get(), matches.put());
    }
    stream.WriteU32(Count(matches));
    return Joined(stream) + Describe(*type);
}

// The child of the parents' class object gets a new id whenever that is made anew, which loses nothing.
void HidePatternID(IhwsStorage& store, StoreDump& dump) {
    Ref<IhwsClass> parents;
    Ref<IhwsObject> pattern;
    _GUID id = GUID_NULL;
    if (store.GetClass(kParentID, parents.put()) != S_OK) return;
    if (parents->GetReference(kPatternTag, pattern.put()) != S_OK || pattern->GetID(&id) != S_OK) return;

    MemoryOutputStream stream;
    stream.WriteGuid(&id);
    const std::string text = stream.Log().front().substr(sizeof "Guid");
    for (std::string& line : dump) {
        for (size_t at = 0; (at = line.find(text)) != line.npos;) line.replace(at, text.size(), "pattern");
    }
}

}  // namespace

StoreDump Dump(IhwsStorage& store) {
    // The classes come first, because making a class object can add objects.
    StoreDump dump;
    Ref<IhwsEnumID> classes;
    if (store.EnumClasses(nullptr, classes.put()) == S_OK) {
        uint32_t fetched = 0;
        for (_GUID id; classes->Next(1, &id, &fetched) == S_OK;) dump.push_back(DescribeClass(store, id));
    }
    for (const Ref<IhwsObject>& object : ListObjects(store)) dump.push_back(Describe(*object));

    HidePatternID(store, dump);
    std::sort(dump.begin(), dump.end());
    return dump;
}

void ExpectSame(const StoreDump& actual, const StoreDump& expected, const char* promise) {
    if (actual == expected) return;

    const auto [found, wanted] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const std::string details = std::string(promise) + "\n   found: " + (found == actual.end() ? "nothing" : *found) +
                                "\nexpected: " + (wanted == expected.end() ? "nothing" : *wanted);
    Expect(false, details.c_str());
}

std::vector<Ref<IhwsObject>> ListObjects(IhwsStorage& store) {
    Ref<IhwsEnumObject> enumerator;
    Expect(TryQuery<IhwsFastStorage>(&store)->EnumObjects(nullptr, enumerator.put()) == S_OK,
           "an open store lists its objects");

    std::vector<Ref<IhwsObject>> objects;
    uint32_t fetched = 0;
    for (Ref<IhwsObject> object; enumerator->Next(1, object.put(), &fetched) == S_OK;) objects.push_back(object);
    return objects;
}

std::vector<uint32_t> ListAttributeIDs(IhwsObject& object) {
    Ref<IhwsEnumAttributeID> enumerator;
    Expect(object.EnumAttributes(enumerator.put()) == S_OK, "an object lists its attributes");

    std::vector<uint32_t> attributes;
    for (uint32_t id = 0, fetched = 0; enumerator->Next(1, &id, &fetched) == S_OK;) attributes.push_back(id);
    return attributes;
}
