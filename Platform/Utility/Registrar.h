#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Utility/ComponentEnumerator.h"
#include "Utility/DictionaryModule.h"
#include "Utility/Registry.h"
#include "hws/Implements.h"

// The registrar of one store. It keeps "hws.hwr" as it was at its creation and answers for experts from memory, but
// looks at the dictionary modules whenever it is asked about them. One that is missing or is no dictionary is traced
// and left out; one that a downgrade has moved aside is still listed, under its own path. Any task may call it.
class Registrar final : public Implements<IhwsRegistrar, IhwsRegistrar2, IhwsRegistrar3, IhwsDynamicRegistrar,
                                          IhwsDowngradeRegistrar, IhwsPharlapRegistrarEx> {
public:
    explicit Registrar(Registry registry);

    HRESULT GetConfigFilePath(const char16_t** path) override;
    HRESULT SetConfigFilePath(const char16_t* path) override;
    HRESULT GetComponent(_GUID id, _hwsComponentDescriptor* component) override;
    HRESULT EnumComponents(_hwsComponentKind kind, IhwsEnumComponent** components) override;

    HRESULT GetLocalVersion(uint32_t* version) override;
    HRESULT SetLocalVersion(uint32_t version) override;
    HRESULT GetCacheSize(uint32_t* bytes) override;
    HRESULT GetObserverQueueSize(uint32_t* bytes) override;

    HRESULT GetComponentsForClass(_hwsComponentKind kind, _GUID classID, uint32_t* count, _GUID** ids) override;

    HRESULT GetEarlierDictionaries(const _hwsStorageOpenParameters* parameters, uint32_t* count,
                                   char16_t*** paths) override;
    HRESULT ForgetEarlierDictionaries(const _hwsStorageOpenParameters* parameters) override;

    // The call does not say whose cache it was, so a dictionary's state is worked out from each store's own files.
    HRESULT OnClassCacheRefreshed() override { return S_OK; }

private:
    struct KnownStore;
    struct Dictionary {
        const RegisteredComponent* registered;
        DictionaryModule module;
    };

    static KnownStore* FindStore(const std::string& path);

    // The one with that id, or with null all. A module that cannot be read fails the list of all: left out, it would
    // pass for uninstalled, and the store could miss a downgrade.
    HRESULT FindDictionaries(const _GUID* id, std::vector<InstalledComponent>& found);

    // Whether the file has a module's suffix, or the name of a registered one.
    bool IsModule(std::string_view path) const;

    const Registry m_Registry;
    std::unordered_map<_GUID, const RegisteredComponent*> m_Experts;
    std::map<std::pair<_hwsComponentKind, _GUID>, std::vector<_GUID>> m_ExpertsOfClass;
    std::atomic<KnownStore*> m_Store;

    std::mutex m_DictionaryMutex;
    std::vector<Dictionary> m_Dictionaries;
};
