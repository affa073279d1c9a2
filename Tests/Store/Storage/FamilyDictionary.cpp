/*
 * Defines a dictionary of three classes, with the initialisers that fill in their class objects
 * and instances while these are being made. The parent's gives the class object its static values,
 * and an instance its children. Before it adds those, it probes three calls that have to fail, one
 * of them through the refuser, a class derived from the parent whose own initialiser fails for
 * each instance.
 */
#include "Family.h"

namespace {

HRESULT InitializeParent(hwsNewRecord* record, int32_t isClassObject, _hwsInitializeMode mode, uint32_t) {
    if (isClassObject) {
        HWS_RETURN_IF_FAILED(record->SetValue(kBuildTag, BUILD));
        return record->AddChild(kPatternTag, kChildID, nullptr);
    }
    // In this mode a new parent stays without children, and the probes below are not run either.
    if (mode == hwsDoNotInitialize) return S_OK;

    // None of these may have any effect.
    if (record->SetValue(kBuildTag, 0) != HWS_E_ATTRIBUTE_NOT_FOUND ||
        record->SetValue(kEldestTag, 1.0) != HWS_E_TYPE_MISMATCH ||
        record->AddChild(kOthersTag, kRefuserID, nullptr) != kRefusal) {
        return E_UNEXPECTED;
    }

    hwsNewRecord* eldest = nullptr;
    HWS_RETURN_IF_FAILED(record->AddChild(kEldestTag, kChildID, &eldest));
    HWS_RETURN_IF_FAILED(eldest->SetValue(kAgeTag, kEldestAge));
    HWS_RETURN_IF_FAILED(record->AddChild(kOthersTag, kChildID, nullptr));
    return record->AddChild(kOthersTag, kChildID, nullptr);
}

HRESULT InitializeRefuser(hwsNewRecord* record, int32_t isClassObject, _hwsInitializeMode, uint32_t) {
    if (isClassObject) return S_OK;
    // The child is added before the failure, so that the refusal leaves something to discard.
    HWS_RETURN_IF_FAILED(record->AddChild(kEldestTag, kChildID, nullptr));
    return kRefusal;
}

constexpr _hwsAttributeRecord kParentAttributes[] = {
    {"Eldest", kEldestTag},
    {"Others", kOthersTag},
    {"Pattern", kPatternTag, hwsStaticStorage},
    {"Build", kBuildTag, hwsStaticStorage},
};
constexpr _hwsClassRecord kParent{&kParentID, 700, &HwConfiguredClass, "Parent", &InitializeParent, kParentAttributes};

constexpr _hwsAttributeRecord kChildAttributes[] = {{"Age", kAgeTag}};
constexpr _hwsClassRecord kChild{&kChildID, 701, &HwConfiguredClass, "Child", nullptr, kChildAttributes};

constexpr _hwsClassRecord kRefuser{&kRefuserID, 702, &kParent, "Refuser", &InitializeRefuser};

}  // namespace

HWS_DICTIONARY(family, kFamilyDictionaryID, VERSION, &kParent, &kChild, &kRefuser);
