/*
 * Describes a dictionary of one class in constant tables. The attribute table supplies the plain
 * values, while the two reference attributes have none there: the Initialize callback fills them
 * by making child objects. The class record joins the table and the callback, and the dictionary
 * macro publishes that record.
 */
#include "PresetDictionary.h"

namespace {

constexpr uint8_t kBytes[] = {1, 2, 3};
constexpr int32_t kIntegers[] = {-1, 2, -3, 4, -5};
constexpr uint32_t kUnsigned[] = {6};
constexpr double kDoubles[] = {0.5, 1.5};
constexpr const char16_t* kTexts[] = {u"a", u"", u"bc"};
constexpr _GUID kGuids[] = {kPresetGuid, PresetID};

// The last name is split in two because a hex escape takes in every hex digit that follows, and
// the "e" is one. That attribute is also the only dynamic one.
constexpr _hwsAttributeRecord kAttributes[] = {
    {"I32", SamplerI32Tag, hwsStaticStorage, -7},
    {"U32", SamplerU32Tag, hwsStaticStorage, 8u},
    {"F64", SamplerF64Tag, hwsStaticStorage, 2.5},
    {"String", SamplerStringTag, hwsStaticStorage, u"preset"},
    {"Reference", SamplerReferenceTag, hwsStaticStorage},
    {"Guid", SamplerGuidTag, hwsStaticStorage, kPresetGuid},
    {"Blob", SamplerBlobTag, hwsStaticStorage, kBytes},
    {"I32Array", SamplerI32ArrayTag, hwsStaticStorage, kIntegers},
    {"U32Array", SamplerU32ArrayTag, hwsStaticStorage, kUnsigned},
    {"F64Array", SamplerF64ArrayTag, hwsStaticStorage, kDoubles},
    {"StringArray", SamplerStringArrayTag, hwsStaticStorage, kTexts},
    {"ReferenceArray", SamplerReferenceArrayTag, hwsStaticStorage},
    {"GuidArray", SamplerGuidArrayTag, hwsStaticStorage, kGuids},
    {"Gr\xF6\xDF"
     "e",
     SamplerRevisionTag, hwsDynamicStorage, 3},
};

// The class refers to one channel, and lists two more.
HRESULT Initialize(hwsNewRecord* record, int32_t isClassObject, _hwsInitializeMode, uint32_t) {
    // Without this check, every new object of the class would get three channels of its own.
    if (!isClassObject) return S_OK;
    HWS_RETURN_IF_FAILED(record->AddChild(SamplerReferenceTag, ChannelID, nullptr));
    HWS_RETURN_IF_FAILED(record->AddChild(SamplerReferenceArrayTag, ChannelID, nullptr));
    return record->AddChild(SamplerReferenceArrayTag, ChannelID, nullptr);
}

constexpr _hwsClassRecord kPreset{&PresetID, kPresetNeoID, &HwConfiguredClass, "Preset", Initialize, kAttributes};

}  // namespace

HWS_DICTIONARY(preset, PresetDictionaryID, 1, &kPreset);
