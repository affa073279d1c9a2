#include "Support/Objects.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace {

std::vector<_GUID> SortedIDs(IhwsEnumID& enumerator) {
    std::vector<_GUID> ids;
    uint32_t fetched = 0;
    for (_GUID id; enumerator.Next(1, &id, &fetched) == S_OK;) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

void RequireOK(HRESULT result, const char* call) {
    if (result == S_OK) return;
    std::ostringstream message;
    message << call << " answered 0x" << std::hex << static_cast<uint32_t>(result);
    throw std::runtime_error(message.str());
}

Ref<IhwsObject> NewObject(IhwsStorage& store, const _GUID& classID, bool initialise) {
    Ref<IhwsObject> object;
    RequireOK(store.CreateInstance(classID, initialise, object.put()), "CreateInstance");
    return object;
}

Ref<IhwsObject> FindObject(IhwsStorage& store, const _GUID& id) {
    Ref<IhwsObject> object;
    const HRESULT result = store.GetObject(id, object.put());
    if (result != HWS_E_OBJECT_NOT_FOUND) RequireOK(result, "GetObject");
    return object;
}

Ref<IhwsClass> ClassOf(IhwsStorage& store, const _GUID& classID) {
    Ref<IhwsClass> type;
    RequireOK(store.GetClass(classID, type.put()), "GetClass");
    return type;
}

std::vector<_GUID> AllObjects(IhwsStorage& store) {
    Ref<IhwsEnumID> ids;
    RequireOK(store.EnumObjects(nullptr, ids.put()), "EnumObjects");
    return SortedIDs(*ids);
}

std::vector<_GUID> AllClasses(IhwsStorage& store) {
    Ref<IhwsEnumID> ids;
    RequireOK(store.EnumClasses(nullptr, ids.put()), "EnumClasses");
    return SortedIDs(*ids);
}

std::vector<_GUID> ExpectSkipToPassOverWhatNextHandsOut(IhwsStorage& store) {
    Ref<IhwsEnumID> ids;
    Ref<IhwsEnumObject> objects;
    RequireOK(store.EnumObjects(nullptr, ids.put()), "EnumObjects");
    RequireOK(TryQuery<IhwsFastStorage>(&store)->EnumObjects(nullptr, objects.put()), "EnumObjects");
    const auto rest = [](auto& enumerator) {
        std::vector<_GUID> found;
        uint32_t fetched = 0;
        for (;;) {
            if constexpr (std::is_same_v<decltype(enumerator), Ref<IhwsEnumID>&>) {
                _GUID id{};
                if (enumerator->Next(1, &id, &fetched) != S_OK) return found;
                found.push_back(id);
            } else {
                Ref<IhwsObject> object;
                if (enumerator->Next(1, object.put(), &fetched) != S_OK) return found;
                found.push_back(IDOf(*object));
            }
        }
    };

    const std::vector<_GUID> all = rest(ids);
    for (uint32_t skipped = 0; skipped <= all.size(); ++skipped) {
        const std::vector<_GUID> expected(all.begin() + skipped, all.end());
        EXPECT_OK(ids->Reset());
        EXPECT_OK(ids->Skip(skipped)) << "skipping " << skipped;
        EXPECT_EQ(rest(ids), expected) << "skipping " << skipped;
        EXPECT_OK(objects->Reset());
        EXPECT_OK(objects->Skip(skipped)) << "skipping " << skipped;
        EXPECT_EQ(rest(objects), expected) << "skipping " << skipped << " objects";
        // From there, and from the end, back over every count, past the first one too.
        for (const bool fromEnd : {false, true}) {
            const size_t at = fromEnd ? all.size() : skipped;
            for (uint32_t back = 0; back <= at + 1; ++back) {
                EXPECT_OK(objects->Reset());
                EXPECT_OK(objects->Skip(static_cast<uint32_t>(at)));
                EXPECT_OK(TryQuery<IhwsEnumObjectBiDirectional>(objects.get())->SkipReverse(back));
                EXPECT_EQ(rest(objects), std::vector<_GUID>(all.begin() + (at - std::min<size_t>(back, at)), all.end()))
                    << "back over " << back << " from " << at;
            }
        }
    }
    return all;
}

_GUID IDOf(IhwsObject& object) {
    _GUID id = GUID_NULL;
    RequireOK(object.GetID(&id), "GetID");
    return id;
}

int32_t I32Of(IhwsObject& object, uint32_t attribute) {
    int32_t value = 0;
    RequireOK(object.GetI32(attribute, &value), "GetI32");
    return value;
}

std::u16string StringOf(IhwsObject& object, uint32_t attribute) {
    Owned<char16_t> value;
    RequireOK(object.GetString(attribute, value.put()), "GetString");
    return value.get();
}

_GUID TargetOf(IhwsObject& object, uint32_t attribute) {
    Ref<IhwsObject> target;
    const HRESULT result = object.GetReference(attribute, target.put());
    if (result == S_FALSE || result == HWS_E_OBJECT_NOT_FOUND) return GUID_NULL;
    RequireOK(result, "GetReference");
    return IDOf(*target);
}

std::vector<_GUID> TargetsOf(IhwsObject& object, uint32_t attribute) {
    uint32_t count = 0;
    RequireOK(object.GetReferenceArray(attribute, 0, nullptr, &count), "GetReferenceArray");
    std::vector<IhwsObject*> targets(count);
    EXPECT_TRUE(Succeeded(object.GetReferenceArray(attribute, count, targets.data(), &count)));

    std::vector<_GUID> ids;
    for (uint32_t i = 0; i < count; ++i) ids.push_back(IDOf(*Ref<IhwsObject>::Adopt(targets[i])));
    return ids;
}

_GUID CommitSampler(IhwsStorage& store, int32_t number) {
    const Ref<IhwsObject> sampler = NewObject(store);
    RequireOK(sampler->SetI32(SamplerI32Tag, number), "SetI32");
    RequireOK(store.Commit(0, nullptr), "Commit");
    return IDOf(*sampler);
}
