// One step of a cascade: which experts are shown the changes of one list, and in what order.
#include <map>
#include <vector>

#include "Changes/ChangeList.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

namespace {

// An expert is never shown its own changes. Its category says which other experts' it is spared.
bool IsResourceExpertApplicable(const _hwsChangeSource& source, const ChwsCfgResourceExpert& expert) {
    // Changes of category 2 object experts reach no resource expert. Those of category 3 object
    // experts reach a resource expert of category 3 but not one of category 2. An expert of
    // another category is shown nothing.
    if (source.id == expert.ID() || source.kind == hwsObjectExpert2Source) return false;
    if (expert.Category() == hwsExpertCategory2) return source.kind != hwsObjectExpert3Source;
    return expert.Category() == hwsExpertCategory3;
}

// Object experts of category 2 react only to what a client or the server wrote, so they never set
// each other off. Those of category 3 see everything except their own changes and those with a
// category 2 source of either kind.
bool IsObjectExpertApplicable(const _hwsChangeSource& source, const ChwsCfgObjectExpert& expert) {
    if (source.id == expert.ID() || source.kind == hwsObjectExpert2Source) return false;
    if (expert.Category() == hwsExpertCategory2)
        return source.kind == hwsClientSource || source.kind == hwsServerSource;
    return expert.Category() == hwsExpertCategory3 && source.kind != hwsResourceExpert2Source;
}

// Orders the experts by id rather than by address, so that they are called in the same order on
// each run. Experts with equal ids would share one entry in the maps below.
struct ByID {
    template <typename Expert>
    bool operator()(const Expert* a, const Expert* b) const {
        return a->ID() < b->ID();
    }
};

}  // namespace

// Borrows the changes that it routes.
class ChwsCfgConfiguration::XCascadeStep {
public:
    XCascadeStep(ChwsCfgConfiguration& configuration, const _hwsChangeSource& source, IhwsChangeList& derived)
        : m_Configuration(configuration), m_Experts(configuration.m_Experts), m_Source(source), m_Derived(derived) {}

    HRESULT RouteAdded(IhwsObject* object) { return Route(object, &Share::added); }
    HRESULT RouteRemoved(IhwsObject* object) { return Route(object, &Share::removed); }

    // A resource expert that cascades takes a modification in place of the object expert.
    HRESULT RouteModified(const _hwsCascadedModifyChange& change) {
        ChwsCfgResourceExpert* resourceExpert = nullptr;
        HWS_RETURN_IF_FAILED(FindResourceExpert(change.object, resourceExpert));
        // A resource expert that does not cascade hears of additions and removals alone, so the
        // modification goes on to the object expert.
        if (resourceExpert && resourceExpert->SupportsCascade()) {
            m_ResourceShares[resourceExpert].modified.push_back(&change);
            return S_OK;
        }

        ChwsCfgObjectExpert* objectExpert = nullptr;
        HWS_RETURN_IF_FAILED(m_Experts.FindObjectExpert(change.object, objectExpert));
        if (objectExpert && IsObjectExpertApplicable(m_Source, *objectExpert)) {
            m_ObjectShares[objectExpert].push_back(&change);
        }
        return S_OK;
    }

    // Experts that cascade get their whole share in one call and then leave the map, or the two
    // passes of CallOneByOne would tell them again. For the rest, additions come before the object
    // experts' modifications and removals after them. A failure ends the step at once.
    HRESULT CallExperts() {
        for (auto share = m_ResourceShares.begin(); share != m_ResourceShares.end();) {
            if (share->first->SupportsCascade()) {
                HWS_RETURN_IF_FAILED(CallAtOnce(*share->first, share->second));
                share = m_ResourceShares.erase(share);
            } else {
                ++share;
            }
        }
        HWS_RETURN_IF_FAILED(CallOneByOne(&Share::added, &ChwsCfgResourceExpert::AddResourceForObject));
        HWS_RETURN_IF_FAILED(CallObjectExperts());
        return CallOneByOne(&Share::removed, &ChwsCfgResourceExpert::RemoveResourceForObject);
    }

private:
    using Objects = std::vector<IhwsObject*>;
    using Modifications = std::vector<const _hwsCascadedModifyChange*>;

    // What one resource expert is to be shown.
    struct Share {
        Objects added;
        Objects removed;
        Modifications modified;
    };

    // Only the first of an object's resource experts takes part in cascades.
    HRESULT FindResourceExpert(IhwsObject* object, ChwsCfgResourceExpert*& expert) {
        // If the first expert is not applicable, the later ones are not tried, and `expert` keeps
        // the null that the caller put there.
        ChwsCfgExpertManager::ResourceExperts experts;
        HWS_RETURN_IF_FAILED(m_Experts.GetResourceExpertsForObject(object, experts));
        if (experts.empty() || !IsResourceExpertApplicable(m_Source, *experts.front())) return S_OK;

        // Without its library nobody could tell whether it cascades.
        expert = experts.front();
        return expert->LoadLibrary();
    }

    HRESULT Route(IhwsObject* object, Objects Share::*objects) {
        ChwsCfgResourceExpert* expert = nullptr;
        HWS_RETURN_IF_FAILED(FindResourceExpert(object, expert));
        if (expert) (m_ResourceShares[expert].*objects).push_back(object);
        return S_OK;
    }

