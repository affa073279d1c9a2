// Built once for each schema VERSION.
#include "hws/Dictionary.h"

namespace {

constexpr _GUID kDictionaryID{42, 0x3333, 0x4444, {0x85, 1, 2, 3, 4, 5, 6, 7}};
constexpr _GUID kClassID{43, 0x3333, 0x4444, {0x85, 1, 2, 3, 4, 5, 6, 7}};
constexpr _hwsClassRecord kClass{&kClassID, 900, &HwConfiguredClass, "Aging"};

}  // namespace

HWS_DICTIONARY(aging, kDictionaryID, VERSION, &kClass);
