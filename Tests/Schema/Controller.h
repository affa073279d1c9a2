// A controller with the plant and site dictionaries, whose server is loaded anew by every boot.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <set>
#include <string>

#include "Modules/Dictionaries.h"
#include "Support/Boot.h"
#include "Support/TargetRoot.h"
#include "hws/hws.h"

inline const std::string kSystem = "/c/zo-rt/system/";
inline const std::string kStore = kSystem + "config3.hws";
inline const std::string kBackup = kStore + ".bak";

// For a boot. These load hwsin.out and call its exports on the default store.
HRESULT OpenStore(Ref<IhwsStorage>& store, uint32_t options = 0);
HRESULT CreateStore(Ref<IhwsStorage>& store);
void LoadServer();

// What a loaded module exports. Throws if none does.
void* FindExport(const char* name);
template <typename Function>
Function FindExport(const char* name) {
    return reinterpret_cast<Function>(FindExport(name));
}

// Objects are known by their names.
Ref<IhwsObject> Make(IhwsStorage& store, const _GUID& classID, const std::string& name);
Ref<IhwsObject> Named(IhwsStorage& store, const std::string& name);

// A line for each object with all that it holds, and one for what the class Pump says of itself.
using Contents = std::set<std::string>;
Contents ContentsOf(IhwsStorage& store);

// The annex comes to refer to the pump class's manual, and to the manual's page after the site; the manual's partner
// becomes its page, a second way to it that the class did not make. After any renewal of the class object the annex
// must still refer to the manual and the page that the class object has.
void ReferToTheParts(IhwsStorage& store);
void ExpectReferencesToTheParts(IhwsStorage& store);

class Controller : public testing::Test {
protected:
    // What Populate leaves at each version, and what must be there after an upgrade and a downgrade of that.
    static const Contents kAtVersion1;
    static const Contents kUpgraded;
    static const Contents kAtVersion2;
    static const Contents kDowngraded;

    Controller();

    // Every build gets the same modification time, so that nothing can rely on that.
    static void Install(const TargetRoot& root, const std::string& build, const std::string& fileName = "plantdd.out");
    static void LevelModuleTimes(const TargetRoot& root);

    // Installs that version of the plant, makes the store, and fills it in a second boot. The class objects of the
    // installed site may have parts besides.
    void Populate(int version, const Contents& classParts = {});

    // One boot each, which opens the store.
    static void WithStore(const std::function<void(IhwsStorage&)>& work);
    static void ExpectContents(const Contents& expected);

    // "Last/" has the installed plant, and neither a working copy nor a disabled module is left.
    static void ExpectTidy(const TargetRoot& root);

    TargetRoot m_Root{TargetRoot::kStaged};
};
