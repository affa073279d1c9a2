// The ids of the dictionaries whose builds the tests exchange.
#pragma once

#include <cstdint>

#include "hws/Dictionary.h"

constexpr _GUID SchemaTestID(uint32_t number) {
    return {0x7C000000 + number, 0x2222, 0x4333, {0x84, 1, 2, 3, 4, 5, 6, 7}};
}

// plantdd.out, at versions 1 and 2. Pumps and valves are items.
inline constexpr _GUID PlantDictionaryID = SchemaTestID(1);
inline constexpr _GUID ItemID = SchemaTestID(700);
inline constexpr _GUID PumpID = SchemaTestID(701);
inline constexpr _GUID ValveID = SchemaTestID(702);  // from version 2
inline constexpr _GUID GaugeID = SchemaTestID(703);  // an item with a value of every type, the same in both versions

// Items, sites and products have these.
inline constexpr uint32_t NameTag = hwsAttributeID(hwsStringType, 100);
inline constexpr uint32_t FirstIDTag = hwsAttributeID(hwsGuidType, 101);  // the id that the object was born with
inline constexpr uint32_t PartnerTag = hwsAttributeID(hwsReferenceType, 102);
inline constexpr uint32_t PartsTag = hwsAttributeID(hwsReferenceArrayType, 103);

// A pump's.
inline constexpr uint32_t SpeedTag = hwsAttributeID(hwsU32Type, 110);        // 10 by default, then 20
inline constexpr uint32_t ModeNumberTag = hwsAttributeID(hwsI32Type, 111);   // version 1; the initialiser sets 7
inline constexpr uint32_t ModeNameTag = hwsAttributeID(hwsStringType, 111);  // version 2
inline constexpr uint32_t LimitTag = hwsAttributeID(hwsU32Type, 112);        // version 2
inline constexpr uint32_t GainTag = hwsAttributeID(hwsF64Type, 113);
inline constexpr uint32_t LabelsTag = hwsAttributeID(hwsStringArrayType, 114);
inline constexpr uint32_t RatingTag = hwsAttributeID(hwsU32Type, 115);        // class-level: 100 times the version
inline constexpr uint32_t ManualTag = hwsAttributeID(hwsReferenceType, 116);  // class-level: an item, "manual"
                                                                              // whose part is an item, "page"

// A gauge's, besides an item's.
inline constexpr uint32_t ReadingTag = hwsAttributeID(hwsI32Type, 120);
inline constexpr uint32_t CountTag = hwsAttributeID(hwsU32Type, 121);
inline constexpr uint32_t ScaleTag = hwsAttributeID(hwsF64Type, 122);
inline constexpr uint32_t ImageTag = hwsAttributeID(hwsBlobType, 123);
inline constexpr uint32_t ReadingsTag = hwsAttributeID(hwsI32ArrayType, 124);
inline constexpr uint32_t CountsTag = hwsAttributeID(hwsU32ArrayType, 125);
inline constexpr uint32_t ScalesTag = hwsAttributeID(hwsF64ArrayType, 126);
inline constexpr uint32_t UnitsTag = hwsAttributeID(hwsStringArrayType, 127);
inline constexpr uint32_t SourcesTag = hwsAttributeID(hwsGuidArrayType, 128);

// sitedd.out, which never changes but in the builds with parts. A booster is a pump.
inline constexpr _GUID SiteDictionaryID = SchemaTestID(2);
inline constexpr _GUID SiteID = SchemaTestID(710);
inline constexpr _GUID BoosterID = SchemaTestID(711);
inline constexpr uint32_t GuideTag = hwsAttributeID(hwsReferenceType, 130);  // class-level, in the builds with parts

// productdd.out, the configured-product dictionary, at versions 2 to 5. A bundle is a product.
inline constexpr _GUID ProductDictionaryID{
    0xC96744A1, 0x34A0, 0xB615, {0xE2, 0xB3, 0x17, 0x48, 0xCD, 0xAC, 0x48, 0x72}};
inline constexpr _GUID ProductID{0xA37414E2, 0xE1DE, 0x3C02, {0x8B, 0x46, 0xB5, 0xD4, 0xAE, 0x81, 0xCE, 0xF9}};
inline constexpr _GUID BundleID = SchemaTestID(721);
inline constexpr uint32_t ProductFlagTag = 0x58C00025;

// hwdd.out, the core dictionary, at version 2.
inline constexpr _GUID NoteID = SchemaTestID(730);

inline constexpr _hwsAttributeRecord kCommonAttributes[] = {
    {"Name", NameTag}, {"FirstID", FirstIDTag}, {"Partner", PartnerTag}, {"Parts", PartsTag}};
