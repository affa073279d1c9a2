/*
 * Builds a target with a small store once, and then puts its files back before each run at little
 * cost. The constructor installs a dictionary, adds the sample objects, dumps the reopened store,
 * and keeps the bytes of each regular file, stamped with one fixed time. Restore takes a file with
 * that time as unchanged, so it rewrites just those that were changed or removed, and deletes
 * those that were added.
 */
#include "System/Fuzz/SampleRoot.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>

#include "Store/Storage/Family.h"
#include "Support/Install.h"
#include "System/Fuzz/FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMemoryFolder = "/dev/shm";

// Every file has this time. So the cache file is the same in each process, and a file with another time has changed.
constexpr time_t kFileTime = 1'000'000'000;

void SetFileTime(const fs::path& file) {
    const utimbuf times{kFileTime, kFileTime};
    utime(file.c_str(), &times);
}

bool IsUntouched(const fs::path& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0 && status.st_mtime == kFileTime;
}

// Loading a module maps its code as executable, which a noexec mount refuses, so a writable folder
// is not enough.
bool CanHoldModules(const char* folder) {
    struct statvfs status {};
    return access(folder, W_OK) == 0 && statvfs(folder, &status) == 0 && !(status.f_flag & ST_NOEXEC);
}

void Require(HRESULT result) {
    Expect(result == S_OK, "the sample store can be made");
}

// Only a change target lets its caller choose the ids.
void AddSampleObjects(IhwsStorage& store) {
    const auto target = TryQuery<IhwsChangeTarget>(&store);
    Ref<IhwsObject> object;
    Require(target->BeginChanges());
    Require(target->DoAddObjectChange(SamplerID, kFullSampler, true, object.put()));
    Require(target->DoAddObjectChange(SamplerID, kPlainSampler, true, object.put()));
    Require(target->DoAddObjectChange(ChassisID, kSampleChassis, true, object.put()));
    Require(target->DoAddObjectChange(kParentID, kSampleParent, true, object.put()));

    // Data1 is raised before each use, so the eldest child gets 5, and the two others 6 and 7.
    _GUID childID = kSampleParent;
    for (const _hwsChildPathEntry step :
         {_hwsChildPathEntry{kEldestTag, hwsSingleReference}, {kOthersTag, 0}, {kOthersTag, 1}}) {
        ++childID.Data1;
        Require(target->DoAddChildObjectChange(kSampleParent, childID, 1, &step, object.put()));
    }
    Require(target->EndChanges(S_OK));

    // The values refer to the second sampler and the chassis, so they are set after the changes
    // that add these have ended.
    object = FindObject(store, kFullSampler);
    for (const auto& [attribute, value] : SamplerValues()) Require(value.SetOnObject(object.get(), attribute));
    Require(store.Commit(0, nullptr));
}

template <typename Element>
ChwsValue ArrayOf(std::initializer_list<Element> items) {
    return ChwsValue(BorrowedValue(static_cast<uint32_t>(items.size()), items.begin()));
}

}  // namespace

// The blob names uint8_t, as {1, 2, 3} alone would make an array of int. The reference array also
// holds the full sampler, which thus refers to itself.
std::map<uint32_t, ChwsValue> SamplerValues() {
    return {
        {SamplerI32Tag, ChwsValue(-1)},
        {SamplerU32Tag, ChwsValue(2u)},
        {SamplerF64Tag, ChwsValue(0.5)},
        {SamplerStringTag, ChwsValue(u"text")},
        {SamplerReferenceTag, ChwsValue(MakeReference(kPlainSampler))},
        {SamplerGuidTag, ChwsValue(kSampleParent)},
        {SamplerBlobTag, ArrayOf<uint8_t>({1, 2, 3})},
        {SamplerI32ArrayTag, ArrayOf({-4, 5})},
        {SamplerU32ArrayTag, ArrayOf({6u})},
        {SamplerF64ArrayTag, ArrayOf({1.5, 2.5})},
        {SamplerStringArrayTag, ArrayOf({u"a", u"", u"bc"})},
        {SamplerReferenceArrayTag, ArrayOf({MakeReference(kSampleChassis), MakeReference(kFullSampler)})},
        {SamplerGuidArrayTag, ArrayOf({kSampleChassis})},
    };
}

// SampleRoot lists this base before TargetRoot, so TMPDIR is set by the time that one is
// constructed. Variables that are set already keep their values.
FuzzEnvironment::FuzzEnvironment() : m_OuterSink(RtLog_setSink(this)) {
    setenv("HWS_TRACE", "0", /*overwrite=*/0);
    if (CanHoldModules(kMemoryFolder)) setenv("TMPDIR", kMemoryFolder, /*overwrite=*/0);
}

SampleRoot::SampleRoot() : TargetRoot(kStaged) {
    InstallDictionary(*this, "family_v1", kFamilyFileName);
    for (const fs::path& file : ListFiles()) SetFileTime(file);

    AddSampleObjects(*CreateStore());
    // Opened anew, so the dump shows what was saved. Files that this start writes are still in
    // time for the list below.
    m_Dump = Dump(*OpenStore());

    for (const fs::path& file : ListFiles()) {
        SetFileTime(file);
        m_Files[file] = Read(file.lexically_relative(Path()));
    }
}

void SampleRoot::Restore() const {
    for (const fs::path& file : ListFiles()) {
        if (m_Files.count(file) == 0 || !IsUntouched(file)) fs::remove(file);
    }
    // A changed file was removed above and counts as touched because stat fails, so it is written
    // like a missing one. The time is set after the write, or each later Restore would write the
    // file again.
    for (const auto& [file, bytes] : m_Files) {
        if (IsUntouched(file)) continue;
        Write(file.lexically_relative(Path()), bytes);
        SetFileTime(file);
    }
}

// Not the links, which lead to the server's own modules in the build.
std::vector<fs::path> SampleRoot::ListFiles() const {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Path())) {
        if (!entry.is_symlink() && entry.is_regular_file()) files.push_back(entry);
    }
    return files;
}
