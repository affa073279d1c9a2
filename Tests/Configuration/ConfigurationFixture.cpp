#include "Configuration/ConfigurationFixture.h"

#include <algorithm>
#include <regex>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/WideText.h"
#include "Support/Install.h"

namespace {

constexpr const char* kRegistryPath = "/c/zo-rt/system/hws.hwr";
constexpr uint32_t kAttributeNumberMask = 0x1FFF;

std::string Text(const _GUID& id) {
    return zo::bsl::String(ToWideString(id)).c_str();
}

class Describer final : public Implements<IhwsChangeDumper> {
public:
    HRESULT BeginDump() override { return S_OK; }
    HRESULT EndDump(HRESULT result) override { return result; }
    HRESULT DumpAddObjectChange(const _hwsChangeSource* source, const _GUID*, const _GUID*, IhwsObject*,
                                HRESULT) override {
        return Note(*source, '+');
    }
    HRESULT DumpRemoveObjectChange(const _hwsChangeSource* source, const _GUID*, const _GUID*, IhwsObject*,
                                   HRESULT) override {
        return Note(*source, '-');
    }
    HRESULT DumpModifyObjectChange(const _hwsChangeSource* source, const _GUID*, const _GUID*, IhwsObject*, uint32_t,
                                   const uint32_t*, const _hwsValue*, const _hwsValue*, uint32_t, HRESULT) override {
        return Note(*source, '~');
    }

    std::vector<std::string> lines;

private:
    HRESULT Note(const _hwsChangeSource& source, char what) {
        lines.push_back(std::to_string(source.kind) + ':' + zo::bsl::String(source.name).c_str() + ':' + what);
        return S_OK;
    }
};

}  // namespace

_GUID ExpertID(int number) {
    if (number == 9) return {0x67BD4C4D, 0x20DC, 0x42C2, {0xBA, 0x87, 0xB6, 0x26, 0x38, 0x7E, 0x8B, 0x08}};
    return {0x10000000U + number, 0x2222, 0x4333, {0x84, 1, 2, 3, 4, 5, 6, 7}};
}

HRESULT ListCollector::NotifyChanges(IhwsChangeList* changes) {
    const std::lock_guard lock(m_Mutex);
    m_Lists.emplace_back(changes);
    m_Arrived.notify_all();
    return S_OK;
}

std::vector<Ref<IhwsChangeList>> ListCollector::TakeUpTo(IhwsChangeList* marker) {
    std::unique_lock lock(m_Mutex);
    m_Arrived.wait(lock, [&] { return !m_Lists.empty() && m_Lists.back().get() == marker; });
    auto lists = std::exchange(m_Lists, {});
    lists.pop_back();
    return lists;
}

std::vector<std::string> Describe(IhwsChangeList& changes) {
    const auto describer = MakeRef<Describer>();
    changes.DumpChanges(describer.get());
    return describer->lines;
}

ConfigurationFixture::ConfigurationFixture() : m_ExampleRegistry(m_Root.Read(kRegistryPath)) {
    m_Root.Write(kRegistryPath, std::regex_replace(m_ExampleRegistry, std::regex(R"(\[\w+Expert\][^[]*)"), ""));
    InstallModule(m_Root, "scripted", "scripted.out");
    m_Module = zo::bsl::osdep::SharedLibrary(zo::bsl::WString(u"/c/zo-rt/system/scripted.out"), true, true);
    reinterpret_cast<SetScriptProc>(m_Module.getFunctionPointer(zo::bsl::String("SetScript"), false))(this);
}

ConfigurationFixture::~ConfigurationFixture() {
    m_Reactions.clear();
    Stop();
    EXPECT_EQ(liveExperts, 0);
}

void ConfigurationFixture::AddExpert(const std::string& section, int number, const _GUID& classID,
                                     const std::string& keys) {
    const std::string module = keys.find("Module") == std::string::npos ? "Module = scripted.out\n" : "";
    Register(m_Root,
             section + "\nID = " + Text(ExpertID(number)) + "\nClasses = " + Text(classID) + '\n' + module + keys);
    m_Numbers[ExpertID(number)] = number;
}

