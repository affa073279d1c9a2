#include "Servers/in/Neo/hwsStorage/DowngradeObjects.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Servers/in/Neo/hwsStorage/NewRecords.h"

namespace {

constexpr int32_t kNoObject = 0;

template <typename Plain, typename Variant>
bool ReadAs(const CNeoPersist& record, uint32_t tag, Variant& value) {
    return record.getValue(tag, value.template emplace<Plain>());
}

bool HoldsReferences(const CNeoMember& member) {
    const _hwsAttributeType type = AttributeTypeOfTag(member.getTag());
    return type == hwsReferenceType || type == hwsReferenceArrayType;
}

}  // namespace

// An object gets its two ids when it is made.
bool DowngradeObjects::IsCopiedAttribute(const CNeoPersist& record, const CNeoMember& member) {
    const uint32_t tag = member.getTag();
    const bool isHeld = member.isPerObject() || record.isClassRecord();
    return isHeld && !member.isSkipped() && tag != HwObjectIDTag && tag != HwClassIDTag;
}

bool DowngradeObjects::ReadValue(CNeoPersist& record, uint32_t tag, Value& value) {
    if (CNeoIDSwizzler reference; record.getValue(tag, reference)) {
        value = Reference{reference.getID()};
        return true;
    }
    if (ENeoBlob* blob = nullptr; record.getValue(tag, blob)) {
        if (AttributeTypeOfTag(tag) == hwsReferenceArrayType) {
            value = CopyElements<Reference>(*blob);
        } else {
            value = Bytes(ElementsOf<char>(*blob), ElementsOf<char>(*blob) + blob->getLength());
        }
        return true;
    }
    return ReadAs<int32_t>(record, tag, value) || ReadAs<uint32_t>(record, tag, value) ||
           ReadAs<double>(record, tag, value) || ReadAs<_GUID>(record, tag, value) ||
           ReadAs<std::u16string>(record, tag, value);
}

HRESULT DowngradeObjects::SaveObjectToMemory(CNeoPersist& record, const ChwsNeoClassMap::XClassEntry& entry) {
    SavedObject& saved = m_Saved[record.getID()];
    saved.classID = entry.id;
    saved.neoClassID = entry.neoID;
    saved.isClassPart = (record.getStatus() & kNeoStatusClassPart) != 0;
    if (!record.getValue(HwObjectIDTag, saved.id)) return HWS_E_ATTRIBUTE_NOT_FOUND;

    for (const CNeoMember* member : record.getMetaClass().getMembers()) {
        if (!IsCopiedAttribute(record, *member)) continue;
        if (!ReadValue(record, member->getTag(), saved.values[member->getTag()])) return HWS_E_TYPE_MISMATCH;
    }
    return S_OK;
}

void DowngradeObjects::RememberClassObject(const ClassRenewal::Tree& tree) {
    _GUID classID{};
    if (tree.empty() || !tree.front()->getValue(HwObjectIDTag, classID)) return;
    OldClassObject& old = m_OldClassObjects[classID];
    old.neoID = tree.front()->getID();
    for (size_t i = 1; i < tree.size(); ++i) old.parts.insert(tree[i]->getID());
    old.outline = ClassRenewal(m_Database).OutlineOf(tree);
}

void DowngradeObjects::RenewClassObjects() {
    ClassRenewal renewal(m_Database);
    for (auto& [classID, old] : m_OldClassObjects) {
        ChwsNeoClassMap::XClassEntry* entry = nullptr;
        NewRecords made(m_Database, m_ClassMap);
        if (Failed(m_ClassMap.FindClass(classID, /*load=*/true, &entry)) || Failed(made.MakeClassObject(*entry))) {
            continue;  // Then the first lookup of the class makes it.
        }

        std::unordered_map<int32_t, ClassRenewal::Record> stayed;
        for (const auto& [newID, oldNeoID] : renewal.Match(old.outline, old.neoID, made)) {
            const auto part = m_Database.findByID(newID);
            const auto saved = m_Saved.find(oldNeoID);
            if (!part || old.parts.count(oldNeoID) == 0) continue;
            if (saved != m_Saved.end()) {
                if (saved->second.neoClassID != part->getClassID()) continue;
                part->setValue(HwObjectIDTag, saved->second.id);
                m_Redirection[oldNeoID] = part->getID();
                m_TakenParts.insert(oldNeoID);
            } else if (auto record = m_Database.findByID(oldNeoID)) {
                if (record->getClassID() != part->getClassID()) continue;
                stayed.emplace(newID, std::move(record));
            } else {
                continue;
            }
            old.parts.erase(oldNeoID);
        }
        renewal.TakePlaces(made, stayed);
        made.Keep();
    }

    // What is left has no counterpart.
    for (const auto& [classID, old] : m_OldClassObjects) {
        for (const int32_t oldNeoID : old.parts) {
            if (m_Saved.count(oldNeoID) != 0) {
                m_LostParts.insert(oldNeoID);
            } else if (const auto record = m_Database.findByID(oldNeoID)) {
                m_Database.removeObject(*record);
            }
        }
    }
}

