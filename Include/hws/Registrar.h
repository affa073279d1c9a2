// The registrar: what is installed on the target, and where its store lies. The utility module supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hws/OpenParameters.h"
#include "hws/Unknown.h"

enum _hwsComponentKind : uint32_t {
    hwsDictionaryComponent = 2,
    hwsObjectExpertComponent = 4,
    hwsResourceExpertComponent = 5,
};

// Decides whose changes an expert is shown during a cascade. Object experts are always of category 3.
enum _hwsExpertCategory : uint32_t {
    hwsExpertCategory2 = 2,
    hwsExpertCategory3 = 3,
};

// A dictionary's state.
inline constexpr uint32_t hwsDictionaryUnchanged = 0;
inline constexpr uint32_t hwsDictionaryChanged = 23;  // since the store's class cache was written

// One installed component. Its receiver frees `name`, `modulePath` and the strings of its kind's part; any of them may
// be null.
struct alignas(8) _hwsComponentDescriptor {
    struct Dictionary {
        uint32_t schemaVersion;
        char16_t* description;
        char16_t* registeredName;  // ends the entry point's name; may be empty
        uint32_t state;
        char16_t* reservedString;
    };
    struct ObjectExpert {
        uint32_t attributeHooks;
        uint32_t singleInstance;
    };
    struct ResourceExpert {
        char16_t* pnpHandlers;  // ids and names, separated by commas
    };

    uint32_t reserved1;
    _hwsExpertCategory category;
    _hwsComponentKind kind;
    char16_t* name;
    _GUID id;
    char16_t* modulePath;
    uint32_t reserved2;
    uint64_t timeStamp;  // of a dictionary's module, in units of 100 ns since 1601
    uint32_t disabled;   // leaves a resource expert out of runs over all experts
    union {
        Dictionary dictionary;  // first and widest, so that _hwsComponentDescriptor{} is all zero
        ObjectExpert objectExpert;
        ResourceExpert resourceExpert;
    };
    uint32_t storedVersion;  // the store's own note during an upgrade
    uint32_t reserved3;
};
static_assert(!kTargetLayout || (sizeof(_hwsComponentDescriptor) == 80 && offsetof(_hwsComponentDescriptor, id) == 16 &&
                                 offsetof(_hwsComponentDescriptor, modulePath) == 32 &&
                                 offsetof(_hwsComponentDescriptor, timeStamp) == 40 &&
                                 offsetof(_hwsComponentDescriptor, dictionary) == 52 &&
                                 offsetof(_hwsComponentDescriptor, storedVersion) == 72));

HWS_DECLARE_INTERFACE(IhwsEnumComponent, IUnknown);
struct IhwsEnumComponent : IUnknown {
    // S_FALSE when fewer than `count` were left.
    virtual HRESULT Next(uint32_t count, _hwsComponentDescriptor* components, uint32_t* fetched) = 0;
};

// Any task may call a registrar.
HWS_DECLARE_INTERFACE(IhwsRegistrar, IUnknown);
struct IhwsRegistrar : IUnknown {
    // The path of this registrar's store. It is not the caller's to free, and stays valid for good.
    // HWS_E_CONFIGURATION_READ_ONLY: the file cannot be written.
    virtual HRESULT GetConfigFilePath(const char16_t** path) = 0;
    virtual HRESULT SetConfigFilePath(const char16_t* path) = 0;
    virtual HRESULT Reserved5() { return E_NOTIMPL; }
    virtual HRESULT Reserved6() { return E_NOTIMPL; }
    virtual HRESULT Reserved7() { return E_NOTIMPL; }
    virtual HRESULT Reserved8() { return E_NOTIMPL; }
    virtual HRESULT Reserved9() { return E_NOTIMPL; }
    virtual HRESULT Reserved10() { return E_NOTIMPL; }

    // Fails for an id that is not installed.
    virtual HRESULT GetComponent(_GUID id, _hwsComponentDescriptor* component) = 0;
    virtual HRESULT EnumComponents(_hwsComponentKind kind, IhwsEnumComponent** components) = 0;
};

inline constexpr uint32_t hwsNoLocalVersion = 0xFFFFFFFF;

HWS_DECLARE_INTERFACE(IhwsRegistrar2, IUnknown);
struct IhwsRegistrar2 : IUnknown {
    virtual HRESULT Reserved3() { return E_NOTIMPL; }
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    virtual HRESULT Reserved5() { return E_NOTIMPL; }
    virtual HRESULT Reserved6() { return E_NOTIMPL; }

    // The highest format word that the store has been seen with, or hwsNoLocalVersion.
    virtual HRESULT GetLocalVersion(uint32_t* version) = 0;
    virtual HRESULT SetLocalVersion(uint32_t version) = 0;
    virtual HRESULT Reserved9() { return E_NOTIMPL; }
    virtual HRESULT Reserved10() { return E_NOTIMPL; }
    virtual HRESULT Reserved11() { return E_NOTIMPL; }
    virtual HRESULT Reserved12() { return E_NOTIMPL; }

    // How many bytes the object database may spend on objects that nobody holds.
    virtual HRESULT GetCacheSize(uint32_t* bytes) = 0;
};

// How many bytes of change lists may wait for the observers of one store or client; see Docs/Architecture.md.
inline constexpr uint32_t hwsDefaultObserverQueueSize = 8 * 1024 * 1024;

// A registrar that offers this says how much the observers' queues may hold. Without it they hold the default.
HWS_DECLARE_INTERFACE(IhwsRegistrar3, IUnknown);
struct IhwsRegistrar3 : IUnknown {
    virtual HRESULT GetObserverQueueSize(uint32_t* bytes) = 0;
};

HWS_DECLARE_INTERFACE(IhwsDynamicRegistrar, IUnknown);
struct IhwsDynamicRegistrar : IUnknown {
    // The experts that are registered for exactly this class. The caller frees the array, which is null for none.
    virtual HRESULT GetComponentsForClass(_hwsComponentKind kind, _GUID classID, uint32_t* count, _GUID** ids) = 0;
};

HWS_DECLARE_INTERFACE(IhwsDowngradeRegistrar, IUnknown);
struct IhwsDowngradeRegistrar : IUnknown {
    // The modules in "Last/", which the store was last opened with. The caller frees each path and the array.
    virtual HRESULT GetEarlierDictionaries(const _hwsStorageOpenParameters* parameters, uint32_t* count,
                                           char16_t*** paths) = 0;

    // Empties "Last/": the default store is being made anew.
    virtual HRESULT ForgetEarlierDictionaries(const _hwsStorageOpenParameters* parameters) = 0;
};

HWS_DECLARE_INTERFACE(IhwsPharlapRegistrarEx, IUnknown);
struct IhwsPharlapRegistrarEx : IUnknown {
    // A class cache has just been brought up to date.
    virtual HRESULT OnClassCacheRefreshed() = 0;
};
