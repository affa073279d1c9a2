#include "Servers/in/Neo/hwsObject/GraphCopy.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include "Kit/Database.h"
#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Servers/in/Neo/hwsObject/Targets.h"
#include "Values/AttributeTypes.h"
#include "hws/Utility.h"

namespace {

using Record = TNeoSwizzler<CNeoPersist>;

constexpr uint32_t kKitBookkeepingTags[] = {0x5AC07563, 0xF2C00000, 0x4E507263, 0x58C07672};

template <typename Value>
void CopyValue(CNeoPersist& source, uint32_t tag, CNeoPersist& target) {
    Value value{};
    if (source.getValue(tag, value)) target.setValue(tag, value);
}

void CopyBlob(CNeoPersist& source, uint32_t tag, CNeoPersist& target) {
    ENeoBlob* blob = nullptr;
    if (source.getValue(tag, blob)) target.setValue(tag, *blob);
}

std::vector<int32_t> TargetIDsOf(CNeoPersist& source, uint32_t tag) {
    ENeoBlob* array = nullptr;
    return source.getValue(tag, array) ? CopyElements<int32_t>(*array) : std::vector<int32_t>();
}

// One call's copy. A record's copy is made empty when the record is first met and filled later from a work list, so
// cycles end and the length of a chain costs no stack. Whether a record can be copied depends on nothing but its own
// members, and is settled before its copy is made: there is never anything to take back.
class GraphCopy {
public:
    GraphCopy(CNeoDatabase& database, bool deep, bool deepArrays, std::vector<Record>& made)
        : m_Database(database), m_Deep(deep), m_DeepArrays(deepArrays), m_Made(made) {}

    bool CopyNeoObjectGraph(CNeoPersist& source, CNeoPersist& target) {
        if (!CanCopy(source)) return false;

        m_Copies.emplace(source.getID(), &target);
        m_Unfilled.emplace_back(&source, &target);
        while (!m_Unfilled.empty()) {
            const auto [original, copy] = std::move(m_Unfilled.back());
            m_Unfilled.pop_back();
            for (const CNeoMember* member : copy->getMetaClass().getMembers()) {
                if (IsCopyableNeoClassID(member->getTag())) CopyMember(*original, member->getTag(), *copy);
            }
        }
        return true;
    }

private:
    // Null unless the id leads to an object that has not been removed.
    Record FindObject(int32_t id) const {
        Record record = m_Database.findByID(id, HwConfiguredNeoID, NeoDepth::Deep);
        return record && !record->isClassRecord() && !record->isTemporary() ? std::move(record) : nullptr;
    }

    bool CanCopy(CNeoPersist& source) const {
        for (const CNeoMember* member : source.getMetaClass().getMembers()) {
            if (member->getDataType() == kOldReferenceArrayTypeCode) return false;
            if (!m_Deep || !m_DeepArrays || AttributeTypeOfTag(member->getTag()) != hwsReferenceArrayType) continue;

            for (const int32_t id : TargetIDsOf(source, member->getTag())) {
                if (!FindObject(id)) return false;
            }
        }
        return true;
    }

    // Null when the record cannot be copied.
    CNeoPersist* CopyOf(CNeoPersist& source) {
        const auto [entry, isNew] = m_Copies.try_emplace(source.getID(), nullptr);
        if (!isNew || !CanCopy(source)) return entry->second;

        Record another = source.getAnother();
        if (!another) return nullptr;

        _GUID id{};
        hwsCreateGuid(&id);
        CNeoPersist& copy = *m_Made.emplace_back(std::move(another));
        copy.setValue(HwObjectIDTag, id);
        m_Database.addObject(copy);
        m_Unfilled.emplace_back(&source, &copy);
        return entry->second = &copy;
    }

    void CopyMember(CNeoPersist& source, uint32_t tag, CNeoPersist& target) {
        switch (AttributeTypeOfTag(tag)) {
            case hwsI32Type:
                return CopyValue<int32_t>(source, tag, target);
            case hwsU32Type:
                return CopyValue<uint32_t>(source, tag, target);
            case hwsF64Type:
                return CopyValue<double>(source, tag, target);
            case hwsGuidType:
                return CopyValue<_GUID>(source, tag, target);
            case hwsStringType:
                return CopyValue<std::u16string>(source, tag, target);
            case hwsReferenceType:
                return CopyReference(source, tag, target);
            case hwsReferenceArrayType:
                return CopyReferenceArray(source, tag, target);
            default:
                return CopyBlob(source, tag, target);
        }
    }

    void CopyReference(CNeoPersist& source, uint32_t tag, CNeoPersist& target) {
        CNeoIDSwizzler reference;
        if (!m_Deep || !source.getValue(tag, reference)) return;

        // A target whose removal is pending reads as not found, so it has nothing to be copied from.
        CNeoPersist* const original = SafeGetSwizzlerObject(reference);
        if (!original || original->isTemporary()) return;
        if (const CNeoPersist* copy = CopyOf(*original)) target.adopt(tag, *copy);
    }

    void CopyReferenceArray(CNeoPersist& source, uint32_t tag, CNeoPersist& target) {
        if (!m_DeepArrays) return CopyBlob(source, tag, target);
        if (!m_Deep) return;

        std::vector<int32_t> copies;
        for (const int32_t id : TargetIDsOf(source, tag)) {
            if (const CNeoPersist* copy = CopyOf(*FindObject(id))) copies.push_back(copy->getID());
        }
        target.setValue(tag, copies.data(), copies.size() * sizeof(int32_t));
    }

    CNeoDatabase& m_Database;
    const bool m_Deep;
    const bool m_DeepArrays;
    std::vector<Record>& m_Made;                              // Keeps the copies alive for the two below.
    std::unordered_map<int32_t, CNeoPersist*> m_Copies;       // By the kit id of the source.
    std::vector<std::pair<Record, CNeoPersist*>> m_Unfilled;  // Sources, each with its copy.
};

}  // namespace

bool IsCopyableNeoClassID(uint32_t tag) {
    return tag != HwObjectIDTag && tag != HwNeoIDKeyTag &&
           std::count(std::begin(kKitBookkeepingTags), std::end(kKitBookkeepingTags), tag) == 0;
}

bool CloneNeoObject(CNeoPersist& source, bool deep, bool deepArrays, CNeoPersist& target, std::vector<Record>& made) {
    return GraphCopy(*target.getDatabase(), deep, deepArrays, made).CopyNeoObjectGraph(source, target);
}
