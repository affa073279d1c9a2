#include "RackDictionary.h"

namespace {

constexpr uint32_t kSchemaVersion = 1;

constexpr _hwsAttributeRecord kDeviceAttributes[] = {
    {"Name", DeviceNameTag},
    {"SerialNumber", DeviceSerialNumberTag},
    {"Vendor", DeviceVendorTag, hwsStaticStorage, u"Example Instruments"},
};
constexpr _hwsClassRecord kDevice{&DeviceID, 100, &HwManagedClass, "Device", nullptr, kDeviceAttributes};

constexpr _hwsAttributeRecord kChassisAttributes[] = {
    {"SlotCount", ChassisSlotCountTag, hwsDynamicStorage, 8u},
    {"Modules", ChassisModulesTag},
};
constexpr _hwsClassRecord kChassis{&ChassisID, 101, &kDevice, "Chassis", nullptr, kChassisAttributes};

constexpr _hwsAttributeRecord kModuleAttributes[] = {
    {"Slot", ModuleSlotTag},
    {"ChannelCount", ModuleChannelCountTag, hwsDynamicStorage, 4u},
    {"Channels", ModuleChannelsTag},
};
constexpr _hwsClassRecord kModule{&ModuleID, 102, &kDevice, "Module", nullptr, kModuleAttributes};

constexpr _hwsAttributeRecord kChannelAttributes[] = {
    {"Name", ChannelNameTag},
    {"Index", ChannelIndexTag},
    {"Minimum", ChannelMinimumTag, hwsDynamicStorage, -10.0},
    {"Maximum", ChannelMaximumTag, hwsDynamicStorage, 10.0},
    {"Module", ChannelModuleTag},
};
constexpr _hwsClassRecord kChannel{&ChannelID, 103, &HwConfiguredClass, "Channel", nullptr, kChannelAttributes};

constexpr _hwsAttributeRecord kSamplerAttributes[] = {
    {"I32", SamplerI32Tag},
    {"U32", SamplerU32Tag},
    {"F64", SamplerF64Tag},
    {"String", SamplerStringTag},
    {"Reference", SamplerReferenceTag},
    {"Guid", SamplerGuidTag},
    {"Blob", SamplerBlobTag},
    {"I32Array", SamplerI32ArrayTag},
    {"U32Array", SamplerU32ArrayTag},
    {"F64Array", SamplerF64ArrayTag},
    {"StringArray", SamplerStringArrayTag},
    {"ReferenceArray", SamplerReferenceArrayTag},
    {"GuidArray", SamplerGuidArrayTag},
    {"Revision", SamplerRevisionTag, hwsStaticStorage, 7},
};
constexpr _hwsClassRecord kSampler{&SamplerID, 104, &HwConfiguredClass, "Sampler", nullptr, kSamplerAttributes};

}  // namespace

HWS_DICTIONARY(rack, RackDictionaryID, kSchemaVersion, &kDevice, &kChassis, &kModule, &kChannel, &kSampler);
