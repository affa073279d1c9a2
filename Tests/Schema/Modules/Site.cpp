// Built as it is, and with PARTS at versions 1 and 2, where the site class has a guide whose parts are a leaf and a
// twig, and at version 2 a sprig after them. All are items of the plant dictionary.
#include "Dictionaries.h"

#ifndef PARTS
#define PARTS 0
#define VERSION 1
#endif

namespace {

#if PARTS
HRESULT InitializeSite(hwsNewRecord* site, int32_t isClassObject, _hwsInitializeMode, uint32_t) {
    if (!isClassObject) return S_OK;
    hwsNewRecord* guide = nullptr;
    HWS_RETURN_IF_FAILED(site->AddChild(GuideTag, ItemID, &guide));
    HWS_RETURN_IF_FAILED(guide->SetValue(NameTag, u"guide"));
    for (const char16_t* name : {u"leaf", u"twig", VERSION == 1 ? nullptr : u"sprig"}) {
        hwsNewRecord* part = nullptr;
        if (name) HWS_RETURN_IF_FAILED(guide->AddChild(PartsTag, ItemID, &part));
        if (part) HWS_RETURN_IF_FAILED(part->SetValue(NameTag, name));
    }
    return S_OK;
}

constexpr _hwsAttributeRecord kSiteAttributes[] = {
    {"Name", NameTag},
    {"FirstID", FirstIDTag},
    {"Partner", PartnerTag},
    {"Parts", PartsTag},
    {"Guide", GuideTag, hwsStaticStorage},
};
constexpr _hwsClassRecord kSite{&SiteID, 710, &HwConfiguredClass, "Site", InitializeSite, kSiteAttributes};
#else
constexpr _hwsClassRecord kSite{&SiteID, 710, &HwConfiguredClass, "Site", nullptr, kCommonAttributes};
#endif

constexpr _hwsClassRecord kPump{&PumpID, 701};
constexpr _hwsClassRecord kBooster{&BoosterID, 711, &kPump, "Booster"};

}  // namespace

HWS_DICTIONARY(site, SiteDictionaryID, VERSION, &kSite, &kBooster);
