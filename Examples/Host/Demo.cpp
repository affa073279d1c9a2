// A host, from loading the server to reading back what it stored. `./dev demo` runs it; run it twice.
//
// The classes come from ../Dictionary. Two experts watch over them: one gives each new module its channels, the other
// refuses a channel whose range is upside down.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "RackDictionary.h"
#include "hws/hws.h"

namespace {

// Every call answers a code, and a negative one is a failure. This program simply gives up.
HRESULT Check(HRESULT result) {
    if (Succeeded(result)) return result;
    std::fprintf(stderr, "demo: a call failed with 0x%08X\n", static_cast<unsigned>(result));
    std::exit(EXIT_FAILURE);
}

// Each call makes a client of its own on the one configuration that the process shares.
Ref<IhwsConfiguration> NewClient() {
    const auto getConfiguration = HWS_FIND_ENTRY_POINT(hwsinGetConfiguration);
    Ref<IhwsConfiguration> client;
    if (Check(getConfiguration(nullptr, 0, client.put())) == HWS_S_CONFIGURATION_CREATED) {
        std::puts("There was no store, so the server made an empty one.");
    }
    return client;
}

// Reading. Strings come as copies to free, objects with a reference to release: Owned and Ref see to both.

std::string Text(IhwsObject* object, uint32_t attribute) {
    Owned<char16_t> text;
    Check(object->GetString(attribute, text.put()));
    const std::u16string_view units = text.get();
    return {units.begin(), units.end()};  // The names here are ASCII.
}

uint32_t Count(IhwsObject* object, uint32_t attribute) {
    uint32_t value = 0;
    Check(object->GetU32(attribute, &value));
    return value;
}

double Volts(IhwsObject* object, uint32_t attribute) {
    double value = 0;
    Check(object->GetF64(attribute, &value));
    return value;
}

std::vector<Ref<IhwsObject>> Targets(IhwsObject* object, uint32_t attribute) {
    uint32_t count = 0;
    Check(object->GetReferenceArray(attribute, 0, nullptr, &count));  // A capacity of 0 asks how many there are.
    std::vector<IhwsObject*> fetched(count);
    Check(object->GetReferenceArray(attribute, count, fetched.data(), &count));

    std::vector<Ref<IhwsObject>> targets(count);
    for (uint32_t i = 0; i < count; ++i) targets[i] = Ref<IhwsObject>::Adopt(fetched[i]);
    return targets;
}

Ref<IhwsObject> FindChassis(IhwsConfiguration* client, const char16_t* name) {
    Ref<IhwsQuery> query;
    Check(client->CreateObjectQuery(ChassisID, true, hwsQueryAnd, query.put()));
    Check(query->AddStringTerm(DeviceNameTag, name));

    Ref<IhwsEnumID> matches;
    Check(client->EnumObjects(query.get(), matches.put()));
    _GUID id{};
    uint32_t fetched = 0;
    Ref<IhwsObject> chassis;
    if (Check(matches->Next(1, &id, &fetched)) == S_OK) Check(client->GetObject(id, chassis.put()));
    return chassis;
}

void PrintRig(IhwsObject* chassis) {
    std::printf("\n%s (%s, %u slots)\n", Text(chassis, DeviceNameTag).c_str(), Text(chassis, DeviceVendorTag).c_str(),
                Count(chassis, ChassisSlotCountTag));
    for (const Ref<IhwsObject>& module : Targets(chassis, ChassisModulesTag)) {
        std::printf("  slot %u: %s\n", Count(module.get(), ModuleSlotTag), Text(module.get(), DeviceNameTag).c_str());
        for (const Ref<IhwsObject>& channel : Targets(module.get(), ModuleChannelsTag)) {
            std::printf("    channel %u: %g to %g V\n", Count(channel.get(), ChannelIndexTag),
                        Volts(channel.get(), ChannelMinimumTag), Volts(channel.get(), ChannelMaximumTag));
        }
    }
}

// Writing. The first write opens a transaction, which lasts until Commit or Revert.

void AddModule(IhwsConfiguration* client, IhwsObject* chassis, uint32_t slot, const char16_t* name, uint32_t channels) {
    Ref<IhwsObject> module;
    Check(client->CreateInstance(ModuleID, true, module.put()));
    Check(module->SetString(DeviceNameTag, name));
    Check(module->SetU32(ModuleSlotTag, slot));
    Check(module->SetU32(ModuleChannelCountTag, channels));
    Check(chassis->AddToReferenceArray(ChassisModulesTag, module.get()));
}

Ref<IhwsObject> BuildRig(IhwsConfiguration* client, const char16_t* name) {
    Ref<IhwsObject> chassis;
    Check(client->CreateInstance(ChassisID, true, chassis.put()));
    Check(chassis->SetString(DeviceNameTag, name));
    AddModule(client, chassis.get(), 1, u"Thermocouple input", 2);
    AddModule(client, chassis.get(), 2, u"Strain gauge input", 3);

    // The experts have their say here. Once Commit has answered, a loss of power takes nothing away.
    Check(client->Commit(0, nullptr));

    size_t channels = 0;
    for (const Ref<IhwsObject>& module : Targets(chassis.get(), ChassisModulesTag)) {
        channels += Targets(module.get(), ModuleChannelsTag).size();
    }
    std::printf("Committed a chassis with two modules; an expert added their %zu channels.\n", channels);
    return chassis;
}

void TryAnUpsideDownRange(IhwsConfiguration* client, IhwsObject* channel) {
    Check(channel->SetF64(ChannelMinimumTag, 50.0));
    const HRESULT result = client->Commit(0, nullptr);
    std::printf("A minimum of 50 V was %s (0x%08X); it is %g V.\n", Failed(result) ? "refused" : "accepted",
                static_cast<unsigned>(result), Volts(channel, ChannelMinimumTag));
}

// Observing. The calls come after the commit, on a task that belongs to the observer's client.

class RangeWatcher final : public Implements<IhwsStorageObserver> {
public:
    HRESULT OnObjectModified(IhwsStorage*, IhwsObject* channel, uint32_t, const uint32_t*) override {
        const double maximum = Volts(channel, ChannelMaximumTag);
        const std::lock_guard lock(m_Mutex);
        m_Maximum = maximum;
        m_Seen.notify_one();
        return S_OK;
    }

