// Random transactions on a configuration, each commit's list streamed to a second store, which must then hold the same
// objects with the same values. A commit that an expert refuses leaves everything as it was before the transaction.
// Among the steps: class-level writes, lists from elsewhere whose child records name what an initialiser made, and
// undoing on the second store a list whose removal freed an id that a later list gave to another object.
//
// HWS_REPLICA_SEEDS sets how many seeds run, each of kCommits commits; CI runs a few.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "Changes/ChangeList.h"
#include "Configuration/ConfigurationFixture.h"
#include "Store/Storage/Family.h"
#include "Support/Install.h"
#include "Support/StreamedList.h"
#include "Support/StubObject.h"
#include "Values/ChwsValue.h"
#include "Values/ObjectValue.h"

namespace {

constexpr int kCommits = 40;

constexpr uint32_t kTags[] = {
    SamplerI32Tag,         SamplerU32Tag,       SamplerF64Tag,       SamplerStringTag,
    SamplerGuidTag,        SamplerI32ArrayTag,  SamplerU32ArrayTag,  SamplerF64ArrayTag,
    SamplerStringArrayTag, SamplerGuidArrayTag, SamplerReferenceTag, SamplerReferenceArrayTag,
};

constexpr uint32_t kParentTags[] = {kEldestTag, kOthersTag};
constexpr uint32_t kChildTags[] = {kAgeTag};

// Every value of every object, and the class-level values, by id.
using State = std::map<_GUID, std::vector<ChwsValue>>;

_GUID ClassIDOf(IhwsObject& object) {
    _GUID classID = GUID_NULL;
    EXPECT_OK(object.GetGuid(HwClassIDTag, &classID));
    return classID;
}

// An object of a list from elsewhere, which this process has only by its id and class.
class Stranger final : public StubObject {
public:
    Stranger(const _GUID& id, Ref<IhwsClass> type) : StubObject(id), m_Class(std::move(type)) {}

    HRESULT GetClass(IhwsClass** type) override {
        *type = Ref<IhwsClass>(m_Class).detach();
        return S_OK;
    }

private:
    Ref<IhwsClass> m_Class;
};

int Seeds() {
    const char* text = std::getenv("HWS_REPLICA_SEEDS");
    return text ? std::max(1, std::atoi(text)) : 3;
}

Ref<IhwsObject> ClassObject(IhwsStorage& store, const _GUID& classID = SamplerID) {
    Ref<IhwsObject> object;
    if (const auto fast = TryQuery<IhwsFastStorage>(&store)) fast->GetObject(classID, classID, object.put());
    return object;
}

template <size_t n>
std::vector<uint32_t> Tags(const uint32_t (&tags)[n]) {
    return {tags, tags + n};
}

std::vector<uint32_t> TagsOf(const _GUID& classID) {
    if (classID == kParentID) return Tags(kParentTags);
    if (classID == kChildID) return Tags(kChildTags);
    EXPECT_EQ(classID, SamplerID);
    return Tags(kTags);
}

// The objects of a store, less the child that the parents' class object made, which is each store's own.
std::vector<_GUID> ObjectsOf(IhwsStorage& store) {
    std::vector<_GUID> ids = AllObjects(store);
    if (const Ref<IhwsObject> parents = ClassObject(store, kParentID)) {
        ids.erase(std::remove(ids.begin(), ids.end(), TargetOf(*parents, kPatternTag)), ids.end());
    }
    return ids;
}

State Capture(IhwsStorage& store) {
    State state;
    for (const _GUID& id : ObjectsOf(store)) {
        const Ref<IhwsObject> object = FindObject(store, id);
        std::vector<ChwsValue>& values = state[id];
        values.emplace_back(ClassIDOf(*object));
        for (const uint32_t tag : TagsOf(ClassIDOf(*object))) {
            ChwsValue value;
            // A reference to a removed target cannot be read, and stays one to GUID_NULL.
            const HRESULT read = hwsGetObjectValue(object.get(), tag, &value);
            const bool dangles = (tag == SamplerReferenceTag || tag == kEldestTag) && read == HWS_E_OBJECT_NOT_FOUND;
            EXPECT_TRUE(Succeeded(read) || dangles) << std::hex << tag << " " << read;
            values.push_back(std::move(value));
        }
    }
    for (const auto& [classID, tag] : {std::pair(SamplerID, SamplerRevisionTag), std::pair(kParentID, kBuildTag)}) {
        if (const Ref<IhwsObject> type = ClassObject(store, classID)) {
            ChwsValue value;
            EXPECT_TRUE(Succeeded(hwsGetObjectValue(type.get(), tag, &value)));
            state[classID].push_back(std::move(value));
            EXPECT_EQ(IDOf(*type), classID);
        }
    }
    return state;
}

std::string Text(const _GUID& id) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x", id.Data1, id.Data2);
    return text;
}

