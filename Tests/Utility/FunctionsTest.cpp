#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <set>
#include <string>

#include "Probe.h"
#include "Support/Boot.h"
#include "Support/Install.h"
#include "hws/Dictionary.h"
#include "hws/Utility.h"

namespace {

std::u16string Take(char16_t* text) {
    return Owned<char16_t>(text).get();
}

TEST(UtilityText, ValuesReadBackAsTheyWereWritten) {
    EXPECT_EQ(Take(hwsI32ToString(INT32_MIN)), u"-2147483648");
    EXPECT_EQ(Take(hwsU32ToString(UINT32_MAX)), u"4294967295");
    EXPECT_EQ(Take(hwsGuidToString(&kProbeID)), u"{00A1B2C3-0D4E-F506-0780-9ABCDEF00123}");

    int32_t i32 = 0;
    uint32_t u32 = 0;
    _GUID id{};
    EXPECT_EQ(hwsI32FromString(u"-2147483648", &i32), S_OK);
    EXPECT_EQ(hwsU32FromString(u"4294967295", &u32), S_OK);
    EXPECT_EQ(hwsGuidFromString(u"{00a1b2c3-0d4e-f506-0780-9abcdef00123}", &id), S_OK);
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(u32, UINT32_MAX);
    EXPECT_EQ(id, kProbeID);

    using Limits = std::numeric_limits<double>;
    for (const double value : {0.1, -1.0 / 3, Limits::lowest(), -Limits::min(), Limits::infinity()}) {
        double back = 0;
        EXPECT_EQ(hwsF64FromString(Take(hwsF64ToString(value)).c_str(), &back), S_OK);
        EXPECT_EQ(back, value);
    }
}

TEST(UtilityText, AnythingElseIsRefusedAndLeavesZero) {
    for (const char16_t* text : {u"", u" 1", u"1 ", u"12x", u"-1", u"4294967296", u"\u0131"}) {
        uint32_t value = 5;
        _GUID id = kProbeID;
        EXPECT_EQ(hwsU32FromString(text, &value), E_INVALIDARG);
        EXPECT_EQ(hwsGuidFromString(text, &id), E_INVALIDARG);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(id, GUID_NULL);
    }
}

TEST(UtilityText, UpperCasingTouchesOnlyAsciiLetters) {
    char text[] = "`az{-3\xE4";
    EXPECT_STREQ(hwsStrupr(text), "`AZ{-3\xE4");
}

TEST(AttributeIDs, OnlyReferenceArraysHaveTwoForms) {
    for (const uint32_t id : {0xEEC01FFFu, 0xE2C0DFFFu}) {
        EXPECT_EQ(hwsAttributeIDExternalToInternal(id), 0xE2C0DFFF);
        EXPECT_EQ(hwsAttributeIDInternalToExternal(id), 0xEEC01FFF);
    }
    for (const uint32_t id : {0xE2C00007u, 0xE2C0A007u, 0xE2C0E007u, 0x20C0C007u, HwObjectIDTag}) {
        EXPECT_EQ(hwsAttributeIDExternalToInternal(id), id);
        EXPECT_EQ(hwsAttributeIDInternalToExternal(id), id);
    }
}

TEST(CreateGuid, StaysUniqueAcrossForks) {
    std::set<_GUID> ids;
    SharedValue<_GUID> id;
    constexpr size_t kForks = 4;
    for (size_t i = 0; i < kForks; ++i) {
        RunBoot([&] { EXPECT_EQ(hwsCreateGuid(&*id), S_OK); });
        ids.insert(*id);
        EXPECT_EQ(hwsCreateGuid(&*id), S_OK);
        ids.insert(*id);
    }
    EXPECT_EQ(ids.size(), 2 * kForks);
}

TEST(CreateGuid, IsRandomAndNeverRepeats) {
    std::set<_GUID> ids;
    constexpr size_t kCount = 2000;  // Many times what one fetch of random bytes yields.
    for (size_t i = 0; i < kCount; ++i) {
        _GUID id{};
        ASSERT_EQ(hwsCreateGuid(&id), S_OK);
        EXPECT_EQ(id.Data3 >> 12, 4);
        EXPECT_EQ(id.Data4[0] >> 6, 2);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), kCount);
}

TEST(FileSecurity, StaysWithinTheUmask) {
    const TargetRoot root;
    root.Write("/c/store.hws", "");
    const mode_t outer = umask(027);
    EXPECT_EQ(hwsSetFileSecurity(u"/c/store.hws", 0x1FF), S_OK);
    umask(outer);
    EXPECT_EQ(std::filesystem::status(root.HostPath("/c/store.hws")).permissions(), std::filesystem::perms(0750));
    EXPECT_EQ(hwsSetFileSecurity(u"/c/missing.hws", 0x1FF), E_FAIL);
}

TEST(StringResource, IsReadFromTheModuleFile) {
    const TargetRoot root;
    InstallModule(root, "probe_v120", "probedd.out");
    const char16_t* const path = u"/c/zo-rt/system/probedd.out";

    Owned<char> text;
    ASSERT_EQ(hwsGetStringResource(0, path, "Identifier", text.put(), 128), S_OK);
    EXPECT_STREQ(text.get(), kProbeIDText);
    ASSERT_EQ(hwsGetStringResource(0, path, "SchemaVersion", text.put(), 3), S_OK);
    EXPECT_STREQ(text.get(), "120");

    EXPECT_EQ(hwsGetStringResource(0, path, "SchemaVersion", text.put(), 2), E_FAIL);
    EXPECT_EQ(hwsGetStringResource(0, path, "Schema", text.put(), 32), E_FAIL);
    EXPECT_EQ(hwsGetStringResource(0, u"/c/none.out", "Identifier", text.put(), 128), HWS_E_LIBRARY_NOT_FOUND);

    root.Write(kProbePath, std::string(hwsResourceMarker) + "SchemaVersion=12");  // Cut short within the text.
    EXPECT_EQ(hwsGetStringResource(0, path, "SchemaVersion", text.put(), 32), E_FAIL);
    EXPECT_FALSE(text);
}

TEST(OfflineStorage, NamesStayInsideTheSystemFolder) {
    const struct {
        const char16_t* url;
        HRESULT result;
        const char16_t* name;
    } cases[] = {
        {u"HWSOFFLINESTORAGE=lab..2", S_OK, u"lab..2"},
        {u"HWSOFFLINESTORAGE=labs/a", S_OK, u"labs/a"},
        {u"/c/other.hws", S_OK, nullptr},
        {nullptr, S_OK, nullptr},
        {u"HWSOFFLINESTORAGE=", E_INVALIDARG, nullptr},
        {u"HWSOFFLINESTORAGE=../a", E_INVALIDARG, nullptr},
        {u"HWSOFFLINESTORAGE=a/../../b", E_INVALIDARG, nullptr},
        {u"HWSOFFLINESTORAGE=/tmp/a", E_INVALIDARG, nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        int32_t offline = -1;
        Owned<char16_t> name;
        EXPECT_EQ(hwsIsOfflineStorage(each.url, &offline, name.put()), each.result);
        EXPECT_EQ(offline, each.name != nullptr);
        EXPECT_EQ(std::u16string(name ? name.get() : u"none"), each.name ? each.name : u"none");
    }
}

}  // namespace
