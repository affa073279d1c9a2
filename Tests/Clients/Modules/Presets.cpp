/*
 * Defines a dictionary with one class, whose class object gets its own sampler children when it is
 * initialised. The same initialiser runs for class objects and for instances: the first are filled
 * with children, the second only call the hook that a test may have set.
 */
#include "Presets.h"

namespace {

// Null means no hook; a set hook stays in force until SetOnNewPreset replaces it or passes null.
void (*s_OnNewPreset)() = nullptr;

constexpr double kGains[] = {0.5, 1.5};
constexpr const char16_t* kLabels[] = {u"low", u"high"};

HRESULT FillDefault(hwsNewRecord& sampler) {
    HWS_RETURN_IF_FAILED(sampler.SetValue(SamplerF64Tag, 2.5));
    HWS_RETURN_IF_FAILED(sampler.SetValue(SamplerGuidTag, PresetID));
    HWS_RETURN_IF_FAILED(sampler.SetValue(SamplerF64ArrayTag, kGains));
    HWS_RETURN_IF_FAILED(sampler.SetValue(SamplerStringArrayTag, kLabels));

    // A constant without a type empties the attribute again.
    HWS_RETURN_IF_FAILED(sampler.SetValue(SamplerStringTag, u"text"));
    return sampler.SetValue(SamplerStringTag, {});
}

HRESULT InitializePreset(hwsNewRecord* record, int32_t isClassObject, _hwsInitializeMode, uint32_t) {
    if (!isClassObject) {
        // Instances get no children here, as the references are class-level.
        if (s_OnNewPreset) s_OnNewPreset();
        return S_OK;
    }
    hwsNewRecord* sampler = nullptr;
    HWS_RETURN_IF_FAILED(record->AddChild(PresetDefaultTag, SamplerID, &sampler));
    HWS_RETURN_IF_FAILED(FillDefault(*sampler));
    // Two adds under one array tag give two choices. Passing null asks for no record back, so
    // FillDefault's values go to the default sampler alone.
    HWS_RETURN_IF_FAILED(record->AddChild(PresetChoicesTag, SamplerID, nullptr));
    return record->AddChild(PresetChoicesTag, SamplerID, nullptr);
}

// InitializePreset sets no value for Icon.
constexpr _hwsAttributeRecord kPresetAttributes[] = {
    {"Default", PresetDefaultTag, hwsStaticStorage},
    {"Choices", PresetChoicesTag, hwsStaticStorage},
    {"Icon", PresetIconTag, hwsStaticStorage},
};
constexpr _hwsClassRecord kPreset{&PresetID, 300, &HwConfiguredClass, "Preset", InitializePreset, kPresetAttributes};

}  // namespace

// For a test: called from inside the initialiser of each new preset.
HWS_EXPORT void SetOnNewPreset(void (*onNewPreset)()) {
    s_OnNewPreset = onNewPreset;
}

HWS_DICTIONARY(presets, PresetsDictionaryID, 1, &kPreset);