// Where two states differ: the ids that only one has, and those whose values differ.
std::string Difference(const State& one, const State& other) {
    std::string text;
    for (const auto& [id, values] : one) {
        const auto found = other.find(id);
        if (found == other.end()) {
            text += " only first " + Text(id);
        } else if (found->second != values) {
            text += " differs " + Text(id) + " at";
            for (size_t k = 0; k < std::min(values.size(), found->second.size()); ++k)
                if (!(values[k] == found->second[k])) text += " " + std::to_string(k);
        }
    }
    for (const auto& entry : other)
        if (!one.count(entry.first)) text += " only second " + Text(entry.first);
    return text;
}

#define EXPECT_SAME(one, other, ...)                                                     \
    do {                                                                                 \
        const State first = (one), second = (other);                                     \
        EXPECT_TRUE(first == second) << Difference(first, second) << " " << __VA_ARGS__; \
    } while (false)

class Replica : public ConfigurationFixture, public testing::WithParamInterface<int> {
protected:
    Replica() : m_Random(GetParam()) {
        InstallDictionary(m_Root, "family_v1", kFamilyFileName);
        m_Replica = CreateStore(kOtherStoreURL);
        AddResourceExpert(1, SamplerID, kCascading);
        On(1, "Synchronize", [this](const ExpertCall&) { return m_Refuse ? HWS_E_TYPE_MISMATCH : S_OK; });
        // A list from elsewhere is shown to it as modifications.
        On(1, "Modified", [this](const ExpertCall&) { return m_RefuseGiven ? HWS_E_TYPE_MISMATCH : S_OK; });
        Start();
        AllClasses(*m_Replica);
        AllClasses(*m_Configuration);
        Make();  // so that the class objects are there on both sides
        EXPECT_OK(Commit());
        Follow();
        m_Applied.clear();
    }

    // Applies what was announced since the last call to the replica.
    void Follow() {
        for (const Ref<IhwsChangeList>& changes : Announced()) {
            const auto loaded = SavedAndLoaded(*changes);
            const HRESULT result = TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(loaded.get(), nullptr);
            ASSERT_OK(result) << m_Log;
            m_Applied.push_back(loaded);
        }
    }

