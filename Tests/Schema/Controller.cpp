/*
 * Fills an object store through the server's exported functions and describes its contents as a
 * set of text lines that tests can compare. Populate installs a build of the plant dictionary,
 * creates a store in one boot and fills it in the next; ExpectContents opens it again and
 * compares. Describe writes one line for an object, and ContentsOf adds a line for the pump class.
 * The four constant sets are the expected lines for each version and after a change of version.
 * Helpers outside a test body throw on failure, while those that check with ASSERT return early.
 */
#include "Controller.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Kernel/Loader.h"
#include "Kernel/Symbols.h"
#include "Support/Install.h"
#include "hws/EntryPoints.h"
#include "hws/Utility.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kStoreURL = u"/c/zo-rt/system/config3.hws";

// As a default argument __builtin_LINE gives the line of the caller, so the message names the call
// that failed.
void Check(HRESULT result, int line = __builtin_LINE()) {
    if (Failed(result)) throw std::runtime_error("line " + std::to_string(line) + ": " + std::to_string(result));
}

// Both exports are called through the type of hwsinOpenStorage, so they must have the same
// signature. The server is loaded first, as its symbols are looked up by name.
HRESULT CallExport(const char* name, uint32_t options, Ref<IhwsStorage>& store) {
    LoadServer();
    return FindExport<decltype(&hwsinOpenStorage)>(name)(kStoreURL, options, store.put());
}

// Each unit is cut to one char, so this suits ASCII text, which the names and labels here are.
std::string Narrow(std::u16string_view text) {
    return {text.begin(), text.end()};
}

// An object without a name makes this throw, so whatever ContentsOf lists must have one.
std::string NameOf(IhwsObject& object) {
    Owned<char16_t> name;
    Check(object.GetString(NameTag, name.put()));
    return Narrow(name.get());
}

std::vector<Ref<IhwsObject>> AllObjects(IhwsStorage& store) {
    Ref<IhwsEnumID> ids;
    Check(store.EnumObjects(nullptr, ids.put()));
    std::vector<Ref<IhwsObject>> objects;
    _GUID id{};
    // One id is fetched at a time, and any result other than S_OK ends the loop.
    for (uint32_t fetched = 0; ids->Next(1, &id, &fetched) == S_OK;) {
        Check(store.GetObject(id, objects.emplace_back().put()));
    }
    return objects;
}

void DescribeReferences(IhwsObject& object, std::ostream& line) {
    Ref<IhwsObject> partner;
    const HRESULT found = object.GetReference(PartnerTag, partner.put());
    // An object whose class has no such attribute takes no part in references, so its line gets
    // neither a partner nor parts.
    if (found == HWS_E_ATTRIBUTE_NOT_FOUND) return;
    // S_FALSE stands for a reference that is not set, which adds nothing to the line. With any
    // other result a missing partner is shown as dangling.
    if (found != S_FALSE) line << " partner=" << (partner ? NameOf(*partner) : "dangling");

    IhwsObject* parts[8] = {};
    uint32_t count = 0;
    // A dangling part is noted once, and the parts that could be delivered are still listed after
    // it. There is room for 8.
    if (object.GetReferenceArray(PartsTag, std::size(parts), parts, &count) != S_OK) line << " part=dangling";
    // Each pointer comes with a reference of its own, which Adopt takes over so that it is
    // released after the name is read.
    for (uint32_t i = 0; i < count; ++i) line << " part=" << NameOf(*Ref<IhwsObject>::Adopt(parts[i]));
}

std::string Describe(IhwsObject& object) {
    std::ostringstream line;
    line << NameOf(object);

    _GUID id{};
    _GUID firstID{};
    Check(object.GetID(&id));
    Check(object.GetGuid(FirstIDTag, &firstID));
    // Make stores the id that an object had when it was created. The line changes if the object
    // has since come to have a different one; objects without a stored id are passed over.
    if (firstID != GUID_NULL && firstID != id) line << " with another id";

    // An attribute that the installed version does not have is left out, so the same object gives
    // different lines at versions 1 and 2.
    for (const auto& [name, tag] : {std::pair("speed", SpeedTag), {"limit", LimitTag}, {"flag", ProductFlagTag}}) {
        if (uint32_t value = 0; object.GetU32(tag, &value) == S_OK) line << ' ' << name << '=' << value;
    }
    // The mode is a number at version 1 and a text at version 2, under different tags. Both are
    // written as mode=, for example mode=3 and mode=slow.
    if (int32_t mode = 0; object.GetI32(ModeNumberTag, &mode) == S_OK) line << " mode=" << mode;
    if (Owned<char16_t> mode; object.GetString(ModeNameTag, mode.put()) == S_OK) line << " mode=" << Narrow(mode.get());
    // A gain of 0 is not written, which is why only the first pump shows one in the expected
    // lines.
    if (double gain = 0; object.GetF64(GainTag, &gain) == S_OK && gain != 0) line << " gain=" << gain;

    char16_t* labels[8] = {};
    uint32_t count = 0;
    object.GetStringArray(LabelsTag, std::size(labels), labels, &count);
    for (uint32_t i = 0; i < count; ++i) line << " label=" << Narrow(Owned<char16_t>(labels[i]).get());

    DescribeReferences(object, line);
    return line.str();
}

