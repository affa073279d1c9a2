// Built at several values of VERSION, which is all that differs.
#include "Dictionaries.h"

namespace {

constexpr _hwsAttributeRecord kAttributes[] = {{"Name", NameTag}, {"FirstID", FirstIDTag}, {"Flag", ProductFlagTag}};
constexpr _hwsClassRecord kProduct{&ProductID, 720, &HwConfiguredClass, "Product", nullptr, kAttributes};
constexpr _hwsClassRecord kBundle{&BundleID, 721, &kProduct, "Bundle"};

}  // namespace

HWS_DICTIONARY(product, ProductDictionaryID, VERSION, &kProduct, &kBundle);