    _GUID Pick(const std::vector<_GUID>& ids) {
        return ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(m_Random)];
    }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_Random); }

    // Ids spread over the whole order, for renames.
    _GUID FreshID() {
        return {static_cast<uint32_t>(Below(16)) << 28 | static_cast<uint32_t>(Below(1 << 20)), 0, 0, {}};
    }

    // The store gives new objects ids of its own choice, so every object that a step made at once takes one drawn from
    // the seed, and a seed makes the same run each time.
    // The copies that a clone made are taken in the order in which references reach them from `root`, since the ids
    // that the store gave them sort by chance.
    void Adopt(const std::vector<_GUID>& before, IhwsObject* root = nullptr) {
        const auto isNew = [&](const _GUID& id) {
            return id != GUID_NULL && !std::binary_search(before.begin(), before.end(), id);
        };
        std::vector<_GUID> order;
        if (root) order.push_back(IDOf(*root));
        for (size_t next = 0; next < order.size(); ++next) {
            const Ref<IhwsObject> object = Find(order[next]);
            const bool parent = ClassIDOf(*object) == kParentID;
            if (ClassIDOf(*object) == kChildID) continue;
            std::vector<_GUID> targets = {TargetOf(*object, parent ? kEldestTag : SamplerReferenceTag)};
            for (const _GUID& id : TargetsOf(*object, parent ? kOthersTag : SamplerReferenceArrayTag))
                targets.push_back(id);
            for (const _GUID& id : targets)
                if (isNew(id) && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
        }
        for (const _GUID& id : ObjectsOf(*m_Configuration))
            if (isNew(id) && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
        std::vector<Ref<IhwsObject>> made;
        for (const _GUID& id : order) made.push_back(Find(id));
        for (const Ref<IhwsObject>& object : made) Rename(*object);
    }

    void Rename(IhwsObject& made) {
        HRESULT renamed = S_FALSE;
        while (renamed != S_OK) {
            renamed = made.SetGuid(HwObjectIDTag, FreshID());
            ASSERT_TRUE(renamed == S_OK || renamed == HWS_E_INVALID_REQUEST) << std::hex << renamed;
        }
    }

    void Make() {
        const std::vector<_GUID> before = ObjectsOf(*m_Configuration);
        New();
        Adopt(before);
    }

    void Write(IhwsObject& object, const std::vector<_GUID>& ids) {
        const _GUID classID = ClassIDOf(object);
        if (classID == kChildID) {
            EXPECT_OK(object.SetI32(kAgeTag, Below(1000)));
            return;
        }
        if (classID == kParentID) {
            std::vector<Ref<IhwsObject>> held;
            std::vector<IhwsObject*> targets;
            for (int k = Below(3); k > 0; --k) targets.push_back(held.emplace_back(Find(Pick(ids))).get());
            if (Below(2)) {
                EXPECT_OK(object.SetReference(kEldestTag, targets.empty() ? nullptr : targets[0]));
            } else {
                EXPECT_OK(object.SetReferenceArray(kOthersTag, uint32_t(targets.size()), targets.data()));
            }
            return;
        }
        const int32_t n = Below(1000);
        const int32_t i32s[] = {n, -n, 7};
        const uint32_t u32s[] = {uint32_t(n), 3};
        const double f64s[] = {n / 8.0, -0.5};
        const std::u16string text = u"t" + std::u16string(static_cast<size_t>(Below(4)), u'x');
        const char16_t* strings[] = {text.c_str(), u""};
        const _GUID guids[] = {FreshID(), GUID_NULL};
        const uint32_t count = static_cast<uint32_t>(Below(3));
        switch (Below(12)) {
            case 0:
                EXPECT_OK(object.SetI32(SamplerI32Tag, n));
                break;
            case 1:
                EXPECT_OK(object.SetU32(SamplerU32Tag, uint32_t(n)));
                break;
            case 2:
                EXPECT_OK(object.SetF64(SamplerF64Tag, n / 4.0));
                break;
            case 3:
                EXPECT_OK(object.SetString(SamplerStringTag, text.c_str()));
                break;
            case 4:
                EXPECT_OK(object.SetGuid(SamplerGuidTag, FreshID()));
                break;
            case 5:
                EXPECT_OK(object.SetI32Array(SamplerI32ArrayTag, count, i32s));
                break;
            case 6:
                EXPECT_OK(object.SetU32Array(SamplerU32ArrayTag, std::min(count, 2u), u32s));
                break;
            case 7:
                EXPECT_OK(object.SetF64Array(SamplerF64ArrayTag, std::min(count, 2u), f64s));
                break;
            case 8:
                EXPECT_OK(object.SetStringArray(SamplerStringArrayTag, std::min(count, 2u), strings));
                break;
            case 9:
                EXPECT_OK(object.SetGuidArray(SamplerGuidArrayTag, std::min(count, 2u), guids));
                break;
            case 10: {
                const Ref<IhwsObject> target = Below(4) ? Find(Pick(ids)) : nullptr;
                EXPECT_OK(object.SetReference(SamplerReferenceTag, target.get()));
                break;
            }
            default: {
                std::vector<Ref<IhwsObject>> held;
                std::vector<IhwsObject*> targets;
                for (uint32_t k = 0; k < count + 1; ++k) targets.push_back(held.emplace_back(Find(Pick(ids))).get());
                EXPECT_OK(object.SetReferenceArray(SamplerReferenceArrayTag, uint32_t(targets.size()), targets.data()));
            }
        }
    }

    // One transaction of a few steps. The ids of objects that it removes are free for its renames.
    void Edit() {
        m_Log.clear();
        std::vector<_GUID> freed;
        std::set<_GUID> renamed;
        for (int step = 0, steps = 1 + Below(6); step < steps; ++step) {
            const std::vector<_GUID> ids = ObjectsOf(*m_Configuration);
            if (ids.empty()) {
                Make();
                continue;
            }
            const _GUID id = Pick(ids);
            const Ref<IhwsObject> object = Find(id);
            const int operation = Below(10);
            m_Log += std::to_string(operation) + "@" + Text(id) + " ";
            switch (operation) {
                case 0:
                    Make();
                    break;
                case 1: {
                    Ref<IhwsObject> clone;
                    EXPECT_OK(object->Clone(Below(2), clone.put()));
                    Adopt(ids, clone.get());
                    break;
                }
                case 2: {
                    if (ids.size() <= 2) break;
                    const HRESULT removed = m_Configuration->RemoveObject(id, nullptr);
                    if (Succeeded(removed) && !renamed.count(id)) freed.push_back(id);
                    // The list removes an object that it did not add: undoing it gives that object its id back.
                    if (removed == S_OK && !renamed.count(id)) m_Freeing.emplace_back(id, m_Applied.size());
                    break;
                }
                case 3: {
                    // An id that this transaction freed, or one that an earlier list did.
                    const bool takesFreed = !freed.empty() && Below(2);
                    const bool takesOld = !takesFreed && !m_Freed.empty() && Below(2);
                    const _GUID to = takesFreed ? freed.back() : takesOld ? m_Freed.back().first : FreshID();
                    m_Log += ">" + Text(to) + " ";
                    if (object->SetGuid(HwObjectIDTag, to) == S_OK) {
                        renamed.insert(to);
                        if (takesFreed) {
                            // The list that frees it also takes it, so undoing that list gives it back whole.
                            const auto freeing = std::find_if(m_Freeing.begin(), m_Freeing.end(),
                                                              [&](const auto& entry) { return entry.first == to; });
                            if (freeing != m_Freeing.end()) m_Freeing.erase(freeing);
                            freed.pop_back();
                        }
                        if (takesOld) m_Taking.push_back(m_Freed.back());
                    }
                    break;
                }
                case 4:
                    object->Revert();
                    break;  // It may not get its id back, which another has taken.
                case 5: {
                    const bool parents = Below(2);
                    EXPECT_OK(ClassObject(static_cast<IhwsStorage&>(*m_Configuration), parents ? kParentID : SamplerID)
                                  ->SetI32(parents ? kBuildTag : SamplerRevisionTag, Below(100)));
                    break;
                }
                default:
                    Write(*object, ids);
            }
        }
    }

    // An id that no object of the configuration has: one that an earlier list freed, now and then.
    _GUID UnusedID(std::vector<_GUID>& taken) {
        if (!m_Freed.empty() && Below(3) == 0) {
            const auto freed = m_Freed.back();
            if (!std::count(taken.begin(), taken.end(), freed.first) && !Find(freed.first)) {
                m_Taking.push_back(freed);
                taken.push_back(freed.first);
                return freed.first;
            }
        }
        _GUID id = FreshID();
        while (std::count(taken.begin(), taken.end(), id) || Find(id)) id = FreshID();
        taken.push_back(id);
        return id;
    }

    // A list from elsewhere adds a parent, whose initialiser makes three children, and names each child along its path
    // from the parent; it may also write to them, and to a sampler, whose expert may refuse the commit. Answers whether
    // the configuration took it; one that it refused leaves it as it was.
    bool AddFamily() {
        m_Log = "family ";
        std::vector<_GUID> taken;
        const auto list = MakeRef<ChwsChangeList>(hwsClientSource, GUID_NULL, u"remote");
        const auto parent = MakeRef<Stranger>(UnusedID(taken), ClassOf(*m_Configuration, kParentID));
        EXPECT_OK(list->AppendAddObject(parent.get(), /*initialise=*/true));
        std::vector<_hwsChildPathEntry> paths = {{kEldestTag, hwsSingleReference}, {kOthersTag, 0}, {kOthersTag, 1}};
        std::shuffle(paths.begin(), paths.end(), m_Random);
        for (const _hwsChildPathEntry& step : paths) {
            const auto child = MakeRef<Stranger>(UnusedID(taken), ClassOf(*m_Configuration, kChildID));
            m_Log += Text(IDOf(*child)) + " ";
            EXPECT_OK(list->AppendAddChildObject(parent.get(), child.get(), 1, &step));
            if (Below(2)) {
                const ChwsValue age(Below(100));
                EXPECT_OK(list->AppendModifyObject(child.get(), kAgeTag, nullptr, &age, false));
            }
        }
        std::vector<_GUID> samplers = ObjectsOf(*m_Configuration);
        samplers.erase(
            std::remove_if(samplers.begin(), samplers.end(),
                           [&](const _GUID& id) { return id == SamplerID || ClassIDOf(*Find(id)) != SamplerID; }),
            samplers.end());
        if (!samplers.empty() && Below(2)) {
            const ChwsValue number(Below(1000));
            const _GUID id = Pick(samplers);
            m_Log += "9@" + Text(id);
            EXPECT_OK(list->AppendModifyObject(Find(id).get(), SamplerI32Tag, nullptr, &number, false));
        }
        const State before = Capture(*m_Configuration);
        m_RefuseGiven = Below(5) == 0;
        const HRESULT result = m_Configuration->CommitChanges(SavedAndLoaded(*list).get(), nullptr);
        m_RefuseGiven = false;
        if (Succeeded(result)) return true;
        EXPECT_EQ(result, HWS_E_TYPE_MISMATCH) << m_Log;
        EXPECT_SAME(Capture(*m_Configuration), before, m_Log);
        EXPECT_THAT(Announced(), IsEmpty());
        m_Taking.clear();
        return false;
    }

    // Undoing on the replica a list whose removal freed an id that another object holds now is refused, gives no id
    // to two objects, and a revert takes the replica back to the configuration.
    void UndoAfterTaken(size_t list) {
        const HRESULT undone = m_Applied[list]->RevertChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get());
        EXPECT_TRUE(Failed(undone)) << std::hex << undone << " " << m_Log;
        const auto ids = AllObjects(*m_Replica);
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << m_Log;
        ASSERT_OK(m_Replica->Revert());
        EXPECT_SAME(Capture(*m_Replica), Capture(*m_Configuration), m_Log);
    }

    // After a transaction that the configuration took, whose lists the replica follows.
    void Took(size_t lists) {
        for (const auto& taking : m_Taking) {
            m_Freed.erase(std::remove(m_Freed.begin(), m_Freed.end(), taking), m_Freed.end());
            if (FindObject(*m_Replica, taking.first) && Below(2)) UndoAfterTaken(taking.second);
        }
        // A removal's list is known only where the transaction made one list.
        if (lists == 1) m_Freed.insert(m_Freed.end(), m_Freeing.begin(), m_Freeing.end());
        m_Taking.clear();
        m_Freeing.clear();
    }

    // A hostile list: a child record that would rename an object from before. The replica refuses it whole.
    void TryChildRecord() {
        const Ref<IhwsObject> parent = FindObject(*m_Replica, Pick(ObjectsOf(*m_Replica)));
        if (ClassIDOf(*parent) != SamplerID || TargetOf(*parent) == GUID_NULL) return;
        const auto list = MakeRef<ChwsChangeList>();
        const auto child = MakeRef<StubObject>(FreshID());
        const _hwsChildPathEntry step{SamplerReferenceTag, hwsSingleReference};
        ASSERT_OK(list->AppendAddChildObject(parent.get(), child.get(), 1, &step));
        EXPECT_EQ(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(SavedAndLoaded(*list).get(), nullptr),
                  HWS_E_INVALID_REQUEST);
    }

    // Undoing the lists on the replica, newest first, takes it back to where it began; undoing the oldest first is
    // refused where a later list took an id that it freed, and gives no id to two objects either way.
    void UndoAll(const State& start) {
        const Ref<IhwsChangeTarget> target = TryQuery<IhwsChangeTarget>(m_Replica.get());
        const HRESULT early = m_Applied.front()->RevertChanges(target.get());
        EXPECT_TRUE(early == S_OK || early == S_FALSE || early == HWS_E_INVALID_REQUEST) << early;
        const auto ids = AllObjects(*m_Replica);
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
        ASSERT_OK(m_Replica->Revert());

        for (auto list = m_Applied.rbegin(); list != m_Applied.rend(); ++list) {
            ASSERT_TRUE(Succeeded((*list)->RevertChanges(target.get())));
            ASSERT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
        }
        EXPECT_SAME(Capture(*m_Replica), start, "");
    }

    Ref<IhwsStorage> m_Replica;
    std::vector<Ref<ChwsChangeList>> m_Applied;
    std::vector<std::pair<_GUID, size_t>> m_Freed;    // ids that a removal of a list in m_Applied freed, and the list
    std::vector<std::pair<_GUID, size_t>> m_Freeing;  // what the transaction frees, as m_Freed will have it
    std::vector<std::pair<_GUID, size_t>> m_Taking;   // those of m_Freed that the transaction takes
    std::mt19937 m_Random;
    bool m_Refuse = false;
    bool m_RefuseGiven = false;  // a list from elsewhere
    std::string m_Log;           // what the transaction did
};

