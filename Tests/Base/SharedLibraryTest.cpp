/*
 * Loads real probe modules from a target directory tree through SharedLibrary and observes them by
 * calling their entry points. A test installs a build under a path, loads it, and asks Call for a
 * function by name; the answer shows whether a module is present, which build it is, and whether
 * its data is fresh. Since modules and symbols outlive single objects, the tests also follow the
 * load count that several SharedLibrary objects share.
 */
#include "zo/bsl/osdep/SharedLibrary.h"

#include <gmock/gmock.h>

#include "Kernel/Loader.h"
#include "Kernel/Symbols.h"
#include "Support/Boot.h"
#include "Support/TargetRoot.h"
#include "zo/bsl/osdep/OSException.h"

namespace {

using namespace zo::bsl;
using osdep::SharedLibrary;
using testing::StrEq;
using testing::ThrowsMessage;

class Modules : public testing::Test {
protected:
    void Install(const char* build, const std::string& path) {
        m_Root.Write(path, "");
        // The line above has already created the file, so the copy must be allowed to overwrite.
        // This also lets a second build replace the first.
        std::filesystem::copy_file(build, m_Root.HostPath(path), std::filesystem::copy_options::overwrite_existing);
    }

    static SharedLibrary Load(const WString& path) { return {path, true, true}; }

    // What the entry point of that name answers, or 0 if there is none.
    static int Call(const WString& name) {
        // A default-constructed library names no module, so the lookup covers the modules of other
        // objects. The true asks for null instead of an exception when the name is absent.
        void* entry = SharedLibrary().getFunctionPointer(name, true);
        return entry ? reinterpret_cast<int (*)()>(entry)() : 0;
    }

    TargetRoot m_Root;
};

TEST_F(Modules, AnotherBuildLoadsInThePlaceOfAnUnloadedOne) {
    Install(PROBE_1, "/c/probe.out");
    SharedLibrary library = Load(u"/c/probe");
    EXPECT_EQ(Call(u"probeBuild"), 1);
    EXPECT_EQ(Call(u"probeCalls"), 1);
    library.unload();
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(Call(u"probeBuild"), 0);

    Install(PROBE_2, "/c/probe.out");
    library.load();
    EXPECT_EQ(Call(u"probeBuild"), 2);
    // The count starts over, so the new build does not inherit the data of the old one.
    EXPECT_EQ(Call(u"probeCalls"), 1);
}

TEST_F(Modules, LoadsAreCountedAndASurplusFreeHitsNothing) {
    Install(PROBE_1, "/c/zo-rt/system/probe.out");
    SharedLibrary first = Load(u"/c/zo-rt/system/probe.out");
    SharedLibrary copy;
    // Assignment takes a load of its own: after it the count is 2.
    copy = first;
    void* handle = first.getHandle();
    EXPECT_EQ(copy.getHandle(), handle);
    // The bare name finds the same module. The temporary's load ends with the statement.
    EXPECT_EQ(Load(u"probe").getHandle(), handle);
    first.unload();
    // Only the first unload gives back a load. If the second did too, the module would vanish
    // under copy.
    first.unload();
    EXPECT_EQ(Call(u"probeBuild"), 1);
    EXPECT_EQ(VxFreeLibrary(handle, 0), OK);
    EXPECT_EQ(Call(u"probeBuild"), 0);

    first.load();
    // copy still believes in the load that VxFreeLibrary ended. Its unload must not take away the
    // one that first has just made.
    copy.unload();
    EXPECT_EQ(Call(u"probeBuild"), 1);
}

TEST_F(Modules, ACopyIsAnotherModuleAndTheLastLoadedAnswers) {
    Install(PROBE_1, "/c/probe.out");
    Install(PROBE_1, "/c/Last/probe.out");
    const SharedLibrary installed = Load(u"/c/probe.out");
    EXPECT_EQ(Call(u"probeCalls"), 1);
    EXPECT_EQ(Call(u"probeCalls"), 2);
    {
        const SharedLibrary earlier = Load(u"/c/Last/probe.out");
        EXPECT_NE(earlier.getHandle(), installed.getHandle());
        EXPECT_EQ(Call(u"probeCalls"), 1);
    }
    // The installed module answers again and its counter goes on from 2.
    EXPECT_EQ(Call(u"probeCalls"), 3);
}

TEST_F(Modules, WhatIsNoWholeModuleDoesNotLoad) {
    Install(PROBE_1, "/c/cut.out");
    m_Root.Write("/c/cut.out", m_Root.Read("/c/cut.out").substr(0, 2000));
    m_Root.Write("/c/empty.out", "");
    m_Root.Write("/c/text.out", std::string(5000, 'x'));
    for (const char16_t* path : {u"/c/cut", u"/c/empty", u"/c/text", u"/c/missing", u"/c/", u""}) {
        EXPECT_FALSE(Load(path).isLoaded());
    }
}

TEST_F(Modules, OneThatIsToStayOutlivesItsObject) {
    Install(PROBE_1, "/c/probe.out");
    // The false keeps the module loaded when the temporary is destroyed, so it must be freed by
    // hand below.
    void* handle = SharedLibrary(String("/c/probe.out"), false, true).getHandle();
    EXPECT_EQ(Call(u"probeBuild"), 1);
    EXPECT_EQ(VxFreeLibrary(handle, 0), OK);
}

TEST_F(Modules, TheHostsOwnLibrariesAreInTheSymbolTable) {
    EXPECT_GT(Call(u"sysClkRateGet"), 0);
    EXPECT_THAT([] { SharedLibrary().getFunctionPointer(String("absent"), false); },
                ThrowsMessage<osdep::PosixError>(StrEq("SharedLibrary::getFunctionPointer failed")));
}

TEST_F(Modules, AnImageWithoutALoaderThrows) {
    Install(PROBE_1, "/c/probe.out");
    RunBoot([] {
        const auto throws = [](const char* text) { return ThrowsMessage<osdep::PosixError>(StrEq(text)); };
        // Loaded while the symbols are still in place, so that unload has something to release.
        SharedLibrary library = Load(u"/c/probe");
        symRemove(sysSymTbl, kFreeLibrarySymbol);
        EXPECT_THAT([&] { library.unload(); },
                    throws("SharedLibrary::unload got error loading library unloader symbol"));
        symAdd(sysSymTbl, kLoadLibrarySymbol, nullptr);
        EXPECT_THAT([&] { library.load(); }, throws("SharedLibrary::load loaded symbol OK but value was NULL"));
        symRemove(sysSymTbl, kLoadLibrarySymbol);
        EXPECT_THAT([&] { library.load(); }, throws("SharedLibrary::load got error loading library loader symbol"));
        // An empty path does not get as far as looking up the loader.
        EXPECT_NO_THROW(Load(u""));
    });
}

TEST(SharedLibrary, OnlyABareFileNameGetsTheDefaultExtension) {
    // A dot counts only after the last slash, so "a.b/expert" is still extended, while a path
    // without a file name stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"expert", "expert.out"}, {"a.b/expert", "a.b/expert.out"}, {"/x/e.o", "/x/e.o"}, {"lib/", "lib/"}, {"", ""}};
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(String(SharedLibrary::addDefaultExtension(WString(path))).view(), expected);
    }
}

}  // namespace
