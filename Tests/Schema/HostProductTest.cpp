#include "Loader/HostProduct.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/Symbols.h"
#include "Loader/InstallPath.h"
#include "Support/Boot.h"
#include "Support/TargetRoot.h"

namespace {

constexpr HRESULT kFirstStart = 1;
constexpr HRESULT kStoppedAfterOneStart = 101;

bool ProductIsInMemory() {
    void* address = nullptr;
    return symFindByName(sysSymTbl, "hwsInitialize", &address, nullptr) == OK;
}

// The loader's state lasts as long as the process, so each test has a boot of its own.
class HostProduct : public testing::Test {
protected:
    // The utility module is left out here, so that a test can begin with half an installation.
    HostProduct() { Install(PRODUCT_MODULE, "hws.out"); }

    // Throws if the name exists already, so a body under RunInstalled must not install the utility
    // module again.
    void Install(const char* module, const std::string& name) const {
        std::filesystem::create_symlink(module, m_Root.HostPath("/c/zo-rt/system/" + name));
    }

    void RunInstalled(const std::function<void()>& body) const {
        Install(UTILITY_MODULE, "hwsutils.out");
        RunBoot(body);
    }

    const TargetRoot m_Root;
};

TEST_F(HostProduct, TheLastUnloadFreesTheModulesAndASurplusOneDoesNothing) {
    RunInstalled([] {
        // The second round shows that the surplus unload left no debt: a count below zero would
        // swallow the next load.
        for (int round = 0; round < 2; ++round) {
            RigUnloadModules();
            RigLoadModules();
            // A true answer counts as a load as well. The count goes 1, 2, then 1 with the product
            // still in memory, then 0.
            EXPECT_TRUE(RigModulesLoaded());
            RigUnloadModules();
            EXPECT_TRUE(ProductIsInMemory());
            RigUnloadModules();
            EXPECT_FALSE(ProductIsInMemory());
        }
    });
}

TEST_F(HostProduct, OnlyTheOutermostCallsReachTheProduct) {
    RunInstalled([] {
        EXPECT_EQ(RigFinalize(), E_FAIL);
        EXPECT_EQ(RigInitialize(), kFirstStart);
        EXPECT_EQ(RigInitialize(), S_OK);
        // A load and its unload within a start must not take the product away from that start.
        RigLoadModules();
        RigUnloadModules();
        EXPECT_EQ(RigFinalize(), S_OK);
        EXPECT_TRUE(ProductIsInMemory());
        EXPECT_EQ(RigFinalize(), kStoppedAfterOneStart);
        EXPECT_FALSE(ProductIsInMemory());
        EXPECT_EQ(RigFinalize(), E_FAIL);
    });
}

TEST_F(HostProduct, ACountThatReachedItsCeilingStaysThere) {
    RunInstalled([] {
        constexpr int kCeiling = 1'000'000;
        for (int i = 0; i < kCeiling; ++i) RigInitialize();
        // This makes 1,000,001 stops for 1,000,000 starts. A plain count would reach zero at the
        // millionth, which would answer 101, and the next would answer E_FAIL.
        for (int i = 0; i <= kCeiling; ++i) ASSERT_EQ(RigFinalize(), S_OK);
        EXPECT_TRUE(ProductIsInMemory());
    });
}

TEST_F(HostProduct, CallsReachBothModules) {
    RunInstalled([] {
        const char16_t* const path = u"path";
        HRESULT status = S_OK;
        EXPECT_EQ(RigGetConfiguration(5, path, &status), static_cast<const void*>(path));
        EXPECT_EQ(status, 5);
        EXPECT_EQ(RigGetConfiguration(5, nullptr, &status), nullptr);
        EXPECT_EQ(status, E_FAIL);
        EXPECT_EQ(RigGetConfiguration(HWS_E_RETRY, nullptr, &status), nullptr);
        EXPECT_EQ(status, HWS_E_RETRY);
        EXPECT_EQ(RigGetConfigurationEx(path, nullptr), static_cast<const void*>(path));
        EXPECT_EQ(RigGetConfigurationEx(nullptr, &status), nullptr);
        EXPECT_EQ(status, E_POINTER);

        const _GUID id{1, 2, 3, {4}};
        char16_t* const idText = RigGuidToString(&id);
        char16_t* const numberText = RigU32ToString(42);
        EXPECT_EQ(RigGuidFromString(idText), id);
        EXPECT_EQ(std::u16string(numberText), u"42");
        RigFree(idText);
        RigFree(numberText);
    });
}

TEST_F(HostProduct, AHalfLoadedProductIsNotCalledAndCanBeUnloadedAndTriedAgain) {
    RunBoot([&] {
        EXPECT_FALSE(RigModulesLoaded());
        RigUnloadModules();
        EXPECT_FALSE(ProductIsInMemory());

        HRESULT status = S_FALSE;
        EXPECT_EQ(RigGetConfiguration(0, u"path", &status), nullptr);
        EXPECT_EQ(status, S_FALSE);
        RigUnloadModules();

        Install(UTILITY_MODULE, "hwsutils.out");
        EXPECT_TRUE(RigModulesLoaded());
    });
}

TEST_F(HostProduct, TasksMayStartAndStopItAtOnce) {
    RunInstalled([] {
        std::vector<std::thread> tasks(4);
        for (std::thread& task : tasks) {
            task = std::thread([] {
                for (int i = 0; i < 20; ++i) {
                    // Whether a start reaches the product or is merely counted depends on the
                    // other tasks, so only success is certain. Between its own start and stop a
                    // task must find the product there.
                    EXPECT_TRUE(Succeeded(RigInitialize()));
                    EXPECT_NE(RigGetConfigurationEx(u"path", nullptr), nullptr);
                    EXPECT_TRUE(Succeeded(RigFinalize()));
                }
            });
        }
        for (std::thread& task : tasks) task.join();
        EXPECT_FALSE(ProductIsInMemory());
    });
}

TEST(InstallPath, OnlyTheCurrentPathsAreKnownAndTheyComeBackAfterClearing) {
    RigInitPaths();
    RigClearPaths();
    EXPECT_STREQ(HwsGetCurrentPathAnsi(), "/c/zo-rt/system");
    EXPECT_STREQ(RigGetCurrentPathAnsi(), "/c/zo-rt/system");
    EXPECT_STREQ(RigGetCurrentVersion(), "");
    // These answer null, unlike RigGetCurrentVersion, which answers an empty string.
    for (const auto get : {HwsGetCurrentVersion, HwsGetInstallPath, HwsGetInstallVersion, RigGetCurrentCommand,
                           RigGetInstallCommand, RigGetInstallPath, RigGetInstallVersion}) {
        EXPECT_EQ(get(), nullptr);
    }
}

}  // namespace