TEST_P(Replica, FollowsEveryCommitAndARefusalLeavesNothing) {
    const State start = Capture(*m_Replica);
    for (int commit = 0; commit < kCommits && !HasFailure(); ++commit) {
        SCOPED_TRACE(testing::Message() << "commit " << commit);
        const State before = Capture(*m_Configuration);
        Edit();
        m_Refuse = Below(5) == 0;
        const HRESULT result = Commit();
        m_Refuse = false;
        if (Failed(result)) {
            EXPECT_EQ(result, HWS_E_TYPE_MISMATCH);
            EXPECT_SAME(Capture(*m_Configuration), before, m_Log);
            EXPECT_THAT(Announced(), IsEmpty());
            m_Taking.clear();
            m_Freeing.clear();
            continue;
        }
        size_t lists = m_Applied.size();
        Follow();
        EXPECT_SAME(Capture(*m_Replica), Capture(*m_Configuration), m_Log);
        if (HasFailure()) break;
        Took(m_Applied.size() - lists);
        if (Below(4) == 0) TryChildRecord();
        if (Below(4) == 0) {
            lists = m_Applied.size();
            if (!AddFamily()) continue;
            Follow();
            EXPECT_SAME(Capture(*m_Replica), Capture(*m_Configuration), m_Log);
            Took(m_Applied.size() - lists);
        }
    }
    UndoAll(start);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Replica, testing::Range(1, 1 + Seeds()));

