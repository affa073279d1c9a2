// The core dictionary: the three classes that all others derive from.
#include "hws/Dictionary.h"

namespace {

constexpr uint32_t kSchemaVersion = 1;

constexpr _hwsAttributeRecord kConfiguredAttributes[] = {
    {"Identifier", HwObjectIDTag},
    {"ClassID", HwClassIDTag},
    {"BaseClassID", HwBaseClassIDTag, hwsStaticStorage},
};
constexpr _hwsClassRecord kConfigured{&HwConfiguredID, HwConfiguredNeoID, nullptr,
                                      "HwConfigured",  nullptr,           kConfiguredAttributes};

constexpr _hwsAttributeRecord kManagedAttributes[] = {{"ExpertID", HwExpertIDTag}};
constexpr _hwsClassRecord kManaged{&HwManagedID, HwManagedClass.neoID, &kConfigured, "HwManaged",
                                   nullptr,      kManagedAttributes};

constexpr _hwsClassRecord kDisplayed{&HwDisplayedID, HwDisplayedClass.neoID, &kConfigured, "HwDisplayed"};

}  // namespace

HWS_DICTIONARY(hw, RigDictionaryID, kSchemaVersion, &kConfigured, &kManaged, &kDisplayed);
