// The server as a host sees it: hwsin.out, loaded by the kernel and reached through its exports. Link
// hws_server_fixture, and call these only in a boot. A helper throws when its call fails, which fails the test.
#pragma once

#include <cstdint>

#include "Support/Boot.h"
#include "Support/Objects.h"
#include "Support/TargetRoot.h"
#include "hws/EntryPoints.h"

// Loads the module, once for each boot, and never frees it.
void LoadServer();
void* FindServerExport(const char* name);

// HWS_SERVER(hwsinOpenStorage)(url, 0, store.put())
#define HWS_SERVER(name) reinterpret_cast<decltype(&name)>(FindServerExport(#name))

// A new client of the default configuration. `name` is that of its group.
Ref<IhwsConfiguration> NewClient(uint32_t options = 0, const char16_t* name = nullptr);

// The configuration behind the clients. There must have been a client, or a store.
Ref<IhwsConfiguration> SharedConfiguration();

// The staged root, without a store until a boot asks for the configuration.
class ServerFixture : public testing::Test {
protected:
    TargetRoot m_Root{TargetRoot::kStaged};
};
