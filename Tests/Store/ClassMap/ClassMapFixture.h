/*
 * Gives the class map tests a staged root with dictionaries that build on each other, and the
 * steps to start a map on it. Start creates a map and initializes it through the registrar of its
 * store; Describe turns the result into text that can be compared between starts, and
 * LoadedModules tells which dictionaries had to be loaded for it.
 */
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <set>
#include <string>

#include "Kernel/Symbols.h"
#include "Layers.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Support/Install.h"
#include "Support/TargetRoot.h"
#include "hws/Utility.h"

// A target with the core dictionary and the three layers.
class ClassMapFixture : public testing::Test {
protected:
    using Names = std::set<std::string>;

    static constexpr const char16_t* kStore = u"/c/zo-rt/system/config3.hws";
    static constexpr const char* kCache = "/c/zo-rt/system/config3.hwd";

    ClassMapFixture() {
        // The order is not that of the layers, so a dictionary is installed before the one that
        // holds the base of its classes.
        for (const std::string name : {"upper", "lower", "middle"}) {
            InstallDictionary(m_Root, "layer_" + name, name + "dd.out");
        }
    }

    static HRESULT Initialize(ChwsNeoClassMap& map, const char16_t* store = kStore, bool offline = false) {
        Ref<IhwsRegistrar> registrar;
        HWS_RETURN_IF_FAILED(hwsGetNamedRegistrar(store, registrar.put()));
        // The map needs its registrar before Initialize.
        HWS_RETURN_IF_FAILED(map.SetRegistrar(registrar.get()));
        return map.Initialize(store, /*force=*/false, offline);
    }

    // A failed start is reported, but the map is returned all the same, so the test goes on.
    static std::unique_ptr<ChwsNeoClassMap> Start(const char16_t* store = kStore, bool offline = false) {
        auto map = std::make_unique<ChwsNeoClassMap>();
        EXPECT_EQ(Initialize(*map, store, offline), S_OK);
        return map;
    }

    static Names LoadedModules() {
        Names loaded;
        for (const std::string name : {"hw", "lower", "middle", "upper"}) {
            void* entryPoint = nullptr;
            const std::string symbol = "hwsGetDictionary_" + name;
            // A module counts as loaded if its entry point is found in the system symbol table.
            if (symFindByName(sysSymTbl, symbol.c_str(), &entryPoint, nullptr) == OK) loaded.insert(name);
        }
        return loaded;
    }

    // Every class with its ids, its dictionary and its place in the tree.
    static std::string Describe(const ChwsNeoClassMap& map) {
        std::string text;
        for (const auto& [neoID, entry] : map.GetClassEntries()) {
            text += testing::PrintToString(std::tuple(neoID, entry->id, entry->baseNeoID, entry->dictionary->id));
            for (const auto* child : entry->children) text += ' ' + std::to_string(child->neoID);
            text += '\n';
        }
        return text;
    }

    static ChwsNeoClassMap::XClassEntry& Entry(const ChwsNeoClassMap& map, int32_t index) {
        // at() throws for a class that the map does not have.
        return *map.GetClassEntries().at(LayerNeoID(index));
    }

    TargetRoot m_Root{TargetRoot::kStaged};
};
