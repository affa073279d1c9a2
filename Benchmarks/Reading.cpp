/*
 * Prepares the workloads that read from the server. Each enters this process's copy of the target
 * and returns a Turn that holds what it needs, such as a client, for as long as the Turn lives.
 * Where starting the server's client belongs to the figure, the Turn itself opens it; elsewhere it
 * is opened beforehand.
 */
#include <fstream>
#include <string>
#include <vector>

#include "Server.h"
#include "Worker.h"
#include "Workloads.h"

namespace {

Turn LookUp(const Dataset& data, const Ref<IhwsStorage>& storage) {
    // Each lookup fetches its object anew and lets go of it after one read, unlike
    // ReadHeldObjects.
    return ReadEach(data, [storage](const _GUID& id) { return Read(Fetch(storage.get(), id).get(), PointNumberTag); });
}

// One of the sizes that the kernel keeps for this process, in bytes.
double ProcessSize(const std::string& label) {
    // The label needs its colon: after "VmRSS:" comes a number in kB, and 2048 gives 2097152
    // bytes. If the label is not found, the stream is at its end, so reading the number fails and
    // Require throws.
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word && word != label) continue;
    double kilobytes = 0;
    Require(!(status >> kilobytes).fail(), "the size of the process is unknown");
    return kilobytes * 1024;
}

}  // namespace

Turn ReadHeldObjects(const Dataset& data) {
    constexpr size_t kHeld = 100;
    struct Held {
        Ref<IhwsObject> object;
        int32_t number;
    };
    struct Holder {
        Ref<IhwsConfiguration> client;  // First, because its objects must not outlive it.
        std::vector<Held> held;
    };

    data.EnterTarget();
    Holder holder{NewClient(), {}};
    for (size_t i = 0; i < kHeld; ++i) {
        const Dataset::Key& key = data.Keys().at(i);
        holder.held.push_back({Fetch(holder.client.get(), key.id), key.number});
    }
    // With 100,000 points there are 1,000 passes over the 100 held objects, and the figure is the
    // mean time of one read. The dataset needs at least 100 points, or at() above throws.
    return [holder, passes = data.Count() / kHeld] {
        const double seconds = Time([&] {
            for (size_t pass = 0; pass < passes; ++pass) {
                for (const auto& [object, number] : holder.held) {
                    Require(Read(object.get(), PointNumberTag) == number, "a read was wrong");
                }
            }
        });
        return Sample{seconds / (passes * kHeld)};
    };
}

Turn LookUpOnStore(const Dataset& data) {
    data.EnterTarget();
    return LookUp(data, OpenStore());
}

Turn LookUpThroughClient(const Dataset& data) {
    data.EnterTarget();
    return LookUp(data, NewClient());
}

Turn QueryOneTerm(const Dataset& data) {
    data.EnterTarget();
    return ScanForGroup(data, [client = NewClient()](int32_t group) {
        const Ref<IhwsQuery> query = NewQuery(client.get(), PointID);
        Check(query->AddI32Term(PointGroupTag, group));
        return CountMatches(client.get(), query.get());
    });
}

Turn OpenAndReadOne(const Dataset& data) {
    data.EnterTarget();

    // The first start of a copy renews its class cache. It is the starts after it that a controller lives with.
    const Worker firstStart([] {
        NewClient();
        return Turn();
    });

    return [key = data.Keys().front()] {
        // Declared outside the timed work, so that releasing the client is not measured.
        Ref<IhwsConfiguration> client;
        return Sample{Time([&] {
            client = NewClient();
            Require(Read(Fetch(client.get(), key.id).get(), PointNumberTag) == key.number, "a read was wrong");
        })};
    };
}

Turn PeakMemory(const Dataset& data) {
    data.EnterTarget();
    return [&data] {
        // Taken before the client exists, so that loading the server counts. VmHWM is the peak
        // over the whole life of the process, so this needs a fresh process for each turn.
        const double before = ProcessSize("VmRSS:");
        const Turn readEveryObject = LookUp(data, NewClient());
        readEveryObject();
        return Sample{ProcessSize("VmHWM:") - before};
    };
}