HRESULT DowngradeObjects::CopyDowngradedObjects() {
    std::set<std::pair<_GUID, int32_t>> classes;
    for (const auto* entry : m_ClassMap.GetNeoClassIDs()) classes.emplace(entry->id, entry->neoID);

    for (const auto& [oldNeoID, saved] : m_Saved) {
        if (classes.count({saved.classID, saved.neoClassID}) == 0) continue;
        if (m_TakenParts.count(oldNeoID) != 0 || m_LostParts.count(oldNeoID) != 0) continue;
        HWS_RETURN_IF_FAILED(CreateInstanceWithIdentity(saved, oldNeoID));
    }
    for (const auto& [oldNeoID, newNeoID] : m_Redirection) {
        if (m_TakenParts.count(oldNeoID) != 0) continue;  // It has the values that its initialiser gave it.
        const auto record = m_Database.findByID(newNeoID);
        if (!record) return HWS_E_OBJECT_NOT_FOUND;
        WriteDowngradedValues(m_Saved.at(oldNeoID), *record);
    }
    return S_OK;
}

HRESULT DowngradeObjects::CreateInstanceWithIdentity(const SavedObject& saved, int32_t oldNeoID) {
    NewRecords made(m_Database, m_ClassMap);
    HWS_RETURN_IF_FAILED(made.MakeObject(saved.classID, saved.id, /*initialise=*/false));
    if (saved.isClassPart) made.Main()->setStatus(made.Main()->getStatus() | kNeoStatusClassPart);
    m_Redirection[oldNeoID] = made.Main()->getID();
    made.Keep();
    return S_OK;
}

void DowngradeObjects::WriteDowngradedValues(const SavedObject& saved, CNeoPersist& record) {
    for (const auto& [tag, value] : saved.values) {
        const CNeoMember* const member = record.getMetaClass().getMember(tag);
        if (member && IsCopiedAttribute(record, *member)) WriteValue(record, tag, value);
    }
}

void DowngradeObjects::FixDowngradedReferences(CNeoPersist& record) {
    for (const CNeoMember* member : record.getMetaClass().getMembers()) {
        Value value;
        if (!HoldsReferences(*member) || !ReadValue(record, member->getTag(), value)) continue;
        if (LeadsToSavedObject(value)) WriteValue(record, member->getTag(), value);
    }
}

bool DowngradeObjects::LeadsToSavedObject(const Value& value) const {
    const auto isSaved = [&](Reference reference) { return m_Saved.count(reference.neoID) != 0; };
    if (const auto* reference = std::get_if<Reference>(&value)) return isSaved(*reference);

    const auto& references = std::get<std::vector<Reference>>(value);
    return std::any_of(references.begin(), references.end(), isSaved);
}

// kNoObject for a target that was dropped.
int32_t DowngradeObjects::Translate(Reference reference) const {
    if (m_Saved.count(reference.neoID) == 0) return reference.neoID;
    const auto redirected = m_Redirection.find(reference.neoID);
    return redirected == m_Redirection.end() ? kNoObject : redirected->second;
}

template <typename Plain>
void DowngradeObjects::Write(CNeoPersist& record, uint32_t tag, const Plain& value) {
    record.setValue(tag, value);
}

void DowngradeObjects::Write(CNeoPersist& record, uint32_t tag, const Bytes& bytes) {
    record.setValue(tag, bytes.data(), bytes.size());
}

void DowngradeObjects::Write(CNeoPersist& record, uint32_t tag, const Reference& reference) {
    if (const auto target = m_Database.findByID(Translate(reference))) {
        record.adopt(tag, *target);
    } else {
        record.orphan(tag);
    }
}

void DowngradeObjects::Write(CNeoPersist& record, uint32_t tag, const std::vector<Reference>& references) {
    std::vector<int32_t> ids;
    for (const Reference reference : references) {
        if (const int32_t id = Translate(reference); id != kNoObject) ids.push_back(id);
    }
    record.setValue(tag, ids.data(), ids.size() * sizeof(int32_t));
}

void DowngradeObjects::WriteValue(CNeoPersist& record, uint32_t tag, const Value& value) {
    std::visit([&](const auto& held) { this->Write(record, tag, held); }, value);
}
