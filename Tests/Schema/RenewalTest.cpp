// What renewing a class object takes with it, and what it leaves: its parts go, what they refer to stays.
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "Controller.h"
#include "hws/EntryPoints.h"

namespace {

using testing::ContainerEq;

class Renewal : public Controller {
protected:
    // An upgrade and a downgrade, from the version that the store is populated at, and what each must leave.
    struct VersionChange {
        int populated;
        const char* installed;
        const Contents& expected;
    };
    static std::vector<VersionChange> VersionChanges() {
        return {{1, "plant_v2", kUpgraded}, {2, "plant_v1", kDowngraded}};
    }

    // One boot each, with a store that is not the default one.
    static void WithOther(const std::function<void(IhwsStorage&)>& work, bool create = false) {
        RunBoot([&] {
            LoadServer();
            Ref<IhwsStorage> store;
            const char* entry = create ? "hwsinCreateStorage" : "hwsinOpenStorage";
            ASSERT_EQ(FindExport<decltype(&hwsinOpenStorage)>(entry)(u"/c/zo-rt/system/other.hws", 0, store.put()),
                      S_OK);
            work(*store);
        });
    }

    // So that the next WithOther may create it again.
    void RemoveOther() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_Root.HostPath(kSystem))) {
            if (entry.path().filename().string().rfind("other.", 0) == 0) std::filesystem::remove(entry.path());
        }
    }
};

Ref<IhwsObject> Manual(IhwsStorage& store) {
    Ref<IhwsClass> pump;
    Ref<IhwsObject> manual;
    EXPECT_EQ(store.GetClass(PumpID, pump.put()), S_OK);
    EXPECT_EQ(pump->GetReference(ManualTag, manual.put()), S_OK);
    return manual;
}

// The pump class's manual comes to refer to objects of both dictionaries, which refer to all the others.
void LinkTheManual(IhwsStorage& store) {
    const Ref<IhwsObject> manual = Manual(store);
    const Ref<IhwsObject> targets[] = {Named(store, "second"), Named(store, "site"), Named(store, "booster")};
    ASSERT_EQ(manual->SetReference(PartnerTag, targets[0].get()), S_OK);
    for (const Ref<IhwsObject>& part : {targets[1], targets[2]}) {
        ASSERT_EQ(manual->AddToReferenceArray(PartsTag, part.get()), S_OK);
    }
    ASSERT_EQ(store.Commit(0, nullptr), S_OK);
}

TEST_F(Renewal, OfAVersionChangeLeavesWhatTheClassObjectsPartsReferTo) {
    for (const VersionChange& test : VersionChanges()) {
        SCOPED_TRACE(test.installed);
        Populate(test.populated);
        WithStore(LinkTheManual);
        Install(m_Root, test.installed);
        ExpectContents(test.expected);
    }
}

// The backup's class object is older than the one that the class cache knows, so it is renewed.
TEST_F(Renewal, OfARestoredBackupsClassObjectsLeavesWhatTheirPartsReferTo) {
    Populate(1);
    WithStore(LinkTheManual);
    const std::string backup = m_Root.Read(kStore);
    for (const char* build : {"plant_v2", "plant_v1"}) {
        Install(m_Root, build);
        WithStore([](IhwsStorage&) {});
    }

    m_Root.Write(kStore, "ruined");
    m_Root.Write(kBackup, backup);
    ExpectContents(kAtVersion1);
}

_GUID IDOf(IhwsObject& object) {
    _GUID id{};
    EXPECT_EQ(object.GetID(&id), S_OK);
    return id;
}

// A user's reference to a part of a class object leads to the part that the renewed class object has in its place.
TEST_F(Renewal, OfAClassObjectKeepsTheUsersReferencesToItsParts) {
    for (const VersionChange& test : VersionChanges()) {
        SCOPED_TRACE(test.installed);
        Populate(test.populated);
        WithStore(ReferToTheParts);
        Install(m_Root, test.installed);
        WithStore(ExpectReferencesToTheParts);
    }

    SCOPED_TRACE("restored backup");
    Populate(1);
    WithStore(ReferToTheParts);
    const std::string backup = m_Root.Read(kStore);
    for (const char* build : {"plant_v2", "plant_v1"}) {
        Install(m_Root, build);
        WithStore([](IhwsStorage&) {});
    }
    m_Root.Write(kBackup, backup);
    WithStore(ExpectReferencesToTheParts);
}