void Link(IhwsObject& object, IhwsObject* partner, std::vector<IhwsObject*> parts) {
    // At version 1 the valve is null and drops out of the parts, so one call in Fill serves both
    // versions. A null partner is passed on as an empty reference.
    parts.erase(std::remove(parts.begin(), parts.end(), nullptr), parts.end());
    Check(object.SetReference(PartnerTag, partner));
    Check(object.SetReferenceArray(PartsTag, parts.size(), parts.data()));
}

// Two pumps in a cycle, and objects of another dictionary that refer to them. At version 2 all refer to a valve too.
void Fill(IhwsStorage& store, int version) {
    const auto first = Make(store, PumpID, "first");
    const auto second = Make(store, PumpID, "second");
    const auto booster = Make(store, BoosterID, "booster");
    const auto site = Make(store, SiteID, "site");
    const auto annex = Make(store, SiteID, "annex");
    const auto valve = version == 1 ? nullptr : Make(store, ValveID, "valve");

    const char16_t* const labels[] = {u"a", u"bc"};
    Check(first->SetU32(SpeedTag, 33));
    Check(first->SetF64(GainTag, 1.5));
    Check(first->SetStringArray(LabelsTag, std::size(labels), labels));
    // The second pump gets no values of its own, so its line shows the defaults of the installed
    // version beside the set values of the other two.
    for (IhwsObject* pump : {first.get(), booster.get()}) {
        Check(version == 1 ? pump->SetI32(ModeNumberTag, 3) : pump->SetString(ModeNameTag, u"slow"));
        if (version == 2) Check(pump->SetU32(LimitTag, 66));
    }

    // The parts are described in the order given here, so a change of order also changes the
    // expected lines. The first pump is among its own parts.
    Link(*first, second.get(), {site.get(), valve.get(), first.get()});
    Link(*second, first.get(), {booster.get()});
    Link(*booster, valve.get(), {second.get()});
    Link(*site, first.get(), {valve.get(), booster.get(), annex.get()});
    Link(*annex, valve.get(), {site.get()});
    Check(store.Commit(0, nullptr));
}

_GUID IDOf(IhwsObject& object) {
    _GUID id{};
    Check(object.GetID(&id));
    return id;
}

// The manual hangs on the class object and not on a pump, so it is reached through the class.
Ref<IhwsObject> ManualOf(IhwsStorage& store) {
    Ref<IhwsClass> pump;
    Ref<IhwsObject> manual;
    Check(store.GetClass(PumpID, pump.put()));
    Check(pump->GetReference(ManualTag, manual.put()));
    return manual;
}

// The ids of the pump class's manual and of its page.
std::pair<_GUID, _GUID> ManualAndPage(IhwsStorage& store) {
    const Ref<IhwsObject> manual = ManualOf(store);
    IhwsObject* parts[4] = {};
    uint32_t count = 0;
    EXPECT_EQ(manual->GetReferenceArray(PartsTag, std::size(parts), parts, &count), S_OK);
    EXPECT_EQ(count, 1u);
    const Ref<IhwsObject> page = Ref<IhwsObject>::Adopt(parts[0]);
    // The array starts out as nulls, so without a part the page's id is GUID_NULL, after the
    // checks above have failed.
    return {IDOf(*manual), page ? IDOf(*page) : GUID_NULL};
}

}  // namespace

void LoadServer() {
    // The static is set by the first call alone. If that load fails, later calls throw again
    // without another try.
    static void* const s_Server = VxLoadLibraryFromPath("hwsin.out", 0);
    if (!s_Server) throw std::runtime_error("the server does not load");
}

void* FindExport(const char* name) {
    void* address = nullptr;
    if (symFindByName(sysSymTbl, name, &address, nullptr) != OK) throw std::runtime_error("no such export");
    return address;
}

HRESULT OpenStore(Ref<IhwsStorage>& store, uint32_t options) {
    return CallExport("hwsinOpenStorage", options, store);
}

HRESULT CreateStore(Ref<IhwsStorage>& store) {
    return CallExport("hwsinCreateStorage", 0, store);
}

