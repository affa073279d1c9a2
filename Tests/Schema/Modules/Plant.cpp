// Built with VERSION 1 and 2, and once with REFUSING, where no pump can be made.
#include "Dictionaries.h"

namespace {

HRESULT InitializePump(hwsNewRecord* pump, int32_t isClassObject, _hwsInitializeMode, uint32_t) {
    // Ordinary pumps leave here; only the class object gets the parts and the rating below. The
    // refusing build therefore still makes its class object, and fails for each pump.
    if (!isClassObject) {
        if (REFUSING) return E_NOTIMPL;
        // The numeric mode exists in version 1 only. Version 2 declares a text under the same
        // attribute number, with a default, and needs nothing set.
        return VERSION == 1 ? pump->SetValue(ModeNumberTag, 7) : S_OK;
    }

    hwsNewRecord* manual = nullptr;
    hwsNewRecord* page = nullptr;
    // The manual belongs to the class object and the page to the manual. Any failure is returned
    // at once, with the later steps left undone.
    HWS_RETURN_IF_FAILED(pump->AddChild(ManualTag, ItemID, &manual));
    HWS_RETURN_IF_FAILED(manual->SetValue(NameTag, u"manual"));
    HWS_RETURN_IF_FAILED(manual->AddChild(PartsTag, ItemID, &page));
    HWS_RETURN_IF_FAILED(page->SetValue(NameTag, u"page"));
    // Gives 100 in version 1 and 200 in version 2, so a renewed class object can be told from an
    // old one.
    return pump->SetValue(RatingTag, 100U * VERSION);
}

constexpr _hwsAttributeRecord kPumpAttributes[] = {
    {"Speed", SpeedTag, hwsDynamicStorage, 10U * VERSION},
    {"Gain", GainTag},
    {"Labels", LabelsTag},
    {"Rating", RatingTag, hwsStaticStorage},
    {"Manual", ManualTag, hwsStaticStorage},
#if VERSION == 1
    {"Mode", ModeNumberTag},
#else
    {"Mode", ModeNameTag, hwsDynamicStorage, u"auto", 2},
    {"Limit", LimitTag, hwsDynamicStorage, 55U, 2},
#endif
};

constexpr _hwsAttributeRecord kGaugeAttributes[] = {
    {"Reading", ReadingTag}, {"Count", CountTag},       {"Scale", ScaleTag},
    {"Image", ImageTag},     {"Readings", ReadingsTag}, {"Counts", CountsTag},
    {"Scales", ScalesTag},   {"Units", UnitsTag},       {"Sources", SourcesTag},
};

constexpr _hwsClassRecord kItem{&ItemID, 700, &HwConfiguredClass, "Item", nullptr, kCommonAttributes};
constexpr _hwsClassRecord kPump{&PumpID, 701, &kItem, "Pump", InitializePump, kPumpAttributes};
constexpr _hwsClassRecord kValve{&ValveID, 702, &kItem, "Valve"};
constexpr _hwsClassRecord kGauge{&GaugeID, 703, &kItem, "Gauge", nullptr, kGaugeAttributes};

}  // namespace

// Version 1 has a null in the valve's place, so the class is compiled but not offered.
HWS_DICTIONARY(plant, PlantDictionaryID, VERSION, &kItem, &kPump, &kGauge, VERSION == 1 ? nullptr : &kValve);
