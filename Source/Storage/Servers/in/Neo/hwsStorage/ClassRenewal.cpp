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

bool IsMarked(const CNeoPersist& record) {
    return (record.getStatus() & kNeoStatusClassPart) != 0;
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

bool ClassRenewal::IsPartOf(const CNeoPersist& owner, const CNeoPersist& record) const {
    if (record.isClassRecord()) return false;
    return IsMarked(record) || (owner.isClassRecord() && m_CountsUnmarked);
}

ClassRenewal::Tree ClassRenewal::CollectTree(int32_t rootID, const std::unordered_set<int32_t>& excluded) {
    Tree tree;
    if (Record root = m_Database.findByID(rootID, HwConfiguredNeoID, NeoDepth::Deep)) tree.push_back(std::move(root));
    std::unordered_set<int32_t> met{rootID};
    for (size_t next = 0; next < tree.size(); ++next) {
        const Record owner = tree[next];
        for (const int32_t id : AllTargetIDs(*owner)) {
            if (id == 0 || met.count(id) != 0 || excluded.count(id) != 0) continue;
            Record record = m_Database.findByID(id, HwConfiguredNeoID, NeoDepth::Deep);
            if (!record || !IsPartOf(*owner, *record)) continue;
            met.insert(id);
            tree.push_back(std::move(record));
        }
    }
    return tree;
}

ClassRenewal::Outline ClassRenewal::OutlineOf(const Tree& tree) {
    std::unordered_set<int32_t> members;
    for (const Record& record : tree) members.insert(record->getID());

    Outline outline;
    for (const Record& record : tree) {
        auto& places = outline[record->getID()];
        for (const CNeoMember* member : record->getMetaClass().getMembers()) {
            std::vector<int32_t> numbered;
            for (const int32_t id : TargetIDs(*record, member->getTag())) {
                if (id == 0) continue;
                const Record target = m_Database.findByID(id);
                if (!target) {
                    numbered.push_back(0);  // Most likely a part that a user removed, whose place stays.
                } else if (members.count(id) != 0 && IsPartOf(*record, *target)) {
                    numbered.push_back(id);
                }
            }
            if (!numbered.empty()) places.emplace(member->getTag(), std::move(numbered));
        }
    }
    return outline;
}

std::unordered_map<int32_t, int32_t> ClassRenewal::Match(const Outline& old, int32_t oldRootID,
                                                         const NewRecords& made) {
    std::unordered_map<int32_t, int32_t> matches;
    std::unordered_set<int32_t> visited{oldRootID};
    std::vector<std::pair<int32_t, Record>> next{{oldRootID, made.Main()}};
    while (!next.empty()) {
        const auto [oldID, record] = next.back();
        next.pop_back();
        const auto oldPlaces = old.find(oldID);
        for (const CNeoMember* member : record->getMetaClass().getMembers()) {
            const uint32_t tag = member->getTag();
            const std::vector<int32_t>* oldChildren = nullptr;
            if (oldPlaces != old.end()) {
                const auto found = oldPlaces->second.find(tag);
                if (found != oldPlaces->second.end()) oldChildren = &found->second;
            }
            size_t number = 0;
            for (const int32_t id : TargetIDs(*record, tag)) {
                Record child = id != 0 ? m_Database.findByID(id, HwConfiguredNeoID, NeoDepth::Deep) : Record();
                if (!child || !IsPartOf(*record, *child)) continue;
                const size_t place = number++;
                if (!oldChildren || place >= oldChildren->size()) continue;
                const int32_t oldChild = (*oldChildren)[place];
                if (oldChild == 0 || !visited.insert(oldChild).second) continue;
                matches.emplace(child->getID(), oldChild);
                next.emplace_back(oldChild, std::move(child));
            }
        }
    }
    return matches;
}

std::vector<ClassRenewal::Tree> ClassRenewal::CollectTrees(const std::set<int32_t>& roots,
                                                           const StayingClassRecords& staying) {
    std::vector<Record> rootRecords;
    for (const int32_t rootID : roots) {
        if (Record root = m_Database.findByID(rootID, HwConfiguredNeoID, NeoDepth::Deep)) rootRecords.push_back(root);
    }

    // Only a store written before parts were marked has class records that refer to none that is. The others are
    // asked for only when that could be so, since that may load their dictionaries.
    std::vector<Record> others;
    bool haveOthers = false;
    const auto stayingRecords = [&]() -> const std::vector<Record>& {
        if (!std::exchange(haveOthers, true)) others = staying(roots);
        return others;
    };
    bool isMarked = false;
    bool isUnmarked = false;
    const auto look = [&](const std::vector<Record>& owners) {
        for (const Record& owner : owners) {
            for (const int32_t id : AllTargetIDs(*owner)) {
                const Record target = id != 0 ? m_Database.findByID(id) : Record();
                if (!target || target->isClassRecord()) continue;
                (IsMarked(*target) ? isMarked : isUnmarked) = true;
            }
        }
    };
    look(rootRecords);
    if (isUnmarked && !isMarked) look(stayingRecords());
    m_CountsUnmarked = !isMarked;

    // What the renewed class records refer to themselves is theirs whoever else leads to it, but for what a class
    // record that stays refers to itself. Only past that can they meet what a user linked to another class object's
    // parts.
    std::unordered_set<int32_t> directParts;
    for (const Record& root : rootRecords) {
        for (const int32_t id : AllTargetIDs(*root)) {
            const Record target = id != 0 ? m_Database.findByID(id) : Record();
            if (target && IsPartOf(*root, *target)) directParts.insert(id);
        }
    }

    // So a part of a renewed class object that a class object which stays leads to is left over, as it is.
    std::unordered_set<int32_t> excluded;
    if (!directParts.empty()) {
        for (const Record& other : stayingRecords()) {
            std::unordered_set<int32_t> stops = directParts;
            for (const int32_t id : AllTargetIDs(*other)) stops.erase(id);
            for (const Record& part : CollectTree(other->getID(), stops)) excluded.insert(part->getID());
        }
    }

    std::vector<Tree> trees;
    for (const int32_t rootID : roots) {
        trees.push_back(CollectTree(rootID, excluded));
        for (const Record& part : trees.back()) excluded.insert(part->getID());  // The first one has it.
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
    m_Kept.clear();
    for (const Tree& each : trees) {
        for (const Record& part : each) (kept.count(part->getID()) == 0 ? going : m_Kept).push_back(part);
    }
    return going;
}

void ClassRenewal::TakeOverParts(const Tree& oldTree, NewRecords& made, std::unordered_set<int32_t>& kept) {
    if (oldTree.empty()) return;
    std::unordered_map<int32_t, Record> oldParts;
    for (size_t i = 1; i < oldTree.size(); ++i) oldParts.emplace(oldTree[i]->getID(), oldTree[i]);

    std::unordered_map<int32_t, Record> places;  // from the kit id of a new part to the old part that takes its place
    for (const auto& [newID, oldID] : Match(OutlineOf(oldTree), oldTree.front()->getID(), made)) {
        const auto old = oldParts.find(oldID);
        const Record part = m_Database.findByID(newID);
        _GUID id{};
        if (old == oldParts.end() || !part || kept.count(oldID) != 0) continue;
        const Record& record = old->second;
        if (record->isTemporary() || record->getClassID() != part->getClassID()) continue;
        if (!record->getValue(HwObjectIDTag, id)) continue;
        places.emplace(newID, record);
        kept.insert(oldID);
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
