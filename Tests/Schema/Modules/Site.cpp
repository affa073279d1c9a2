#include "Dictionaries.h"

namespace {

constexpr _hwsClassRecord kPump{&PumpID, 701};
constexpr _hwsClassRecord kSite{&SiteID, 710, &HwConfiguredClass, "Site", nullptr, kCommonAttributes};
constexpr _hwsClassRecord kBooster{&BoosterID, 711, &kPump, "Booster"};

}  // namespace

HWS_DICTIONARY(site, SiteDictionaryID, 1, &kSite, &kBooster);
