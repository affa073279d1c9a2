#include "Probe.h"
#include "hws/Dictionary.h"

namespace {

constexpr _GUID kClassID{0x50524F42, 1, 2, {}};
constexpr _hwsAttributeRecord kAttributes[] = {{"Gain", hwsAttributeID(hwsI32Type, 100), hwsStaticStorage, GAIN}};
constexpr _hwsClassRecord kClass{&kClassID, 900, &HwConfiguredClass, "Probe", nullptr, kAttributes};

}  // namespace

HWS_DICTIONARY(probe, kProbeID, VERSION, &kClass);