// A configuration whose announced lists a second store applies.
class Mirror : public ConfigurationFixture {
protected:
    // `experts` adds the experts that the configuration starts with.
    explicit Mirror(const std::function<void()>& experts = {}) {
        if (experts) experts();
        Start();
        AllClasses(*m_Replica);
    }

    HRESULT Follow() {
        HRESULT result = S_OK;
        for (const Ref<IhwsChangeList>& changes : Announced()) {
            const HRESULT applied =
                TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(SavedAndLoaded(*changes).get(), nullptr);
            if (Failed(applied)) result = applied;
        }
        return result;
    }

    Ref<IhwsStorage> m_Replica = CreateStore(kOtherStoreURL);
};

// An object that one list adds and removes is in no store, and a reference that the list wrote to it reads on both
// sides as one to a removed object.
TEST_F(Mirror, TakesAReferenceToAnObjectThatTheListAddsAndRemoves) {
    const _GUID holder = IDOf(*New());
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());

    for (const bool array : {false, true}) {
        SCOPED_TRACE(array ? "array" : "single");
        const Ref<IhwsObject> passing = New();
        IhwsObject* targets[] = {passing.get()};
        ASSERT_OK(array ? Find(holder)->SetReferenceArray(SamplerReferenceArrayTag, 1, targets)
                        : Find(holder)->SetReference(SamplerReferenceTag, passing.get()));
        ASSERT_EQ(m_Configuration->RemoveObject(IDOf(*passing), nullptr), S_FALSE);
        ASSERT_OK(Commit());
        EXPECT_OK(Follow());
        EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
    }
}

