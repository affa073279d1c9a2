#pragma once

#include <gmock/gmock.h>

#include <vector>

#include "Common/Component.h"
#include "hws/Ref.h"
#include "hws/Utility.h"

inline Ref<IhwsRegistrar> DefaultRegistrar() {
    Ref<IhwsRegistrar> registrar;
    EXPECT_EQ(hwsGetRegistrar(registrar.put()), S_OK);
    return registrar;
}

inline std::vector<ChwsCfgComponent> Components(const Ref<IhwsRegistrar>& registrar, _hwsComponentKind kind) {
    Ref<IhwsEnumComponent> enumerator;
    EXPECT_EQ(registrar->EnumComponents(kind, enumerator.put()), S_OK);

    std::vector<ChwsCfgComponent> components;
    for (ChwsCfgComponent next; enumerator->Next(1, next.put(), nullptr) == S_OK;) {
        components.push_back(std::move(next));
    }
    return components;
}
