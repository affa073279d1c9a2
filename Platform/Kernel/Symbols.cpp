/*
 * Keeps the system symbol table: a map of entered symbols under a mutex, backed by a search of
 * what modules and the host program export. The sym functions check their arguments and turn a
 * miss into ENOENT.
 */
#include "Kernel/Symbols.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Kernel/Failure.h"
#include "Kernel/Immortal.h"
#include "Kernel/Loader.h"
#include "Kernel/ModuleSymbols.h"

class SymbolTable {
public:
    void Add(const char* name, void* value) {
        const std::lock_guard lock(m_Mutex);
        m_Entered[name] = value;
    }

    bool Remove(const char* name) {
        const std::lock_guard lock(m_Mutex);
        return m_Entered.erase(name) != 0;
    }

    std::optional<void*> Find(const char* name) {
        // The optional tells a symbol entered with a null value, which is found, from one that is
        // absent. The mutex is free again before the modules are searched.
        if (const std::optional<void*> entered = FindEntered(name)) return entered;
        if (void* exported = FindModuleSymbol(name)) return exported;
        return std::nullopt;
    }

private:
    std::optional<void*> FindEntered(std::string_view name) {
        const std::lock_guard lock(m_Mutex);
        const auto found = m_Entered.find(name);
        return found == m_Entered.end() ? std::nullopt : std::optional(found->second);
    }

    std::mutex m_Mutex;
    // The transparent comparison lets find() take a string_view without building a string.
    std::map<std::string, void*, std::less<>> m_Entered = {
        {kLoadLibrarySymbol, reinterpret_cast<void*>(VxLoadLibraryFromPath)},
        {kFreeLibrarySymbol, reinterpret_cast<void*>(VxFreeLibrary)},
    };
};

SymbolTable* const sysSymTbl = &MakeImmortal<SymbolTable>();

STATUS symFindByName(SYMTAB_ID table, const char* name, void** value, SYM_TYPE* type) {
    if (!table || !name || !value) return Failure(EINVAL);
    const std::optional<void*> found = table->Find(name);
    if (!found) return Failure(ENOENT);
    *value = *found;
    if (type) *type = SYM_GLOBAL;
    return OK;
}

STATUS symAdd(SYMTAB_ID table, const char* name, void* value) {
    if (!table || !name) return Failure(EINVAL);
    table->Add(name, value);
    return OK;
}

STATUS symRemove(SYMTAB_ID table, const char* name) {
    if (!table || !name) return Failure(EINVAL);
    // Only entered symbols can go: a name that a module also exports is still found afterwards,
    // with the module's value.
    return table->Remove(name) ? OK : Failure(ENOENT);
}
