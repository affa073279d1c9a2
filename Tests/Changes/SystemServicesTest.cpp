/*
 * Looks up system libraries and files below a temporary target root. Each library test puts a
 * module in place, or leaves it out, and checks the code that the lookup answers. Lookups run
 * inside RunBoot, and the files are changed between the calls to see what is remembered.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "Changes/ValueSamples.h"
#include "Support/Boot.h"
#include "Support/TargetRoot.h"
#include "Values/SystemServices.h"
#include "hws/Ref.h"

namespace {

TEST(SystemServices, TheGuidMakerIsLookedForUntilItIsFoundAndThenKept) {
    const TargetRoot root;
    RunBoot([&] {
        const std::filesystem::path library = root.HostPath("/c/zo-rt/system/rpc.out");
        _GUID id{};
        // This failure must not be remembered, since the same call has to succeed once the module
        // is copied in.
        EXPECT_EQ(CreateGuidThroughLibrary(&id), HWS_E_LIBRARY_NOT_FOUND);

        std::filesystem::copy_file(RPC_MODULE, library);
        EXPECT_EQ(CreateGuidThroughLibrary(&id), S_FALSE);
        EXPECT_EQ(id, SampleID(7));

        // The function found before stays in use, so the call works without the file.
        std::filesystem::remove(library);
        EXPECT_EQ(CreateGuidThroughLibrary(&id), S_FALSE);
    });
}

TEST(SystemServices, ALibraryWithoutTheGuidMakerIsToldFromAMissingOne) {
    const TargetRoot root;
    // The module loads under this name but has no GUID maker, which gives a different error from a
    // missing file, on repeated calls too.
    std::filesystem::create_symlink(UTILITY_MODULE, root.HostPath("/c/zo-rt/system/rpc.out"));
    RunBoot([] {
        _GUID id{};
        EXPECT_EQ(CreateGuidThroughLibrary(&id), HWS_E_ENTRY_POINT_NOT_FOUND);
        EXPECT_EQ(CreateGuidThroughLibrary(&id), HWS_E_ENTRY_POINT_NOT_FOUND);
    });
}

TEST(SystemServices, TheRegistrarComesFromTheInstalledUtilityModule) {
    const TargetRoot root;
    root.Write("/c/zo-rt/system/hws.hwr", "");
    RunBoot([&] {
        Ref<IhwsRegistrar> registrar;
        EXPECT_EQ(GetRegistrarThroughLibrary(registrar.put()), E_FAIL);

        std::filesystem::create_symlink(UTILITY_MODULE, root.HostPath("/c/zo-rt/system/hwsutils.out"));
        EXPECT_EQ(GetRegistrarThroughLibrary(registrar.put()), S_OK);
        EXPECT_TRUE(registrar);
    });
}

TEST(SystemServices, FilesAreListedByExtension) {
    const TargetRoot root;
    root.Write("/c/data/a.hws", "");
    root.Write("/c/data/a.hws.bak", "");

    // Starts with three empty entries, so the single result shows that the list is replaced and
    // not appended to. "a.hws.bak" contains the extension but doesn't end in it.
    zo::bsl::Vector<zo::bsl::WString> paths(3);
    EXPECT_FALSE(ListFilesWithExtension(u"/c/data/", u"hws", paths));
    ASSERT_EQ(paths.size(), 1U);
    EXPECT_EQ(paths[0].view(), u"/c/data/a.hws");
    EXPECT_TRUE(ListFilesWithExtension(u"/c/data/", u"out", paths));
}

}  // namespace
