// A later core dictionary than the system's, with one class more.
#include "Dictionaries.h"

namespace {

constexpr _hwsAttributeRecord kIdentity[] = {{"Identifier", HwObjectIDTag}, {"ClassID", HwClassIDTag}};
constexpr _hwsClassRecord kRoot{&HwConfiguredID, HwConfiguredNeoID, nullptr, "HwConfigured", nullptr, kIdentity};
// The number is taken from the existing class, so this record describes that class again and does
// not add another.
constexpr _hwsClassRecord kManaged{&HwManagedID, HwManagedClass.neoID, &kRoot, "HwManaged"};
constexpr _hwsClassRecord kDisplayed{&HwDisplayedID, HwDisplayedClass.neoID, &kRoot, "HwDisplayed"};
// The one added class. It has the common attributes, so a note can carry a name like an item.
constexpr _hwsClassRecord kNote{&NoteID, 730, &kRoot, "Note", nullptr, kCommonAttributes};

}  // namespace

HWS_DICTIONARY(hw, RigDictionaryID, 2, &kRoot, &kManaged, &kDisplayed, &kNote);