TEST_F(Renewal, UndoingAnAdditionLeavesWhatTheNewObjectReferredTo) {
    Populate(1);
    WithStore([](IhwsStorage& store) {
        const Ref<IhwsObject> added = Make(store, PumpID, "added");
        const Ref<IhwsObject> targets[] = {Named(store, "second"), Named(store, "site")};
        IhwsObject* parts[] = {targets[1].get()};
        ASSERT_EQ(added->SetReference(PartnerTag, targets[0].get()), S_OK);
        ASSERT_EQ(added->SetReferenceArray(PartsTag, std::size(parts), parts), S_OK);
        EXPECT_EQ(store.Revert(), S_OK);
        EXPECT_EQ(ContentsOf(store), kAtVersion1);
    });
    ExpectContents(kAtVersion1);
}

// Populated at version 1, up a version and back down: the pumps keep what both versions hold.
const Contents kBackDown = {
    "Pump rating=100",
    "manual part=page",
    "page",
    "first speed=33 mode=7 gain=1.5 label=a label=bc partner=second part=site part=first",
    "second speed=10 mode=7 partner=first part=booster",
    "booster speed=10 mode=0 part=second",
    "site partner=first part=booster part=annex",
    "annex part=site",
};

// The site class's guide, with the name of what it refers to.
std::string GuideOf(IhwsStorage& store) {
    Ref<IhwsClass> site;
    Ref<IhwsObject> guide;
    EXPECT_EQ(store.GetClass(SiteID, site.put()), S_OK);
    if (site->GetReference(GuideTag, guide.put()) != S_OK) return "none";
    Owned<char16_t> name;
    EXPECT_EQ(guide->GetString(NameTag, name.put()), S_OK);
    return std::string(name.get(), name.get() + std::char_traits<char16_t>::length(name.get()));
}

const Contents kGuide = {"guide part=leaf part=twig", "leaf", "twig"};

Contents WithGuide(Contents contents) {
    contents.insert(kGuide.begin(), kGuide.end());
    return contents;
}

// The pump class's manual comes to refer to the site class's guide, which the site class keeps when the pump class is
// renewed, and the guide to the manual, which leads to the renewed manual then.
TEST_F(Renewal, OfOneClassObjectLeavesTheOtherClassObjectsPartsThatItsPartsReferTo) {
    for (const VersionChange& test : VersionChanges()) {
        SCOPED_TRACE(test.installed);
        Install(m_Root, "site_parts_v1", "sitedd.out");
        Populate(test.populated, kGuide);
        WithStore([](IhwsStorage& store) {
            Ref<IhwsClass> site;
            Ref<IhwsObject> guide;
            ASSERT_EQ(store.GetClass(SiteID, site.put()), S_OK);
            ASSERT_EQ(site->GetReference(GuideTag, guide.put()), S_OK);
            ASSERT_EQ(Manual(store)->SetReference(PartnerTag, guide.get()), S_OK);
            ASSERT_EQ(guide->SetReference(PartnerTag, Manual(store).get()), S_OK);
            ASSERT_EQ(store.Commit(0, nullptr), S_OK);
        });
        Install(m_Root, test.installed);
        WithStore([&](IhwsStorage& store) {
            Contents expected = WithGuide(test.expected);
            expected.erase("guide part=leaf part=twig");
            expected.insert("guide partner=manual part=leaf part=twig");
            EXPECT_THAT(ContentsOf(store), ContainerEq(expected));
            EXPECT_EQ(GuideOf(store), "guide");
        });
    }
}