void ConfigurationFixture::AddResourceExpert(int number, const _GUID& classID, const std::vector<const _GUID*>& offers,
                                             const std::string& keys) {
    AddExpert("[ResourceExpert]", number, classID, keys);
    m_Offers[ExpertID(number)] = offers;
}

void ConfigurationFixture::AddObjectExpert(int number, const _GUID& classID, const std::string& keys) {
    AddExpert("[ObjectExpert]", number, classID, keys);
}

void ConfigurationFixture::RegisterExampleExperts() {
    m_Root.Write(kRegistryPath, m_ExampleRegistry);
}

void ConfigurationFixture::On(int number, const std::string& operation, Reaction reaction) {
    m_Reactions[{number, operation}] = std::move(reaction);
}

HRESULT ConfigurationFixture::OnCall(const ExpertCall& call) {
    const int number = m_Numbers.at(call.expert);
    std::string line = std::to_string(number) + ' ' + std::string(call.name);
    for (const uint32_t value : call.numbers) line += ' ' + std::to_string(value & kAttributeNumberMask);
    {
        const std::lock_guard lock(m_CallMutex);
        m_Calls.push_back(line);
    }
    const auto reaction = m_Reactions.find({number, std::string(call.name)});
    return reaction != m_Reactions.end() && reaction->second ? reaction->second(call) : S_OK;
}

bool ConfigurationFixture::Offers(const _GUID& expert, const _GUID& interfaceID) {
    const auto& offers = m_Offers.at(expert);
    return std::any_of(offers.begin(), offers.end(), [&](const _GUID* offered) { return *offered == interfaceID; });
}

std::vector<std::string> ConfigurationFixture::Calls(bool lifeCycle) {
    const std::lock_guard lock(m_CallMutex);
    std::vector<std::string> calls;
    for (const std::string& call : std::exchange(m_Calls, {})) {
        const std::string name = call.substr(2);
        const bool hidden = name == "Initialize" || name == "SetConfiguration" || name == "Attach" || name == "Detach";
        if (lifeCycle || !hidden) calls.push_back(call);
    }
    return calls;
}

void ConfigurationFixture::Build(uint32_t options, bool offline) {
    if (!m_Registrar) {
        ASSERT_OK(hwsGetRegistrar(m_Registrar.put()));
    }
    m_Configuration = new ChwsCfgConfiguration(m_Registrar.get(), offline, m_LockPeriod);
    m_Configuration->SetFlags(options);
    m_Configuration->AddNotifier(m_Collector.get());
}

void ConfigurationFixture::Start(uint32_t options, bool offline) {
    if (!m_Store) m_Store = m_Root.Exists(kDefaultStorePath) ? OpenStore() : CreateStore();
    Build(options, offline);
    ASSERT_OK(m_Configuration->SetStorage(m_Store.get()));
}

void ConfigurationFixture::Stop() {
    if (m_Configuration) {
        // The lists hold objects, which must not outlive the store.
        Announced();
        m_Configuration->RemoveNotifier(m_Collector.get());
    }
    m_Store.reset();
    if (!m_Configuration) return;
    EXPECT_EQ(m_Configuration->Release(), 1U);
    EXPECT_EQ(std::exchange(m_Configuration, nullptr)->Release(), 0U);
}

void ConfigurationFixture::Restart(uint32_t options) {
    Stop();
    Start(options);
}

_GUID ConfigurationFixture::CommitNew(const _GUID& classID) {
    const _GUID id = IDOf(*New(classID));
    EXPECT_OK(Commit());
    return id;
}

std::vector<Ref<IhwsChangeList>> ConfigurationFixture::Announced() {
    const auto marker = MakeRef<ChwsChangeList>();
    marker->AppendRemoveObjectID(SamplerID, SamplerID);
    if (Failed(m_Configuration->QueueChanges(marker.get()))) return {};
    return m_Collector->TakeUpTo(marker.get());
}
