// The start that follows an installation is cut short at each of its steps. The next start must finish the work.
#include <csignal>
#include <filesystem>

#include "Controller.h"
#include "Support/FileFaultInjector.h"
#include "Support/PowerLossSimulator.h"
#include "Support/ScopedFileObserver.h"
#include "Support/SharedValue.h"

namespace {

namespace fs = std::filesystem;

enum class Change { Upgrade, Downgrade, RestoreAndDowngrade };

// Two states are alike if they differ only in the bytes of files that no start reads.
size_t Likeness(const DiskState& state) {
    // The path of a scratch file still counts, so a state with a half-written ".tmp" equals one
    // with a complete ".tmp", but not one without it.
    std::string text;
    for (const auto& [path, item] : state.items) {
        const fs::path extension = path.extension();
        const bool isScratch = extension == ".replacing" || extension == ".tmp" || extension == ".downgrading";
        text += path.string() + (isScratch ? "" : item.bytes);
    }
    return std::hash<std::string>()(text);
}

class Interrupted : public Controller, public testing::WithParamInterface<Change> {
protected:
    Interrupted() {
        Populate(IsUpgrade() ? 1 : 2);
        WithStore(ReferToTheParts);
        Install(m_Root, IsUpgrade() ? "plant_v2" : "plant_v1");
        if (GetParam() == Change::RestoreAndDowngrade) {
            // The good store becomes the backup and unreadable text takes its place, so the start
            // must first restore and then downgrade.
            fs::rename(m_Root.HostPath(kStore), m_Root.HostPath(kBackup));
            m_Root.Write(kStore, "ruined");
        }
    }

    static bool IsUpgrade() { return GetParam() == Change::Upgrade; }
    // The annex refers to the pump class's manual and its page.
    static Contents Expected() {
        // The constants describe the annex as Populate leaves it; ReferToTheParts gave it two more
        // references, so its line is exchanged.
        Contents expected = IsUpgrade() ? kUpgraded : kDowngraded;
        expected.erase("annex part=site");
        expected.insert("annex partner=manual part=site part=page");
        return expected;
    }

    // The server never writes into a module, so links will do for those.
    void CopyDeviceTo(const TargetRoot& root) const {
        // The iterator yields a directory before what is in it, so the parent of each copy exists
        // by then. The fixture's own root stays unchanged, and every step starts from the same
        // files.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_Root.Path())) {
            const fs::path copy = root.Path() / entry.path().lexically_relative(m_Root.Path());
            if (entry.is_directory()) {
                fs::create_directory(copy);
            } else if (copy.extension() == ".out") {
                fs::create_hard_link(entry, copy);
            } else {
                fs::copy_file(entry, copy);
            }
        }
    }

    static void ExpectRecovery(const TargetRoot& root) {
        ExpectContents(Expected());
        WithStore(ExpectReferencesToTheParts);
        ExpectTidy(root);
    }

    // `interrupt` is given the number of a step, from 1, for as long as it answers that there was such a step.
    void ForEachStep(const std::function<bool(int)>& interrupt) {
        std::set<size_t> seen;
        int step = 1;
        // The first number that strikes nothing ends the loop, after that uninterrupted start has
        // been checked like the others.
        for (bool struck = true; struck && !HasFailure(); step += SAMPLING_STRIDE) {
            SCOPED_TRACE("step " + std::to_string(step));
            const TargetRoot root;
            CopyDeviceTo(root);
            struck = interrupt(step);

            // Many steps leave the same files behind, and one recovery from those is enough.
            if (seen.insert(Likeness(DiskState::ReadFrom(root.HostPath("/c")))).second) ExpectRecovery(root);
        }
        // The loop leaves step one stride past the last number tried, so that number must be above
        // 10. With a stride of 1, at least ten steps were interrupted.
        EXPECT_GT(step, 10 + SAMPLING_STRIDE);
    }