// The guide's parts pair by their places in its array. The user removed the leaf, renamed the twig and made the annex
// refer to it: the twig keeps its id and comes back as it was made, the new version's sprig and a new leaf are new, and
// going back down again takes the sprig.
TEST_F(Renewal, OfAClassObjectPairsItsPartsByTheirPlaces) {
    Install(m_Root, "site_parts_v1", "sitedd.out");
    Populate(1, kGuide);
    const auto twigID = [](IhwsStorage& store) {  // the second of the guide's parts
        IhwsObject* parts[4] = {};
        uint32_t count = 0;
        EXPECT_EQ(Named(store, "guide")->GetReferenceArray(PartsTag, std::size(parts), parts, &count), S_OK);
        std::vector<Ref<IhwsObject>> held;
        for (uint32_t i = 0; i < count; ++i) held.push_back(Ref<IhwsObject>::Adopt(parts[i]));
        return count >= 2 ? IDOf(*held[1]) : GUID_NULL;
    };
    WithStore([&](IhwsStorage& store) {
        Ref<IhwsObject> part;
        ASSERT_EQ(store.GetObject(twigID(store), part.put()), S_OK);
        ASSERT_EQ(part->SetString(NameTag, u"renamed"), S_OK);
        ASSERT_EQ(Named(store, "annex")->SetReference(PartnerTag, part.get()), S_OK);
        ASSERT_EQ(store.RemoveObject(IDOf(*Named(store, "leaf")), nullptr), S_OK);
        ASSERT_EQ(store.Commit(0, nullptr), S_OK);
    });

    const auto expect = [&](const Contents& guide) {
        WithStore([&](IhwsStorage& store) {
            Contents expected = kAtVersion1;
            expected.erase("annex part=site");
            expected.insert("annex partner=twig part=site");
            expected.insert(guide.begin(), guide.end());
            EXPECT_THAT(ContentsOf(store), ContainerEq(expected));
            Ref<IhwsObject> partner;
            EXPECT_EQ(Named(store, "annex")->GetReference(PartnerTag, partner.put()), S_OK);
            EXPECT_EQ(partner ? IDOf(*partner) : GUID_NULL, twigID(store));
        });
    };
    Install(m_Root, "site_parts_v2", "sitedd.out");
    expect({"guide part=leaf part=twig part=sprig", "leaf", "twig", "sprig"});
    Install(m_Root, "site_parts_v1", "sitedd.out");
    expect(kGuide);
}

// A downgrade of the plant copies the site class's guide and leaf, which are items. They stay its parts, so that the
// next renewal of the site class takes both.
TEST_F(Renewal, OfAClassObjectTakesThePartsThatADowngradeOfTheirDictionaryCopied) {
    Install(m_Root, "site_parts_v1", "sitedd.out");
    Populate(2, kGuide);
    Install(m_Root, "plant_v1");
    ExpectContents(WithGuide(kDowngraded));
    Install(m_Root, "site_parts_v2", "sitedd.out");
    WithStore([&](IhwsStorage& store) {
        Contents expected = kDowngraded;
        expected.insert({"guide part=leaf part=twig part=sprig", "leaf", "twig", "sprig"});
        EXPECT_THAT(ContentsOf(store), ContainerEq(expected));
        EXPECT_EQ(GuideOf(store), "guide");
    });
}

// The site class's guide refers to objects of both dictionaries, and they to it; a pump class renewed on the way up and
// the copies that the way down makes of the plant's objects leave all of that.
TEST_F(Renewal, ARoundTripKeepsWhatAnotherDictionarysClassObjectsPartsAndTheUsersObjectsReferTo) {
    const auto linked = [](Contents contents) {
        contents.erase("annex part=site");
        contents.insert(
            {"guide partner=first part=leaf part=twig part=annex", "leaf", "twig", "annex partner=guide part=site"});
        return contents;
    };
    Install(m_Root, "site_parts_v1", "sitedd.out");
    Populate(1, kGuide);
    WithStore([](IhwsStorage& store) {
        const Ref<IhwsObject> guide = Named(store, "guide");
        ASSERT_EQ(guide->SetReference(PartnerTag, Named(store, "first").get()), S_OK);
        ASSERT_EQ(guide->AddToReferenceArray(PartsTag, Named(store, "annex").get()), S_OK);
        ASSERT_EQ(Named(store, "annex")->SetReference(PartnerTag, guide.get()), S_OK);
        ASSERT_EQ(store.Commit(0, nullptr), S_OK);
    });
    ExpectContents(linked(kAtVersion1));

    Install(m_Root, "plant_v2");
    ExpectContents(linked(kUpgraded));
    Install(m_Root, "plant_v1");
    WithStore([&](IhwsStorage& store) {
        EXPECT_THAT(ContentsOf(store), ContainerEq(linked(kBackDown)));
        EXPECT_EQ(GuideOf(store), "guide");
    });
    ExpectTidy(m_Root);
}