// A reference to an object that the list renames and then removes names it by its last id, which the other store
// knows by its key; whichever of the two records it meets first.
TEST_F(Mirror, TakesAReferenceToAnObjectThatTheListRenamesAndRemoves) {
    constexpr _GUID kTarget{0x20, 0, 0, {}}, kLast{0x40, 0, 0, {}};
    for (const _GUID& holder : {_GUID{0x10, 0, 0, {}}, _GUID{0x30, 0, 0, {}}}) {
        SCOPED_TRACE(holder.Data1);
        ASSERT_OK(New()->SetGuid(HwObjectIDTag, holder));
        ASSERT_OK(New()->SetGuid(HwObjectIDTag, kTarget));
        ASSERT_OK(Commit());
        ASSERT_OK(Follow());

        for (const bool array : {false, true}) {
            const Ref<IhwsObject> target = Find(kTarget);
            IhwsObject* targets[] = {target.get()};
            ASSERT_OK(array ? Find(holder)->SetReferenceArray(SamplerReferenceArrayTag, 1, targets)
                            : Find(holder)->SetReference(SamplerReferenceTag, target.get()));
        }
        ASSERT_OK(Find(kTarget)->SetGuid(HwObjectIDTag, kLast));
        ASSERT_OK(m_Configuration->RemoveObject(kLast, nullptr));
        ASSERT_OK(Commit());
        EXPECT_OK(Follow());
        EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
        ASSERT_OK(m_Configuration->RemoveObject(holder, nullptr));
        ASSERT_OK(Commit());
        ASSERT_OK(Follow());
    }
}

