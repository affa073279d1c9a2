// Which attributes have their value on the class rather than on each object.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "hws/Object.h"
#include "zo/bsl/Mutex.h"

// Sorted ids. Null stands for none.
using ClassAttributes = std::shared_ptr<const std::vector<uint32_t>>;

// Works them out once for each class: they are those of static storage. Which they are is fixed by the class's
// installed module, which is replaced only while the server is stopped, so the answer stays true while the client
// lives. The values are not kept here: they are read from the class each time. Any task may call.
class ClassAttributeCache {
public:
    // `object` is a configuration object. One whose class is not available has none.
    ClassAttributes Find(IhwsObject& object);

private:
    zo::bsl::Mutex m_Mutex;  // nothing is called with it held
    std::unordered_map<_GUID, ClassAttributes> m_ByClass;
};