// Every value of a gauge, with the names of its targets.
std::string ValuesOf(IhwsObject& gauge) {
    std::ostringstream line;
    int32_t reading = 0;
    uint32_t count = 0;
    double scale = 0;
    Ref<IhwsBlob> image;
    EXPECT_EQ(gauge.GetI32(ReadingTag, &reading), S_OK);
    EXPECT_EQ(gauge.GetU32(CountTag, &count), S_OK);
    EXPECT_EQ(gauge.GetF64(ScaleTag, &scale), S_OK);
    EXPECT_EQ(gauge.GetBlob(ImageTag, image.put()), S_OK);
    line << reading << ' ' << count << ' ' << scale;

    uint8_t bytes[8] = {};
    uint32_t length = 0;
    EXPECT_EQ(image->GetBytes(std::size(bytes), bytes, &length), S_OK);
    for (uint32_t i = 0; i < length; ++i) line << " b" << int(bytes[i]);

    int32_t readings[4] = {};
    uint32_t counts[4] = {};
    double scales[4] = {};
    _GUID sources[4] = {};
    char16_t* units[4] = {};
    EXPECT_EQ(gauge.GetI32Array(ReadingsTag, 4, readings, &length), S_OK);
    for (uint32_t i = 0; i < length; ++i) line << " r" << readings[i];
    EXPECT_EQ(gauge.GetU32Array(CountsTag, 4, counts, &length), S_OK);
    for (uint32_t i = 0; i < length; ++i) line << " c" << counts[i];
    EXPECT_EQ(gauge.GetF64Array(ScalesTag, 4, scales, &length), S_OK);
    for (uint32_t i = 0; i < length; ++i) line << " s" << scales[i];
    EXPECT_EQ(gauge.GetGuidArray(SourcesTag, 4, sources, &length), S_OK);
    for (uint32_t i = 0; i < length; ++i) line << " g" << sources[i].Data1;
    EXPECT_EQ(gauge.GetStringArray(UnitsTag, 4, units, &length), S_OK);
    for (uint32_t i = 0; i < length; ++i) {
        const std::u16string unit = Owned<char16_t>(units[i]).get();
        line << " u'" << std::string(unit.begin(), unit.end()) << "'";
    }
    return line.str();
}

void Fill(IhwsObject& gauge, int32_t base) {
    const uint8_t image[] = {1, 0, 255};
    const int32_t readings[] = {base, -base};
    const uint32_t counts[] = {7, 0xFFFFFFFF};
    const double scales[] = {0.25, -1e300};
    const _GUID sources[] = {SchemaTestID(1), GUID_NULL};
    const char16_t* const units[] = {u"bar", u"", u"K"};
    Ref<IhwsBlob> blob;
    ASSERT_EQ(gauge.SetI32(ReadingTag, -base), S_OK);
    ASSERT_EQ(gauge.SetU32(CountTag, 3000000000U), S_OK);
    ASSERT_EQ(gauge.SetF64(ScaleTag, 1.0 / 3), S_OK);
    ASSERT_EQ(gauge.GetBlob(ImageTag, blob.put()), S_OK);
    ASSERT_EQ(blob->SetBytes(std::size(image), image), S_OK);
    ASSERT_EQ(gauge.SetI32Array(ReadingsTag, std::size(readings), readings), S_OK);
    ASSERT_EQ(gauge.SetU32Array(CountsTag, std::size(counts), counts), S_OK);
    ASSERT_EQ(gauge.SetF64Array(ScalesTag, std::size(scales), scales), S_OK);
    ASSERT_EQ(gauge.SetGuidArray(SourcesTag, std::size(sources), sources), S_OK);
    ASSERT_EQ(gauge.SetStringArray(UnitsTag, std::size(units), units), S_OK);
}