// An object takes the id of one that the list removed. A reference to the removed one stays no reference to it.
TEST_F(Mirror, TellsAReferenceToARemovedObjectFromOneToTheObjectThatTakesItsID) {
    const _GUID holder = IDOf(*New()), removed = IDOf(*New()), taker = IDOf(*New());
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());

    IhwsObject* targets[] = {Find(removed).detach(), Find(taker).detach()};
    ASSERT_OK(Find(holder)->SetReferenceArray(SamplerReferenceArrayTag, 2, targets));
    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, targets[0]));
    for (IhwsObject* target : targets) target->Release();
    ASSERT_OK(m_Configuration->RemoveObject(removed, nullptr));
    ASSERT_OK(Find(taker)->SetGuid(HwObjectIDTag, removed));
    ASSERT_OK(Commit());
    EXPECT_OK(Follow());
    EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
    EXPECT_THAT(TargetsOf(*FindObject(*m_Replica, holder), SamplerReferenceArrayTag), testing::ElementsAre(removed));
}

// Undoing such a list on the other store gives the removed object its id and its referrer back, and the object that
// took the id its own.
TEST_F(Mirror, UndoesAListInWhichAnObjectTookTheIDOfOneThatItRemoved) {
    const _GUID holder = IDOf(*New()), removed = IDOf(*New()), taker = IDOf(*New());
    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, Find(removed).get()));
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());
    const State before = Capture(*m_Replica);

    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, Find(taker).get()));
    ASSERT_OK(m_Configuration->RemoveObject(removed, nullptr));
    ASSERT_OK(Find(taker)->SetGuid(HwObjectIDTag, removed));
    ASSERT_OK(Commit());
    std::vector<Ref<ChwsChangeList>> lists;
    for (const Ref<IhwsChangeList>& changes : Announced()) lists.push_back(SavedAndLoaded(*changes));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_OK(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(lists[0].get(), nullptr));
    ASSERT_OK(lists[0]->RevertChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get()));
    ASSERT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
    EXPECT_EQ(Capture(*m_Replica), before);
    EXPECT_EQ(TargetOf(*FindObject(*m_Replica, holder)), removed);
    EXPECT_EQ(IDOf(*FindObject(*m_Replica, taker)), taker);
}

