#include "Servers/in/Neo/hwsStorage/ClassRenewal.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Servers/in/Neo/hwsStorage/NewRecords.h"

namespace {

using Record = ClassRenewal::Record;

// The kit ids that a member holds, in order: one for a reference, the elements of a reference array.
std::vector<int32_t> TargetIDs(CNeoPersist& record, uint32_t tag) {
    if (CNeoIDSwizzler reference; record.getValue(tag, reference)) return {reference.getID()};
    ENeoBlob* array = nullptr;
    if (AttributeTypeOfTag(tag) != hwsReferenceArrayType || !record.getValue(tag, array)) return {};
    return CopyElements<int32_t>(*array);
}

std::vector<int32_t> AllTargetIDs(CNeoPersist& record) {
    std::vector<int32_t> ids;
    for (const CNeoMember* member : record.getMetaClass().getMembers()) {
        const std::vector<int32_t> more = TargetIDs(record, member->getTag());
        ids.insert(ids.end(), more.begin(), more.end());
    }
    return ids;
}

bool IsPartOf(const CNeoPersist& owner, const CNeoPersist& record) {
    if (record.isClassRecord()) return false;
    return owner.isClassRecord() || (record.getStatus() & kNeoStatusClassPart) != 0;
}

// Points the references of a new record that lead to new parts at the old parts that took their places.
void Redirect(CNeoPersist& record, const std::unordered_map<int32_t, Record>& places) {
    for (const CNeoMember* member : record.getMetaClass().getMembers()) {
        const uint32_t tag = member->getTag();
        if (CNeoIDSwizzler reference; record.getValue(tag, reference)) {
            const auto taken = places.find(reference.getID());
            if (taken != places.end()) record.adopt(tag, *taken->second);
            continue;
        }
        ENeoBlob* array = nullptr;
        if (AttributeTypeOfTag(tag) != hwsReferenceArrayType || !record.getValue(tag, array)) continue;
        std::vector<int32_t> ids = CopyElements<int32_t>(*array);
        bool isChanged = false;
        for (int32_t& id : ids) {
            const auto taken = places.find(id);
            if (taken == places.end()) continue;
            id = taken->second->getID();
            isChanged = true;
        }
        if (isChanged) record.setValue(tag, ids.data(), ids.size() * sizeof(int32_t));
    }
}

}  // namespace

ClassRenewal::Tree ClassRenewal::CollectTree(int32_t rootID, const std::unordered_set<int32_t>& excluded) {
    Tree tree;
    if (Record root = m_Database.findByID(rootID, HwConfiguredNeoID, NeoDepth::Deep)) tree.push_back({root, {}});
    std::unordered_set<int32_t> met{rootID};
    for (size_t next = 0; next < tree.size(); ++next) {
        const Record owner = tree[next].record;
        const Place ownerPlace = tree[next].place;
        for (const CNeoMember* member : owner->getMetaClass().getMembers()) {
            const uint32_t tag = member->getTag();
            uint32_t number = 0;
            for (const int32_t id : TargetIDs(*owner, tag)) {
                if (id == 0 || met.count(id) != 0 || excluded.count(id) != 0) continue;
                Record record = m_Database.findByID(id, HwConfiguredNeoID, NeoDepth::Deep);
                if (!record) ++number;  // Most likely a part that a user removed, whose place stays.
                if (!record || !IsPartOf(*owner, *record)) continue;
                met.insert(id);
                Place place = ownerPlace;
                place.insert(place.end(), {tag, number++});
                tree.push_back({std::move(record), std::move(place)});
            }
        }
    }
    return tree;
}

std::vector<ClassRenewal::Tree> ClassRenewal::CollectTrees(const std::set<int32_t>& roots,
                                                           const StayingClassRecords& staying) {
    // What the renewed class records refer to themselves is theirs whoever else leads to it. Only past that can they
    // meet what a user linked to another class object's parts.
    std::unordered_set<int32_t> directParts;
    for (const int32_t rootID : roots) {
        if (Record root = m_Database.findByID(rootID, HwConfiguredNeoID, NeoDepth::Deep)) {
            for (const int32_t id : AllTargetIDs(*root)) directParts.insert(id);
        }
    }
    const bool mayMeetOthers = std::any_of(roots.begin(), roots.end(), [&](int32_t rootID) {
        const Tree tree = CollectTree(rootID);
        return std::any_of(tree.begin() + std::min<size_t>(tree.size(), 1), tree.end(),
                           [&](const Part& part) { return directParts.count(part.record->getID()) == 0; });
    });

    // So a part of a renewed class object that a class object which stays leads to is left over, as it is.
    std::unordered_set<int32_t> excluded;
    if (mayMeetOthers) {
        for (const Record& other : staying(roots)) {
            for (const Part& part : CollectTree(other->getID(), directParts)) excluded.insert(part.record->getID());
        }
    }

    std::vector<Tree> trees;
    for (const int32_t rootID : roots) {
        trees.push_back(CollectTree(rootID, excluded));
        for (const Part& part : trees.back()) excluded.insert(part.record->getID());  // The first one has it.
    }
    return trees;
}

std::vector<Record> ClassRenewal::Renew(const std::map<int32_t, NewRecords*>& renewals,
                                        const StayingClassRecords& staying) {
    std::set<int32_t> roots;
    for (const auto& [rootID, made] : renewals) roots.insert(rootID);
    const std::vector<Tree> trees = CollectTrees(roots, staying);

    std::unordered_set<int32_t> kept;
    auto tree = trees.begin();
    for (const auto& [rootID, made] : renewals) {
        if (made) TakeOverParts(*tree, *made, kept);
        ++tree;
    }

    std::vector<Record> going;
    for (const Tree& each : trees) {
        for (const Part& part : each) {
            if (kept.count(part.record->getID()) == 0) going.push_back(part.record);
        }
    }
    return going;
}

void ClassRenewal::TakeOverParts(const Tree& oldTree, NewRecords& made, std::unordered_set<int32_t>& kept) {
    std::map<std::pair<Place, int32_t>, Record> counterparts;
    const Tree newTree = CollectTree(made.Main()->getID());
    for (size_t i = 1; i < newTree.size(); ++i) {
        counterparts.emplace(std::pair(newTree[i].place, newTree[i].record->getClassID()), newTree[i].record);
    }

    std::unordered_map<int32_t, Record> places;  // from the kit id of a new part to the old part that takes its place
    for (size_t i = 1; i < oldTree.size(); ++i) {
        const Record& old = oldTree[i].record;
        _GUID id{};
        if (old->isTemporary() || kept.count(old->getID()) != 0 || !old->getValue(HwObjectIDTag, id)) continue;
        const auto counterpart = counterparts.find(std::pair(oldTree[i].place, old->getClassID()));
        if (counterpart == counterparts.end()) continue;
        places.emplace(counterpart->second->getID(), old);
        kept.insert(old->getID());
        counterparts.erase(counterpart);
    }
    TakePlaces(made, places);
}

void ClassRenewal::TakePlaces(NewRecords& made, const std::unordered_map<int32_t, Record>& places) {
    if (places.empty()) return;
    for (const Record& record : made.All()) Redirect(*record, places);
    for (const auto& [newID, old] : places) {
        old->takeValuesOf(*m_Database.findByID(newID));
        old->setStatus(old->getStatus() | kNeoStatusClassPart);
        made.Forget(newID);
    }
}