using Values = std::map<std::string, std::string>;

Values GaugeValues(IhwsStorage& store) {
    Values values;
    for (const char* name : {"gauge", "dial"}) values[name] = ValuesOf(*Named(store, name));
    return values;
}

// Up a version and back down, with the class object's part and objects of the other dictionary referring to gauges.
TEST_F(Renewal, ARoundTripKeepsEveryObjectAndEveryValueThatBothVersionsHold) {
    const Values kValues = {
        {"dial",
         "6 3000000000 0.333333 b1 b0 b255 r-6 r6 c7 c4294967295 s0.25 s-1e+300 g2080374785 g0 u'bar' u'' u'K'"},
        {"gauge",
         "-5 3000000000 0.333333 b1 b0 b255 r5 r-5 c7 c4294967295 s0.25 s-1e+300 g2080374785 g0 u'bar' u'' u'K'"},
    };
    const auto withGauges = [](Contents contents, const char* dial) {
        contents.erase("annex part=site");
        contents.insert(
            {"annex partner=gauge part=site", "gauge partner=site part=dial part=booster part=gauge", dial});
        return contents;
    };

    Populate(1);
    WithStore([&](IhwsStorage& store) {
        const Ref<IhwsObject> gauge = Make(store, GaugeID, "gauge");
        const Ref<IhwsObject> dial = Make(store, GaugeID, "dial");
        const Ref<IhwsObject> others[] = {Named(store, "site"), Named(store, "annex"), Named(store, "booster")};
        Fill(*gauge, 5);
        Fill(*dial, -6);
        IhwsObject* parts[] = {dial.get(), others[2].get(), gauge.get()};
        ASSERT_EQ(gauge->SetReference(PartnerTag, others[0].get()), S_OK);
        ASSERT_EQ(gauge->SetReferenceArray(PartsTag, std::size(parts), parts), S_OK);
        ASSERT_EQ(dial->SetReference(PartnerTag, Manual(store).get()), S_OK);
        ASSERT_EQ(others[1]->SetReference(PartnerTag, gauge.get()), S_OK);
        const Ref<IhwsObject> manual = Manual(store);
        ASSERT_EQ(manual->AddToReferenceArray(PartsTag, dial.get()), S_OK);
        ASSERT_EQ(manual->AddToReferenceArray(PartsTag, others[2].get()), S_OK);
        ASSERT_EQ(manual->SetReference(PartnerTag, others[1].get()), S_OK);
        ASSERT_EQ(store.Commit(0, nullptr), S_OK);

        Contents expected = withGauges(kAtVersion1, "dial partner=manual");
        expected.erase("manual part=page");
        expected.insert("manual partner=annex part=page part=dial part=booster");
        EXPECT_THAT(ContentsOf(store), ContainerEq(expected));
        EXPECT_EQ(GaugeValues(store), kValues);
    });

    // The manual is renewed without what it referred to, and the dial's reference leads to the renewed one.
    Install(m_Root, "plant_v2");
    WithStore([&](IhwsStorage& store) {
        EXPECT_THAT(ContentsOf(store), ContainerEq(withGauges(kUpgraded, "dial partner=manual")));
        EXPECT_EQ(GaugeValues(store), kValues);
    });

    Install(m_Root, "plant_v1");
    WithStore([&](IhwsStorage& store) {
        EXPECT_THAT(ContentsOf(store), ContainerEq(withGauges(kBackDown, "dial partner=manual")));
        EXPECT_EQ(GaugeValues(store), kValues);
    });
    ExpectTidy(m_Root);
}

