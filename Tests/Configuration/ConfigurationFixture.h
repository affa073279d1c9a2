#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Configuration/Modules/Script.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"
#include "Support/StoreFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

// Scripted experts go by a digit, which is also the order of their ids. Expert 9 is the one whose removals may fail.
_GUID ExpertID(int number);

// Keeps the lists that it is handed.
class ListCollector final : public Implements<IhwsChangeListNotifier> {
public:
    HRESULT NotifyChanges(IhwsChangeList* changes) override;

    // Waits for the marker, and gives up the lists that came before it.
    std::vector<Ref<IhwsChangeList>> TakeUpTo(IhwsChangeList* marker);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    std::vector<Ref<IhwsChangeList>> m_Lists;
};

// "<kind>:<name>:<+, ~ or ->" for each record, in the order of the list.
std::vector<std::string> Describe(IhwsChangeList& changes);

// A root whose only experts are those that the test registers, and a configuration over its default store.
class ConfigurationFixture : public StoreFixture, public Script {
protected:
    using Reaction = std::function<HRESULT(const ExpertCall&)>;

    // What a resource expert offers besides IhwsResourceExpert.
    static inline const std::vector<const _GUID*> kPlain{};
    static inline const std::vector<const _GUID*> kCascading{&IID_IhwsResourceExpert4};

    ConfigurationFixture();
    ~ConfigurationFixture() override;

    // `keys` are further lines of the expert's section.
    void AddResourceExpert(int number, const _GUID& classID, const std::vector<const _GUID*>& offers = kPlain,
                           const std::string& keys = "");
    void AddObjectExpert(int number, const _GUID& classID, const std::string& keys = "");
    void RegisterExampleExperts();

    // Without a reaction an expert answers S_OK. Set them while no other task calls the experts.
    void On(int number, const std::string& operation, Reaction reaction);

    // The calls since it was last asked, as "<number> <operation> <numbers>", of an attribute only its number.
    // Initialize, SetConfiguration, Attach and Detach show only with `lifeCycle`.
    std::vector<std::string> Calls(bool lifeCycle = false);

    // Build makes the configuration and Start also gives it m_Store, which is opened or created if need be.
    void Build(uint32_t options = hwsOptionNoInitialExpertRun, bool offline = false);
    void Start(uint32_t options = hwsOptionNoInitialExpertRun, bool offline = false);
    void Stop();
    void Restart(uint32_t options = hwsOptionNoInitialExpertRun);

    // These go through the configuration.
    Ref<IhwsObject> New(const _GUID& classID = SamplerID) { return NewObject(*m_Configuration, classID); }
    Ref<IhwsObject> Find(const _GUID& id) { return FindObject(*m_Configuration, id); }
    HRESULT Commit() { return m_Configuration->Commit(0, nullptr); }
    _GUID CommitNew(const _GUID& classID = SamplerID);

    // The lists announced since it was last asked. It queues a marker to know that no more are on their way.
    std::vector<Ref<IhwsChangeList>> Announced();

    ChwsCfgConfiguration* m_Configuration = nullptr;
    Ref<IhwsRegistrar> m_Registrar;  // the process's, unless a test sets another before Build
    uint32_t m_LockPeriod = ChwsCfgTransactionLock::kPeriodMilliseconds;

private:
    HRESULT OnCall(const ExpertCall& call) override;
    bool Offers(const _GUID& expert, const _GUID& interfaceID) override;
    void AddExpert(const std::string& section, int number, const _GUID& classID, const std::string& keys);

    std::string m_ExampleRegistry;
    zo::bsl::osdep::SharedLibrary m_Module;
    std::map<_GUID, int> m_Numbers;
    std::map<_GUID, std::vector<const _GUID*>> m_Offers;
    std::map<std::pair<int, std::string>, Reaction> m_Reactions;
    const Ref<ListCollector> m_Collector = MakeRef<ListCollector>();

    std::mutex m_CallMutex;
    std::vector<std::string> m_Calls;
};