// The object is not committed here, which is left to the caller; Fill does so once after its links
// are set.
Ref<IhwsObject> Make(IhwsStorage& store, const _GUID& classID, const std::string& name) {
    Ref<IhwsObject> object;
    _GUID id{};
    Check(store.CreateInstance(classID, 1, object.put()));
    Check(object->GetID(&id));
    // Describe compares this copy with the object's id later on.
    Check(object->SetGuid(FirstIDTag, id));
    Check(object->SetString(NameTag, std::u16string(name.begin(), name.end()).c_str()));
    return object;
}

// Reads the objects anew at each call and returns the first with this name, or throws if there is
// none.
Ref<IhwsObject> Named(IhwsStorage& store, const std::string& name) {
    for (const Ref<IhwsObject>& object : AllObjects(store)) {
        if (NameOf(*object) == name) return object;
    }
    throw std::runtime_error("no object is named " + name);
}

Contents ContentsOf(IhwsStorage& store) {
    Ref<IhwsClass> pump;
    Ref<IhwsClass> valve;
    Ref<IhwsObject> manual;
    uint32_t rating = 0;
    Check(store.GetClass(PumpID, pump.put()));
    Check(pump->GetU32(RatingTag, &rating));
    Check(pump->GetReference(ManualTag, manual.put()));
    // Version 1 has no valve class, so a failure here is an answer and is not passed to Check.
    const bool hasValves = store.GetClass(ValveID, valve.put()) == S_OK;

    Contents contents{"Pump rating=" + std::to_string(rating) + (hasValves ? ", Valve" : "")};
    for (const Ref<IhwsObject>& object : AllObjects(store)) {
        const std::string line = Describe(*object);
        // The contents are a set, in which a second equal line would vanish. It is marked instead:
        // a doubled annex gives "annex part=site" and "annex part=site again".
        if (!contents.insert(line).second) contents.insert(line + " again");
    }
    return contents;
}

// Links a stored object to the parts of the pump class, and one part to the other, so that a later
// change of version has references into the class to keep. ExpectReferencesToTheParts is the check
// that belongs to it.
void ReferToTheParts(IhwsStorage& store) {
    const Ref<IhwsObject> manual = ManualOf(store);
    Ref<IhwsObject> page;
    ASSERT_EQ(store.GetObject(ManualAndPage(store).second, page.put()), S_OK);
    const Ref<IhwsObject> annex = Named(store, "annex");
    ASSERT_EQ(annex->SetReference(PartnerTag, manual.get()), S_OK);
    ASSERT_EQ(annex->AddToReferenceArray(PartsTag, page.get()), S_OK);
    ASSERT_EQ(manual->SetReference(PartnerTag, page.get()), S_OK);
    ASSERT_EQ(store.Commit(0, nullptr), S_OK);
}

void ExpectReferencesToTheParts(IhwsStorage& store) {
    const auto [manual, page] = ManualAndPage(store);
    const Ref<IhwsObject> annex = Named(store, "annex");
    Ref<IhwsObject> partner;
    EXPECT_EQ(annex->GetReference(PartnerTag, partner.put()), S_OK);
    // The manual's id is read from the class at this moment, so the reference must lead to the
    // manual that the class has now.
    EXPECT_EQ(partner ? IDOf(*partner) : GUID_NULL, manual);

    IhwsObject* parts[4] = {};
    uint32_t count = 0;
    EXPECT_EQ(annex->GetReferenceArray(PartsTag, std::size(parts), parts, &count), S_OK);
    std::vector<_GUID> ids;
    for (uint32_t i = 0; i < count; ++i) ids.push_back(IDOf(*Ref<IhwsObject>::Adopt(parts[i])));
    // The annex had the site as its part from Fill, and the page was appended, so the order is
    // part of the check.
    EXPECT_THAT(ids, testing::ElementsAre(IDOf(*Named(store, "site")), page));

    // The parts are renewed with their class object, and come back with the values that it gave them.
    EXPECT_THAT(ContentsOf(store), testing::IsSupersetOf({"manual part=page", "page"}));
}

// The second pump shows the defaults, speed 10 and mode 7, while 33 and 3 were set by Fill. The
// manual and the page are not made by Fill but come with the pump class.
const Contents Controller::kAtVersion1 = {
    "Pump rating=100",
    "manual part=page",
    "page",
    "first speed=33 mode=3 gain=1.5 label=a label=bc partner=second part=site part=first",
    "second speed=10 mode=7 partner=first part=booster",
    "booster speed=10 mode=3 part=second",
    "site partner=first part=booster part=annex",
    "annex part=site",
};