// Another store renews the class objects of a rebuilt dictionary when a class is first asked for, and again when the
// transaction that renewed them is reverted. The site's reference to the manual leads to the renewed one throughout.
TEST_F(Renewal, OfAnotherStoresClassObjectsOnFirstUseAndAfterARevertLeavesWhatTheirPartsReferTo) {
    const Contents kFilled = {"Pump rating=100", "manual part=page", "page", "first speed=10 mode=7",
                              "site partner=manual"};

    Install(m_Root, "plant_v1");
    WithOther([](IhwsStorage&) {}, /*create=*/true);
    WithOther([](IhwsStorage& store) {
        Make(store, PumpID, "first");
        Make(store, SiteID, "site");
        const Ref<IhwsObject> manual = Manual(store);
        ASSERT_EQ(manual->SetReference(PartnerTag, Named(store, "first").get()), S_OK);
        ASSERT_EQ(manual->AddToReferenceArray(PartsTag, Named(store, "site").get()), S_OK);
        ASSERT_EQ(Named(store, "site")->SetReference(PartnerTag, manual.get()), S_OK);
        ASSERT_EQ(store.Commit(0, nullptr), S_OK);
    });

    // Another build of the same version, whose only difference is that it makes no pumps.
    Install(m_Root, "plant_v1_refusing");
    WithOther([&](IhwsStorage& store) {
        ASSERT_EQ(Named(store, "first")->SetU32(SpeedTag, 99), S_OK);
        EXPECT_THAT(ContentsOf(store), ContainerEq(Contents{"Pump rating=100", "manual part=page", "page",
                                                            "first speed=99 mode=7", "site partner=manual"}));
        EXPECT_EQ(store.Revert(), S_OK);
        EXPECT_THAT(ContentsOf(store), ContainerEq(kFilled));
    });
    WithOther([&](IhwsStorage& store) { EXPECT_THAT(ContentsOf(store), ContainerEq(kFilled)); });
}

// The first use of the rebuilt pump class comes inside an open transaction, so its renewal is part of that, and is
// made again when the transaction is reverted. The site class keeps its guide throughout.
TEST_F(Renewal, OfAnotherStoresClassObjectInsideATransactionAndAfterItsRevertLeavesOtherClassObjectsParts) {
    const std::string kSiteID = kSystem + "site.id";
    Install(m_Root, "site_parts_v1", "sitedd.out");
    Install(m_Root, "plant_v1");
    WithOther([](IhwsStorage&) {}, /*create=*/true);
    WithOther([&](IhwsStorage& store) {
        const Ref<IhwsObject> site = Make(store, SiteID, "site");
        _GUID id{};
        ASSERT_EQ(site->GetID(&id), S_OK);
        m_Root.Write(kSiteID, std::string(reinterpret_cast<const char*>(&id), sizeof id));
        ASSERT_EQ(Manual(store)->SetReference(PartnerTag, Named(store, "guide").get()), S_OK);
        ASSERT_EQ(store.Commit(0, nullptr), S_OK);
    });
    _GUID siteID{};
    std::memcpy(&siteID, m_Root.Read(kSiteID).data(), sizeof siteID);
    const Contents kFilled = {
        "Pump rating=100", "manual part=page", "page", "guide part=leaf part=twig", "leaf", "twig", "site"};

    Install(m_Root, "plant_v1_refusing");
    WithOther([&](IhwsStorage& store) {
        Ref<IhwsObject> site;
        ASSERT_EQ(store.GetObject(siteID, site.put()), S_OK);
        ASSERT_EQ(site->SetString(NameTag, u"renamed"), S_OK);
        Contents renamed = kFilled;
        renamed.erase("site");
        renamed.insert("renamed");
        EXPECT_THAT(ContentsOf(store), ContainerEq(renamed));
        EXPECT_EQ(GuideOf(store), "guide");
        EXPECT_EQ(store.Revert(), S_OK);
        EXPECT_THAT(ContentsOf(store), ContainerEq(kFilled));
        EXPECT_EQ(GuideOf(store), "guide");
    });
    WithOther([&](IhwsStorage& store) {
        EXPECT_THAT(ContentsOf(store), ContainerEq(kFilled));
        EXPECT_EQ(GuideOf(store), "guide");
    });
}