    void FailEachFileCall(FileFault fault) {
        // The boot is a process of its own, so a plain variable set in it would not change here.
        const SharedValue<bool> struck;
        ForEachStep([&](int step) {
            RunBoot([&] {
                // Loaded before the injector exists, so that the count of file calls begins with
                // OpenStore.
                LoadServer();
                Ref<IhwsStorage> store;
                {
                    // The injector's scope ends before the contents are read, or the fault could
                    // strike the check itself.
                    const FileFaultInjector injector(step, fault);
                    OpenStore(store);
                    *struck = injector.HasStruck();
                }
                // The start may fail because of the fault, and then the next one has to recover.
                // If it does give a store, the work must be complete already.
                if (!store) return;
                EXPECT_EQ(ContentsOf(*store), Expected());
                ExpectReferencesToTheParts(*store);
            });
            return *struck;
        });
    }

    // Initialised before the constructor's body, so it covers Populate too. A killed process loses
    // nothing that it has written, so these tests can do without syncs.
    const ScopedFileObserver m_NoSyncs{SkipSyncs};
};

TEST_P(Interrupted, ByAKill) {
    ForEachStep([](int step) {
        const auto start = [&] {
            const ScopedFileObserver killer([&](const FileCall& call) {
                // Reads, and opens that cannot create a file, are not counted as steps. With step
                // 3 the boot dies at the third of the other calls.
                const bool reads = call.operation == FileOperation::Read ||
                                   (call.operation == FileOperation::Open && !(call.flags & O_CREAT));
                if (!reads && --step == 0) Boot::Crash();
                return SkipSyncs(call);
            });
            Ref<IhwsStorage> store;
            // Reached only if the steps ran out before the kill; such a start must succeed.
            EXPECT_EQ(OpenStore(store), S_OK);
        };
        return Boot(start).Wait() == SIGKILL;
    });
}

TEST_P(Interrupted, ByAFileCallThatFails) {
    FailEachFileCall(FileFault::IoError);
}

TEST_P(Interrupted, ByAFullDisk) {
    FailEachFileCall(FileFault::FullDisk);
}

TEST_P(Interrupted, ByALossOfPower) {
    const TemporaryFolder devices;
    RunBoot([&] {
        std::set<size_t> seen;
        const auto keep = [&](const FileCall&, const std::vector<DiskState>& states) {
            for (const DiskState& state : states) {
                // The insertion comes first, so the size counts every new state. With a stride of
                // 5, the 5th, 10th and 15th distinct states are written, each under its own
                // number.
                if (!seen.insert(Likeness(state)).second || seen.size() % SAMPLING_STRIDE != 0) continue;
                state.WriteTo(devices.Path() / std::to_string(seen.size()));
            }
        };
        const PowerLossSimulator simulator(m_Root.HostPath("/c"), keep);
        Ref<IhwsStorage> store;
        ASSERT_EQ(OpenStore(store), S_OK);
        // The observer reports at file calls only, so the states still possible after the last
        // call are added here.
        keep({}, simulator.States());
        EXPECT_GT(seen.size(), 11U);
    });

    // The set takes in all the paths first, because the loop moves these folders away, which would
    // disturb a running directory iterator.
    for (const fs::path& device : std::set<fs::path>(fs::directory_iterator(devices.Path()), {})) {
        SCOPED_TRACE("state " + device.filename().string());
        const TargetRoot root;
        // The new root has a folder of this name, and a rename cannot replace one that is not
        // empty.
        fs::remove_all(root.HostPath("/c"));
        fs::rename(device, root.HostPath("/c"));
        // Writing the states out gave the modules new times; they must be equal again, as after
        // Install.
        LevelModuleTimes(root);
        ExpectRecovery(root);
        if (HasFailure()) return;
    }
}

std::string NameOfChange(const testing::TestParamInfo<Change>& info) {
    constexpr const char* kNames[] = {"Upgrade", "Downgrade", "RestoreAndDowngrade"};
    // The index is the place in the Values list below, so both lists must keep the same order.
    return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(, Interrupted,
                         testing::Values(Change::Upgrade, Change::Downgrade, Change::RestoreAndDowngrade),
                         NameOfChange);

}  // namespace
