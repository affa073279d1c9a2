/*
 * Describes the classes Point and Sensor in constant tables and exports them as one dictionary
 * under BenchDictionaryID.
 */
#include "BenchDictionary.h"

namespace {

constexpr uint32_t kSchemaVersion = 1;

// Pairs each name with its tag from the header. The tag also carries the type, so the two cannot
// disagree.
constexpr _hwsAttributeRecord kPointAttributes[] = {
    {"Setting", PointSettingTag}, {"Slot", PointSlotTag},     {"Group", PointGroupTag}, {"Number", PointNumberTag},
    {"Gain", PointGainTag},       {"Offset", PointOffsetTag}, {"Name", PointNameTag},   {"Unit", PointUnitTag},
};
constexpr _hwsClassRecord kPoint{&PointID, 200, &HwConfiguredClass, "Point", nullptr, kPointAttributes};

constexpr _hwsAttributeRecord kSensorAttributes[] = {{"Point", SensorPointTag}};
constexpr _hwsClassRecord kSensor{&SensorID, 201, &HwConfiguredClass, "Sensor", nullptr, kSensorAttributes};

}  // namespace

HWS_DICTIONARY(bench, BenchDictionaryID, kSchemaVersion, &kPoint, &kSensor);