// The user writes to the pump class's manual, which the site leads to, in the transaction in which the first use of
// the rebuilt class renews the manual, and may rename the manual too. The renewal's values stand, so the list that the
// commit hands out claims no write but the rename: undoing it as a refused commit does leaves the renewed values, and
// without a rename applying it again changes nothing.
TEST_F(Renewal, OfAnotherStoresClassObjectInsideATransactionLeavesNoListedWriteToAPartThatItRenewed) {
    const std::string kSiteID = kSystem + "site.id";
    const Contents kRenewed = {"Pump rating=100", "manual part=page", "page", "site partner=manual"};
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "renamed" : "written");
        RemoveOther();
        Install(m_Root, "plant_v1");
        WithOther([](IhwsStorage&) {}, /*create=*/true);
        WithOther([&](IhwsStorage& store) {
            const Ref<IhwsObject> site = Make(store, SiteID, "site");
            const Ref<IhwsObject> manual = Manual(store);
            ASSERT_EQ(site->SetReference(PartnerTag, manual.get()), S_OK);
            ASSERT_EQ(manual->SetString(NameTag, u"edited"), S_OK);
            ASSERT_EQ(store.Commit(0, nullptr), S_OK);
            const _GUID id = IDOf(*site);
            m_Root.Write(kSiteID, std::string(reinterpret_cast<const char*>(&id), sizeof id));
        });
        _GUID siteID{};
        std::memcpy(&siteID, m_Root.Read(kSiteID).data(), sizeof siteID);

        Install(m_Root, "plant_v1_refusing");
        WithOther([&](IhwsStorage& store) {
            Ref<IhwsObject> site;
            Ref<IhwsObject> manual;
            ASSERT_EQ(store.GetObject(siteID, site.put()), S_OK);
            ASSERT_EQ(site->GetReference(PartnerTag, manual.put()), S_OK);
            const _GUID manualID = IDOf(*manual);
            ASSERT_EQ(manual->SetString(NameTag, u"renamed"), S_OK);
            if (rename) {
                ASSERT_EQ(manual->SetGuid(HwObjectIDTag, SchemaTestID(99)), S_OK);
            }
            EXPECT_EQ(IDOf(*Manual(store)), IDOf(*manual));  // renewed here
            EXPECT_EQ(IDOf(*manual), rename ? SchemaTestID(99) : manualID);

            const Ref<IhwsAtomicCommit> atomic = TryQuery<IhwsAtomicCommit>(&store);
            const Ref<IhwsChangeTarget> target = TryQuery<IhwsChangeTarget>(&store);
            ASSERT_TRUE(atomic && target);
            Ref<IhwsChangeList> committed;
            ASSERT_EQ(atomic->CommitChanges(nullptr, committed.put()), S_OK);
            EXPECT_THAT(ContentsOf(store), ContainerEq(kRenewed));
            EXPECT_EQ(committed->IsDirty(), rename ? S_OK : S_FALSE);
            if (!rename && committed->IsDirty() == S_OK) {
                EXPECT_EQ(atomic->CommitChanges(committed.get(), nullptr), S_OK);
                EXPECT_THAT(ContentsOf(store), ContainerEq(kRenewed));
            }

            // As a refused commit is undone.
            EXPECT_EQ(store.Revert(), S_OK);
            EXPECT_EQ(committed->RevertChanges(target.get()), rename ? S_OK : S_FALSE);
            EXPECT_EQ(store.Commit(hwsCommitWithoutNotifying, nullptr), S_OK);
            EXPECT_THAT(ContentsOf(store), ContainerEq(kRenewed));
            EXPECT_EQ(IDOf(*Manual(store)), manualID);
        });
        WithOther([&](IhwsStorage& store) { EXPECT_THAT(ContentsOf(store), ContainerEq(kRenewed)); });
    }
}

