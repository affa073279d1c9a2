#include "Presets.h"

namespace {

HRESULT InitializePreset(hwsNewRecord* record, int32_t isClassObject, _hwsInitializeMode, uint32_t) {
    if (!isClassObject) return S_OK;
    HWS_RETURN_IF_FAILED(record->AddChild(PresetDefaultTag, SamplerID, nullptr));
    HWS_RETURN_IF_FAILED(record->AddChild(PresetChoicesTag, SamplerID, nullptr));
    return record->AddChild(PresetChoicesTag, SamplerID, nullptr);
}

constexpr _hwsAttributeRecord kPresetAttributes[] = {
    {"Default", PresetDefaultTag, hwsStaticStorage},
    {"Choices", PresetChoicesTag, hwsStaticStorage},
    {"Icon", PresetIconTag, hwsStaticStorage},
};
constexpr _hwsClassRecord kPreset{&PresetID, 300, &HwConfiguredClass, "Preset", InitializePreset, kPresetAttributes};

}  // namespace

HWS_DICTIONARY(presets, PresetsDictionaryID, 1, &kPreset);
