/*
 * Makes or opens a store through the directly linked entry points, and throws instead of returning
 * a failed result.
 */
#include "Support/StoreFixture.h"

Ref<IhwsStorage> CreateStore(const char16_t* url) {
    Ref<IhwsStorage> store;
    RequireOK(hwsinCreateStorage(url, 0, store.put()), "hwsinCreateStorage");
    return store;
}

Ref<IhwsStorage> OpenStore(const char16_t* url) {
    Ref<IhwsStorage> store;
    RequireOK(hwsinOpenStorage(url, 0, store.put()), "hwsinOpenStorage");
    return store;
}
