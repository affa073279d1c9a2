/*
 * Reads a store back into a model without ids, so that stores whose objects got different random
 * ids can be compared and printed. Samplers and modules are looked up serial by serial, a shelf at
 * a time; stray channels and other objects come from listing the whole store. Each object is
 * checked against the rules of the model on the way, and a breach throws.
 */
#include "System/Contents.h"

#include <stdexcept>
#include <tuple>

#include "Support/Objects.h"

namespace {

constexpr size_t kLongText = 12'000;

void Require(bool condition, const char* complaint) {
    if (!condition) throw std::runtime_error(complaint);
}

// Takes only the first match. When there is none, the result of Next is passed on and the object
// is left as it was.
HRESULT FindFirst(IhwsStorage& store, IhwsQuery& query, Ref<IhwsObject>& object) {
    Ref<IhwsEnumID> matches;
    HWS_RETURN_IF_FAILED(store.EnumObjects(&query, matches.put()));

    _GUID id = GUID_NULL;
    uint32_t fetched = 0;
    const HRESULT result = matches->Next(1, &id, &fetched);
    return result == S_OK ? store.GetObject(id, object.put()) : result;
}

Ref<IhwsObject> Find(IhwsStorage& store, const _GUID& classID, uint32_t serial) {
    Ref<IhwsObject> object;
    const HRESULT result = FindBySerial(store, classID, serial, object);
    // S_FALSE is no error here: the caller gets a null reference for a serial number that is not
    // in use.
    if (result != S_FALSE) RequireOK(result, "FindBySerial");
    return object;
}

int32_t MinimumOf(IhwsStorage& store, const _GUID& channel) {
    double minimum = 0;
    RequireOK(store.GetObjectF64Value(channel, ChannelMinimumTag, &minimum), "GetObjectF64Value");
    return static_cast<int32_t>(minimum);
}

int32_t ReadSampler(IhwsObject& sampler) {
    const int32_t value = I32Of(sampler);
    Require(StringOf(sampler) == TextFor(value), "a sampler's text does not go with its value");
    return value;
}

std::vector<int32_t> ReadModule(IhwsStorage& store, IhwsObject& module) {
    std::vector<int32_t> minima;
    for (const _GUID& channel : TargetsOf(module, ModuleChannelsTag)) {
        uint32_t index = 0;
        RequireOK(store.GetObjectU32Value(channel, ChannelIndexTag, &index), "GetObjectU32Value");
        // The channels must be listed in index order without gaps: with two minima read so far,
        // the next channel must have index 2.
        Require(index == minima.size(), "a channel is out of its place");
        Require(TargetOf(*FindObject(store, channel), ChannelModuleTag) == IDOf(module), "a channel lost its module");
        minima.push_back(MinimumOf(store, channel));
    }
    return minima;
}

void AddShelf(IhwsStorage& store, uint32_t shelf, Contents& contents) {
    // Shelf 2 covers the serial numbers 12 to 17. One without an object leaves no entry, and a
    // sampler and a module may share a number, as each has its own map.
    for (uint32_t serial = shelf * kShelfSize; serial < (shelf + 1) * kShelfSize; ++serial) {
        if (const auto sampler = Find(store, SamplerID, serial)) contents.samplers[serial] = ReadSampler(*sampler);
        if (const auto module = Find(store, ModuleID, serial)) contents.modules[serial] = ReadModule(store, *module);
    }
}

}  // namespace

bool operator==(const Contents& a, const Contents& b) {
    return std::tie(a.samplers, a.modules, a.strayChannels, a.otherObjects) ==
           std::tie(b.samplers, b.modules, b.strayChannels, b.otherObjects);
}

std::ostream& operator<<(std::ostream& stream, const Contents& contents) {
    for (const auto& [serial, value] : contents.samplers) stream << "sampler " << serial << " = " << value << ", ";
    for (const auto& [serial, minima] : contents.modules) {
        stream << "module " << serial << " = " << testing::PrintToString(minima) << ", ";
    }
    for (const int32_t minimum : contents.strayChannels) stream << "stray channel = " << minimum << ", ";
    return stream << contents.otherObjects << " other objects\n";
}

std::u16string TextFor(int32_t value) {
    // The value must not be negative, since the remainder becomes a length. 4 gives "efgh", 50
    // gives an empty text, and 9, a multiple of 3, gives 12,000 units.
    std::u16string text(value % 3 == 0 ? kLongText : value % 50, u' ');
    for (char16_t& unit : text) unit = u'a' + value++ % 23;
    return text;
}

HRESULT FindAny(IhwsStorage& store, const _GUID& classID, Ref<IhwsObject>& object) {
    Ref<IhwsQuery> query;
    HWS_RETURN_IF_FAILED(store.CreateObjectQuery(classID, false, hwsQueryAnd, query.put()));
    return FindFirst(store, *query, object);
}

HRESULT FindBySerial(IhwsStorage& store, const _GUID& classID, uint32_t serial, Ref<IhwsObject>& object) {
    Ref<IhwsQuery> query;
    HWS_RETURN_IF_FAILED(store.CreateObjectQuery(classID, false, hwsQueryAnd, query.put()));

    // The stored number is one more, so that another client's half-made object never matches.
    HWS_RETURN_IF_FAILED(query->AddU32Term(classID == SamplerID ? SamplerU32Tag : DeviceSerialNumberTag, serial + 1));
    return FindFirst(store, *query, object);
}

std::vector<_GUID> FindStrayChannels(IhwsStorage& store) {
    std::vector<_GUID> strays;
    for (const _GUID& id : AllObjects(store)) {
        const Ref<IhwsObject> object = FindObject(store, id);
        Require(bool(object), "a listed object cannot be found");
        int32_t position = 0;
        const bool isChannel = object->IsType(1, &ChannelID, &position) == S_OK;
        // The order matters: the module reference is read only from channels, as other classes
        // need not have it.
        if (isChannel && TargetOf(*object, ChannelModuleTag) == GUID_NULL) strays.push_back(id);
    }
    return strays;
}

Contents ReadShelf(IhwsStorage& store, uint32_t shelf) {
    Contents contents;
    AddShelf(store, shelf, contents);
    return contents;
}

Contents ReadContents(IhwsStorage& store, uint32_t shelves) {
    Contents contents;
    for (uint32_t shelf = 0; shelf < shelves; ++shelf) AddShelf(store, shelf, contents);
    // A multiset keeps two strays with equal minima apart, and makes the order of listing
    // irrelevant.
    for (const _GUID& channel : FindStrayChannels(store)) contents.strayChannels.insert(MinimumOf(store, channel));

    // Whatever the model does not account for counts as other, including objects on shelves that
    // were not read and a second object with the same serial number. With one sampler, one module
    // of two channels and one stray, 5 are known, so a store of 6 objects has 1 other. The store
    // must not change during the reads, or the counts do not belong together.
    size_t known = contents.samplers.size() + contents.modules.size() + contents.strayChannels.size();
    for (const auto& [serial, minima] : contents.modules) known += minima.size();
    contents.otherObjects = AllObjects(store).size() - known;
    return contents;
}