    HRESULT OnBeginChange(uint32_t) override { return S_OK; }
    HRESULT OnEndChange(uint32_t) override { return S_OK; }
    HRESULT OnObjectAdded(IhwsStorage*, IhwsObject*) override { return S_OK; }
    HRESULT OnObjectRemoved(IhwsStorage*, _GUID, uint32_t) override { return S_OK; }

    void WaitFor(double maximum) {
        std::unique_lock lock(m_Mutex);
        m_Seen.wait(lock, [&] { return m_Maximum == maximum; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Seen;
    double m_Maximum = 0;
};

void WidenTheRangeWhileWatched(IhwsConfiguration* client, IhwsObject* channel) {
    const Ref<IhwsConfiguration> secondClient = NewClient();
    const Ref<RangeWatcher> watcher = MakeRef<RangeWatcher>();
    Check(secondClient->AddObserver(hwsObserveModified, ChannelID, watcher.get()));

    const double maximum = Volts(channel, ChannelMaximumTag) + 1;
    Check(channel->SetF64(ChannelMaximumTag, maximum));
    Check(client->Commit(0, nullptr));

    watcher->WaitFor(maximum);
    std::printf("A second client's observer saw the maximum go up to %g V.\n", maximum);
    Check(secondClient->RemoveObserver(watcher.get()));
}

}  // namespace

int main() {
    if (!hwsLoadServer()) {
        std::fputs("demo: hwsin.out did not load; is HWS_ROOT set?\n", stderr);
        return EXIT_FAILURE;
    }
    const Ref<IhwsConfiguration> client = NewClient();  // Declared first: its objects must not outlive it.

    Ref<IhwsObject> chassis = FindChassis(client.get(), u"Test bench");
    if (chassis) {
        std::puts("Found the rig that the last run stored.");
    } else {
        chassis = BuildRig(client.get(), u"Test bench");
    }

    const Ref<IhwsObject> module = Targets(chassis.get(), ChassisModulesTag).at(0);
    const Ref<IhwsObject> channel = Targets(module.get(), ModuleChannelsTag).at(0);
    TryAnUpsideDownRange(client.get(), channel.get());
    WidenTheRangeWhileWatched(client.get(), channel.get());
    PrintRig(chassis.get());
}
