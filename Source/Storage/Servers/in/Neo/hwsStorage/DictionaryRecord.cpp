#include "Servers/in/Neo/hwsStorage/DictionaryRecord.h"

#include "hws/Attribute.h"

namespace {

constexpr uint32_t kMetaDataSchemaVersionTag = 0x58C00002;
constexpr uint32_t kDataSchemaVersionTag = 0x58C00003;

}  // namespace

void ChwsNeoDictionary::InitMetaClass() {
    CNeoMetaClass::Register({kNeoClassID,
                             kNeoNoClass,
                             "ChwsNeoDictionary",
                             {{HwObjectIDTag, "Identifier"},
                              {kMetaDataSchemaVersionTag, "MetaDataSchemaVersion"},
                              {kDataSchemaVersionTag, "DataSchemaVersion"}},
                             &New});
}

void ChwsNeoDictionary::DropMetaClass() noexcept {
    CNeoMetaClass::Unregister(kNeoClassID);
}

TNeoSwizzler<CNeoPersist> ChwsNeoDictionary::New(const CNeoMetaClass& metaClass) {
    return TNeoSwizzler<CNeoPersist>(new ChwsNeoDictionary(metaClass));
}

std::optional<_hwsStorageUpgrade> ChwsNeoDictionary::GetVersions() const {
    _hwsStorageUpgrade versions{};
    const bool isWhole = getValue(HwObjectIDTag, versions.dictionaryID) &&
                         getValue(kMetaDataSchemaVersionTag, versions.firstVersion) &&
                         getValue(kDataSchemaVersionTag, versions.secondVersion);
    return isWhole ? std::optional(versions) : std::nullopt;
}

void ChwsNeoDictionary::SetVersions(const _hwsStorageUpgrade& versions) {
    setValue(HwObjectIDTag, versions.dictionaryID);
    setValue(kMetaDataSchemaVersionTag, versions.firstVersion);
    setValue(kDataSchemaVersionTag, versions.secondVersion);
}
