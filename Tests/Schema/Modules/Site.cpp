// Built as it is, and with PARTS at versions 1 and 2, where the site class has a guide whose part is a leaf. Both are
// items of the plant dictionary.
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
    hwsNewRecord* leaf = nullptr;
    HWS_RETURN_IF_FAILED(site->AddChild(GuideTag, ItemID, &guide));
    HWS_RETURN_IF_FAILED(guide->SetValue(NameTag, u"guide"));
    HWS_RETURN_IF_FAILED(guide->AddChild(PartsTag, ItemID, &leaf));
    return leaf->SetValue(NameTag, u"leaf");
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