    // Runs one call to an expert, then moves what it changed into m_Derived under the expert's own
    // source, by which the filters above judge it in the next generation. After a failed call
    // nothing is collected.
    template <typename Call>
    HRESULT CallAndCollect(ChwsCfgResourceExpert& expert, Call call) {
        {
            const ChwsCfgExpertManager::XExpertCall bracket(m_Experts, &expert);
            HWS_RETURN_IF_FAILED(call());
        }
        return m_Configuration.CollectExpertChanges(expert.Source(), m_Derived);
    }

    HRESULT CallAtOnce(ChwsCfgResourceExpert& expert, Share& share) {
        // Holds the instrumented objects until the expert has returned. The arrays passed to it
        // carry bare pointers, which stay good when this vector grows, since only the references
        // move.
        std::vector<Ref<IhwsObject>> held;
        const auto instrument = [&](IhwsObject* stored) {
            return held.emplace_back(m_Configuration.InstrumentObject(stored)).get();
        };

        // The stored pointers are overwritten in place and mean nothing once `held` is gone, so a
        // share can be used only once; CallExperts erases it after the call.
        for (IhwsObject*& object : share.added) object = instrument(object);
        for (IhwsObject*& object : share.removed) object = instrument(object);
        std::vector<_hwsModifiedObject> modified;
        modified.reserve(share.modified.size());
        for (const auto* change : share.modified) {
            modified.push_back({instrument(change->object), change->count, change->attributes});
        }

        return CallAndCollect(expert, [&] {
            return expert.CascadeChanges(share.added.size(), share.added.data(), share.removed.size(),
                                         share.removed.data(), modified.size(), modified.data());
        });
    }

    // `objects` and `tell` belong together: added with AddResourceForObject, removed with
    // RemoveResourceForObject. Changes are collected after each object, so m_Derived receives them
    // in the order of the calls.
    HRESULT CallOneByOne(Objects Share::*objects, HRESULT (ChwsCfgResourceExpert::*tell)(IhwsObject*, uint32_t)) {
        for (const auto& entry : m_ResourceShares) {
            ChwsCfgResourceExpert& expert = *entry.first;
            for (IhwsObject* stored : entry.second.*objects) {
                const Ref<IhwsObject> object = m_Configuration.InstrumentObject(stored);
                HWS_RETURN_IF_FAILED(CallAndCollect(expert, [&] { return (expert.*tell)(object.get(), 0); }));
            }
        }
        return S_OK;
    }

    HRESULT CallObjectExperts() {
        for (const auto& [expert, modifications] : m_ObjectShares) {
            // IsObjectExpertApplicable lets only categories 2 and 3 through, so whatever is not 2
            // is 3 here.
            const auto kind =
                expert->Category() == hwsExpertCategory2 ? hwsObjectExpert2Source : hwsObjectExpert3Source;
            const _hwsChangeSource source = MakeChangeSource(kind, expert->ID(), expert->Name().c_str());
            for (const auto* change : modifications) {
                const Ref<IhwsObject> object = m_Configuration.InstrumentObject(change->object);
                HWS_RETURN_IF_FAILED(
                    m_Experts.CascadeChangesForObject(object.get(), change->count, change->attributes));
                HWS_RETURN_IF_FAILED(m_Configuration.CollectExpertChanges(source, m_Derived));
            }
        }
        return S_OK;
    }

    ChwsCfgConfiguration& m_Configuration;
    ChwsCfgExpertManager& m_Experts;
    const _hwsChangeSource m_Source;
    IhwsChangeList& m_Derived;
    std::map<ChwsCfgResourceExpert*, Share, ByID> m_ResourceShares;
    std::map<ChwsCfgObjectExpert*, Modifications, ByID> m_ObjectShares;
};

// Answers with the changes that experts make in response to one list. Everything is routed before
// the first expert is called, so a failure in routing stops the step before any expert has acted.
HRESULT ChwsCfgConfiguration::CascadeChanges(_hwsChangeSource source, uint32_t addCount, IhwsObject* const* added,
                                             uint32_t removeCount, IhwsObject* const* removed, uint32_t modifyCount,
                                             const _hwsCascadedModifyChange* modified, IhwsChangeList** derived) {
    HWS_RETURN_IF_FAILED(HandOutNew<ChwsChangeList>(derived, hwsCascadeSource, HWS_CHANGELIST_SERVER_COMPOSITE));
    // Widened first, so that the sum of three 32-bit counts cannot wrap. CascadeToFixedPoint sets
    // the total to 0 and holds it against its limits.
    m_CascadedChanges += uint64_t{addCount} + removeCount + modifyCount;

    XCascadeStep step(*this, source, **derived);
    for (uint32_t index = 0; index < addCount; ++index) HWS_RETURN_IF_FAILED(step.RouteAdded(added[index]));
    for (uint32_t index = 0; index < removeCount; ++index) HWS_RETURN_IF_FAILED(step.RouteRemoved(removed[index]));
    for (uint32_t index = 0; index < modifyCount; ++index) HWS_RETURN_IF_FAILED(step.RouteModified(modified[index]));
    return step.CallExperts();
}
