#include "hws/Dictionary.h"
#include "hws/Utility.h"

namespace {

// The ids of the reference array with number 0.
constexpr uint32_t kExternalForm = hwsAttributeID(hwsReferenceArrayType, 0);
constexpr uint32_t kInternalForm = 0xE2C0C000;

uint32_t Convert(uint32_t attribute, uint32_t from, uint32_t to) {
    const uint32_t number = attribute & hwsHighestAttributeNumber;
    return attribute == (from | number) ? to | number : attribute;
}

}  // namespace

uint32_t hwsAttributeIDExternalToInternal(uint32_t attribute) {
    return Convert(attribute, kExternalForm, kInternalForm);
}

uint32_t hwsAttributeIDInternalToExternal(uint32_t attribute) {
    return Convert(attribute, kInternalForm, kExternalForm);
}
