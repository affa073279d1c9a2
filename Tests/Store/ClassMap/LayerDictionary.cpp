// Built three times, with LAYER from 0 to 2, and once with CLASH, whose one class claims the kit id of the lower
// layer's parent under a GUID of its own.
#include "Layers.h"

#ifdef CLASH
namespace {

constexpr _GUID kClashDictionaryID = LayerDictionaryID(9);
constexpr _GUID kClashID = LayerClassID(40);
constexpr _hwsClassRecord kClash{&kClashID, LayerNeoID(0), &HwConfiguredClass, "Clash"};

}  // namespace

HWS_DICTIONARY(clash, kClashDictionaryID, 1, &kClash);
#else
namespace {

constexpr _GUID kDictionaryID = LayerDictionaryID(LAYER);
constexpr int32_t kFirst = 2 * LAYER;
constexpr _GUID kIDs[] = {LayerClassID(kFirst - 1), LayerClassID(kFirst), LayerClassID(kFirst + 1)};

constexpr _hwsAttributeRecord kAttributes[] = {{"Layer", LayerTag(LAYER), hwsDynamicStorage, 10U + LAYER}};
constexpr _hwsClassRecord kBase = LAYER == 0 ? HwConfiguredClass : _hwsClassRecord{&kIDs[0], LayerNeoID(kFirst - 1)};
constexpr _hwsClassRecord kParent{&kIDs[1], LayerNeoID(kFirst), &kBase, "Parent", nullptr, kAttributes};
constexpr _hwsClassRecord kChild{&kIDs[2], LayerNeoID(kFirst + 1), &kParent, "Child"};

}  // namespace

#if LAYER == 0
HWS_DICTIONARY(lower, kDictionaryID, 1, &kChild, &kParent);
#elif LAYER == 1
HWS_DICTIONARY(middle, kDictionaryID, 1, &kChild, &kParent);
#else
HWS_DICTIONARY(upper, kDictionaryID, 1, &kChild, &kParent);
#endif
#endif
