// A resource expert: adding a module creates its channels, and removing it removes them.
#include "RackDictionary.h"
#include "hws/hws.h"

namespace {

class ChannelMaker final : public Implements<IhwsResourceExpert> {
public:
    HRESULT Initialize(IhwsConfiguration* configuration, uint32_t) override { return SetConfiguration(configuration); }

    HRESULT SetConfiguration(IhwsConfiguration* configuration) override {
        m_Configuration = Ref<IhwsConfiguration>(configuration);
        return S_OK;
    }

    HRESULT AddResourceForObject(IhwsObject* module, uint32_t) override {
        uint32_t count = 0;
        HWS_RETURN_IF_FAILED(module->GetU32(ModuleChannelCountTag, &count));
        for (uint32_t index = 0; index < count; ++index) {
            Ref<IhwsObject> channel;
            HWS_RETURN_IF_FAILED(m_Configuration->CreateInstance(ChannelID, true, channel.put()));
            HWS_RETURN_IF_FAILED(channel->SetU32(ChannelIndexTag, index));
            HWS_RETURN_IF_FAILED(channel->SetReference(ChannelModuleTag, module));
            HWS_RETURN_IF_FAILED(module->AddToReferenceArray(ModuleChannelsTag, channel.get()));
        }
        return S_OK;
    }

    HRESULT RemoveResourceForObject(IhwsObject* module, uint32_t) override {
        Ref<IhwsEnumID> channels;
        HWS_RETURN_IF_FAILED(module->GetReferenceArrayAsEnum(nullptr, ModuleChannelsTag, channels.put()));
        _GUID id;
        uint32_t fetched = 0;
        while (channels->Next(1, &id, &fetched) == S_OK) {
            const HRESULT result = m_Configuration->RemoveObject(id, nullptr);
            if (Failed(result) && result != HWS_E_OBJECT_NOT_FOUND) return result;  // A client may have been first.
        }
        return S_OK;
    }

    // An expert for real hardware would compare the configuration with what is plugged in.
    HRESULT Synchronize(IhwsConfiguration*, uint32_t) override { return S_OK; }

private:
    Ref<IhwsConfiguration> m_Configuration;
};

}  // namespace

HWS_EXPORT HRESULT hwsCreateResourceExpert_channels(_GUID, IhwsResourceExpert** expert) {
    return HandOutNew<ChannelMaker>(expert);
}