// The data of version 1 as version 2 reads it. Speeds stay, even the 10 that was a default, though
// a new pump would get 20. The limit appears as 55, and the mode reads auto even where 3 had been
// set.
const Contents Controller::kUpgraded = {
    "Pump rating=200, Valve",
    "manual part=page",
    "page",
    "first speed=33 limit=55 mode=auto gain=1.5 label=a label=bc partner=second part=site part=first",
    "second speed=10 limit=55 mode=auto partner=first part=booster",
    "booster speed=10 limit=55 mode=auto part=second",
    "site partner=first part=booster part=annex",
    "annex part=site",
};

// Here limit 66 and mode slow were set on first and booster, and second shows the defaults: speed
// 20, limit 55 and mode auto.
const Contents Controller::kAtVersion2 = {
    "Pump rating=200, Valve",
    "manual part=page",
    "page",
    "first speed=33 limit=66 mode=slow gain=1.5 label=a label=bc partner=second part=site part=valve part=first",
    "second speed=20 limit=55 mode=auto partner=first part=booster",
    "booster speed=20 limit=66 mode=slow partner=valve part=second",
    "site partner=first part=valve part=booster part=annex",
    "annex partner=valve part=site",
    "valve",
};

// The data of version 2 as version 1 reads it. The valve, the references to it and the limits are
// gone, and the speed of 20 stays. The text slow does not come back as the 3 of version 1: first
// reads 7 and booster 0.
const Contents Controller::kDowngraded = {
    "Pump rating=100",
    "manual part=page",
    "page",
    "first speed=33 mode=7 gain=1.5 label=a label=bc partner=second part=site part=first",
    "second speed=20 mode=7 partner=first part=booster",
    "booster speed=20 mode=0 part=second",
    "site partner=first part=booster part=annex",
    "annex part=site",
};

// Registers the plant module without installing it, since its build depends on the version.
// Install has to bring one in before a boot that needs it, as Populate does.
Controller::Controller() {
    Register(m_Root, "[Dictionary]\nModule = plantdd.out");
    InstallDictionary(m_Root, "site", "sitedd.out");
}

void Controller::Install(const TargetRoot& root, const std::string& build, const std::string& fileName) {
    InstallModule(root, build, fileName);
    LevelModuleTimes(root);
}

// Gives the modules directly in the system folder one common time, so that a file's age cannot
// tell one build from another. The time is chosen once, an hour back, and stays the same for later
// calls and other roots. Folders below, such as Last, are not visited.
void Controller::LevelModuleTimes(const TargetRoot& root) {
    static const auto s_Time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::directory_entry& entry : fs::directory_iterator(root.HostPath(kSystem))) {
        const bool isModule = entry.path().filename().string().find("dd.out") != std::string::npos;
        // Setting the time follows a link to its target, so links are left out.
        if (isModule && !entry.is_symlink()) fs::last_write_time(entry, s_Time);
    }
}

// Creates and fills the store in separate boots, so that filling starts from a store opened from
// disk. classParts adds lines that the expected contents of the version do not have.
void Controller::Populate(int version, const Contents& classParts) {
    Install(m_Root, "plant_v" + std::to_string(version));
    RunBoot([] {
        Ref<IhwsStorage> store;
        ASSERT_EQ(CreateStore(store), S_OK);
    });
    WithStore([&](IhwsStorage& store) {
        Fill(store, version);
        Contents expected = version == 1 ? kAtVersion1 : kAtVersion2;
        expected.insert(classParts.begin(), classParts.end());
        EXPECT_EQ(ContentsOf(store), expected);
    });
}

// Opens the store in a boot of its own and lends it to the work. The reference is released when
// the boot's function ends, so the work must not keep the store. If opening fails, the work is not
// run.
void Controller::WithStore(const std::function<void(IhwsStorage&)>& work) {
    RunBoot([&] {
        Ref<IhwsStorage> store;
        ASSERT_EQ(OpenStore(store), S_OK);
        work(*store);
    });
}

void Controller::ExpectContents(const Contents& expected) {
    WithStore([&](IhwsStorage& store) { EXPECT_THAT(ContentsOf(store), testing::ContainerEq(expected)); });
}

void Controller::ExpectTidy(const TargetRoot& root) {
    // The comparison is made inside EXPECT_TRUE, so a failure does not print the bytes of two
    // modules.
    EXPECT_TRUE(root.Read(kSystem + "Last/plantdd.out") == root.Read(kSystem + "plantdd.out"));
    EXPECT_TRUE(root.Exists(kSystem + "Last/hws.hwr"));
    // The anchors apply the patterns to the end of a name: a file ending in bak fails, while one
    // with these letters in the middle passes.
    for (const fs::directory_entry& entry : fs::directory_iterator(root.HostPath(kSystem))) {
        EXPECT_THAT(entry.path().filename().string(),
                    testing::Not(testing::ContainsRegex("Downgrade$|downgrading$|bak$")));
    }
}