// A rename that an object expert refuses leaves the list as it was before it: a reference written before it still names
// the object by the id it keeps, and the id that it did not take names nothing in the list.
class RefusedRename : public Mirror {
protected:
    RefusedRename()
        : Mirror([this] {
              AddObjectExpert(1, SamplerID, "AttributeHooks = yes");
              On(1, "AfterSet", [this](const ExpertCall&) -> HRESULT { return m_Refuse ? E_INVALIDARG : S_OK; });
          }) {}

    bool m_Refuse = false;
};

TEST_F(RefusedRename, LeavesTheListAsItWas) {
    constexpr _GUID kRefused{0x7E57, 0, 0, {}};
    const _GUID holder = IDOf(*New());
    const _GUID renamed = IDOf(*New());
    const _GUID other = IDOf(*New());
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());

    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, Find(renamed).get()));
    m_Refuse = true;
    EXPECT_EQ(Find(renamed)->SetGuid(HwObjectIDTag, kRefused), E_INVALIDARG);
    m_Refuse = false;
    ASSERT_OK(Find(renamed)->SetI32(SamplerI32Tag, 3));
    // Another object takes the id that the first one did not, and keeps its own writes.
    ASSERT_OK(Find(other)->SetGuid(HwObjectIDTag, kRefused));
    ASSERT_OK(Find(kRefused)->SetI32(SamplerI32Tag, 4));
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());
    EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
    EXPECT_EQ(TargetOf(*FindObject(*m_Replica, holder)), renamed);
    EXPECT_EQ(I32Of(*FindObject(*m_Replica, renamed)), 3);
    EXPECT_EQ(I32Of(*FindObject(*m_Replica, kRefused)), 4);
}

// One object is renamed and removed, and another then takes the id that the first was given: the other store frees that
// id, with the first object, before the second takes it; whichever way the ids sort. Undoing the list there gives each
// its own id back.
TEST_F(Mirror, TakesAListInWhichAnObjectTookTheIDThatARemovedOneWasRenamedTo) {
    for (const _GUID& last : {_GUID{0x10, 0, 0, {}}, _GUID{0xF0000000, 0, 0, {}}}) {
        SCOPED_TRACE(last.Data1);
        const _GUID removed = IDOf(*New()), taker = IDOf(*New());
        ASSERT_OK(Commit());
        ASSERT_OK(Follow());
        const State before = Capture(*m_Replica);

        ASSERT_OK(Find(removed)->SetGuid(HwObjectIDTag, last));
        ASSERT_OK(m_Configuration->RemoveObject(last, nullptr));
        ASSERT_OK(Find(taker)->SetGuid(HwObjectIDTag, last));
        ASSERT_OK(Commit());
        const auto lists = Announced();
        ASSERT_EQ(lists.size(), 1u);
        const auto list = SavedAndLoaded(*lists[0]);
        EXPECT_OK(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(list.get(), nullptr));
        EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));

        ASSERT_OK(list->RevertChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get()));
        ASSERT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
        EXPECT_EQ(Capture(*m_Replica), before);
        ASSERT_OK(list->ApplyChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get()));
        ASSERT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
        ASSERT_OK(m_Configuration->RemoveObject(last, nullptr));
        ASSERT_OK(Commit());
        ASSERT_OK(Follow());
    }
}

}  // namespace
