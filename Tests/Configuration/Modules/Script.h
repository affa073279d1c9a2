// What a test and the module scripted.out agree on. Its experts pass every call to the test's script.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hws/hws.h"

struct ExpertCall {
    _GUID expert;
    std::string_view name;            // of the operation, without "ResourceForObject" and the like
    IhwsObject* object = nullptr;     // a cascading expert's call is split into one for each object
    std::vector<uint32_t> numbers{};  // the attributes, the pass or the versions
    IhwsResourceExpertContext* context = nullptr;
    IhwsConfiguration* configuration = nullptr;  // of a resource expert
};

struct Script {
    virtual HRESULT OnCall(const ExpertCall& call) = 0;
    virtual bool Offers(const _GUID& expert, const _GUID& interfaceID) = 0;

    std::atomic<int> liveExperts{0};

protected:
    ~Script() = default;
};

using SetScriptProc = void (*)(Script* script);