// The user makes the site class's guide another object: a site of theirs, or the pump class's manual. Neither is a part
// of the site class, so its renewal leaves both as they are, and gives it a new guide. A renewal of the pump class
// leaves the manual to the site class, which stays and refers to it itself, and gives the pump class a new manual.
TEST_F(Renewal, OfAClassObjectLeavesWhatAUserMadeItReferTo) {
    struct Case {
        const char* target;
        const char* installed;
        const char* fileName;
        Contents expected;
        const char* guide;
    };
    Contents pumpRenewed = kUpgraded;
    pumpRenewed.insert({"manual part=page again", "page again"});
    const Case cases[] = {
        {"annex", "site_parts_v2", "sitedd.out", kAtVersion1, "guide"},
        {"manual", "site_parts_v2", "sitedd.out", kAtVersion1, "guide"},
        {"manual", "plant_v2", "plantdd.out", pumpRenewed, "manual"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.target) + " " + test.installed);
        Install(m_Root, "site_parts_v1", "sitedd.out");
        Populate(1, kGuide);
        WithStore([&](IhwsStorage& store) {
            Ref<IhwsObject> site;
            const Ref<IhwsFastStorage> fast = TryQuery<IhwsFastStorage>(&store);
            ASSERT_TRUE(fast);
            ASSERT_EQ(fast->GetObject(SiteID, SiteID, site.put()), S_OK);
            ASSERT_EQ(site->SetReference(GuideTag, Named(store, test.target).get()), S_OK);
            ASSERT_EQ(store.Commit(0, nullptr), S_OK);
            EXPECT_EQ(GuideOf(store), test.target);
        });
        Install(m_Root, test.installed, test.fileName);
        WithStore([&](IhwsStorage& store) {
            EXPECT_THAT(ContentsOf(store), testing::IsSupersetOf(test.expected));
            EXPECT_EQ(GuideOf(store), test.guide);
        });
    }
}

// The first use of the site class, rebuilt without the sprig, comes in the transaction that wrote to the sprig, which a
// pump leads to, or removed it. The sprig goes, so the list that the commit hands out claims nothing of it, and undoing
// the list as a refused commit does leaves the store as committed.
TEST_F(Renewal, OfAnotherStoresClassObjectInsideATransactionLeavesNoListedChangeOfAPartThatWent) {
    const std::string kFirstID = kSystem + "first.id";
    const Contents kRenewed = WithGuide({"Pump rating=100", "manual part=page", "page"});
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "written");
        RemoveOther();
        Install(m_Root, "site_parts_v2", "sitedd.out");
        Install(m_Root, "plant_v1");
        WithOther([](IhwsStorage&) {}, /*create=*/true);
        WithOther([&](IhwsStorage& store) {
            const Ref<IhwsObject> first = Make(store, PumpID, "first");
            EXPECT_EQ(GuideOf(store), "guide");
            ASSERT_EQ(first->SetReference(PartnerTag, Named(store, "sprig").get()), S_OK);
            ASSERT_EQ(store.Commit(0, nullptr), S_OK);
            const _GUID id = IDOf(*first);
            m_Root.Write(kFirstID, std::string(reinterpret_cast<const char*>(&id), sizeof id));
        });
        _GUID firstID{};
        std::memcpy(&firstID, m_Root.Read(kFirstID).data(), sizeof firstID);

        Install(m_Root, "site_parts_v1", "sitedd.out");
        WithOther([&](IhwsStorage& store) {
            Ref<IhwsObject> first;
            Ref<IhwsObject> sprig;
            ASSERT_EQ(store.GetObject(firstID, first.put()), S_OK);
            ASSERT_EQ(first->GetReference(PartnerTag, sprig.put()), S_OK);
            ASSERT_EQ(remove ? store.RemoveObject(IDOf(*sprig), nullptr) : sprig->SetString(NameTag, u"edited"), S_OK);
            EXPECT_EQ(GuideOf(store), "guide");  // renewed here

            const Ref<IhwsAtomicCommit> atomic = TryQuery<IhwsAtomicCommit>(&store);
            const Ref<IhwsChangeTarget> target = TryQuery<IhwsChangeTarget>(&store);
            ASSERT_TRUE(atomic && target);
            Ref<IhwsChangeList> committed;
            ASSERT_EQ(atomic->CommitChanges(nullptr, committed.put()), S_OK);
            const Contents renewed = ContentsOf(store);
            EXPECT_THAT(renewed, testing::IsSupersetOf(kRenewed));
            EXPECT_EQ(committed->IsDirty(), S_FALSE);

            EXPECT_EQ(store.Revert(), S_OK);
            EXPECT_TRUE(Succeeded(committed->RevertChanges(target.get())));
            EXPECT_EQ(store.Commit(hwsCommitWithoutNotifying, nullptr), S_OK);
            EXPECT_THAT(ContentsOf(store), ContainerEq(renewed));
        });
    }
}

}  // namespace
