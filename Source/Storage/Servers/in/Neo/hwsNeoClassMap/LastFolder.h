#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Servers/in/Neo/hwsNeoClassMap/InstalledDictionary.h"
#include "hws/OpenParameters.h"
#include "hws/Registrar.h"

inline constexpr _GUID ConfiguredProductDictionaryID{
    0xC96744A1, 0x34A0, 0xB615, {0xE2, 0xB3, 0x17, 0x48, 0xCD, 0xAC, 0x48, 0x72}};

// The folder "Last/", which holds a copy of each dictionary module that the default store was last opened with. When an
// older module has been installed, the copy is what can still read the store. It is used under g_DBGuard.
class LastFolder {
public:
    using Dictionaries = std::map<_GUID, InstalledDictionary>;

    // Reads what is installed and what the folder holds. Before that, nothing differs.
    HRESULT CheckForDowngrades(IhwsRegistrar& registrar, const _hwsStorageOpenParameters& parameters);

    const Dictionaries& Installed() const { return m_Installed; }
    const Dictionaries& Earlier() const { return m_Earlier; }

    // The installed dictionaries whose schema version is below that of their copy.
    const Dictionaries& Downgrades() const { return m_Downgrades; }
    void ForgetDowngrade(const _GUID& id) { m_Downgrades.erase(id); }
    void ForgetDowngrades() { m_Downgrades.clear(); }

    // Whether the configured-product dictionary has another schema version than its copy, and whether it falls from
    // above version 3 to 3 or below.
    bool ProductDiffers() const;
    bool GetProductDowngradeFlag() const;

    // Copies each installed module whose schema version the folder does not have, with "hws.hwr". At every moment
    // the folder holds a whole copy of each dictionary that it held before. E_FAIL when a file could not be copied.
    // Throws when the folder cannot be made for any other reason than a lack of privilege.
    HRESULT Update() const;

private:
    HRESULT AddEarlier(const std::u16string& modulePath);
    const InstalledDictionary* FindEarlier(const _GUID& id) const;
    bool Differs(const InstalledDictionary& installed) const;
    HRESULT ReplaceCopy(const InstalledDictionary& installed) const;

    Dictionaries m_Installed;
    std::vector<InstalledDictionary> m_Copies;
    Dictionaries m_Earlier;  // the last of the copies of each dictionary
    Dictionaries m_Downgrades;
};
