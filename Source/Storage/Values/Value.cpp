#include "Values/Value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Common/Memory.h"
#include "Common/ScopeExit.h"
#include "zo/bsl/Compare.h"

namespace {

template <typename Record>
HRESULT CopyToNewBlock(const Record& record, Record*& block) {
    block = MemAllocArray<Record>(1);
    if (!block) return E_OUTOFMEMORY;
    *block = record;
    return S_OK;
}

HRESULT CopyPayload(const _hwsValue& source, _hwsValue& target) {
    switch (source.type) {
        case hwsI32Type:
        case hwsU32Type:
        case hwsF64Type:
            target = source;
            return S_OK;
        case hwsStringType:
            return source.string ? DupWideString(source.string, &target.string) : S_OK;
        case hwsReferenceType:
            if (!source.reference) return S_OK;
            return CopyToNewBlock({source.reference->objectID, {}, source.reference->word}, target.reference);
        case hwsGuidType:
            return source.guid ? CopyToNewBlock(*source.guid, target.guid) : S_OK;
        default:
            HRESULT result = S_OK;
            VisitArrays([&](auto& from, auto& to) { result = AssignArray(to, from.count, from.items); }, source,
                        target);
            return result;
    }
}

template <typename Element>
bool SameElement(const Element& a, const Element& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;  // NOLINT(bugprone-suspicious-memory-comparison): also for doubles.
}

bool SameElement(char16_t* a, char16_t* b) {
    return a && b && zo::bsl::compare(a, b) == 0;
}

bool SameElement(const _hwsReference& a, const _hwsReference& b) {
    return a.objectID == b.objectID;
}

template <typename Element>
bool SameArray(const _hwsArray<Element>& a, const _hwsArray<Element>& b) {
    if (a.count != b.count) return false;
    if (a.count == 0 || IsUnknownArray(a)) return true;
    return a.items && b.items &&
           std::equal(begin(a), end(a), b.items, [](const Element& x, const Element& y) { return SameElement(x, y); });
}

bool SamePayload(const _hwsValue& a, const _hwsValue& b) {
    switch (a.type) {
        case hwsUnspecifiedType:
            return true;
        case hwsI32Type:
            return a.i32 == b.i32;
        case hwsU32Type:
            return a.u32 == b.u32;
        case hwsF64Type:
            return a.f64 == b.f64 || (std::isnan(a.f64) && std::isnan(b.f64));
        case hwsStringType:
            return SameElement(a.string, b.string);
        case hwsReferenceType:
            return a.reference && b.reference && SameElement(*a.reference, *b.reference);
        case hwsGuidType:
            return a.guid && b.guid && *a.guid == *b.guid;
        default:
            bool same = false;
            VisitArrays([&](auto& first, auto& second) { same = SameArray(first, second); }, a, b);
            return same;
    }
}

}  // namespace

HRESULT AssignArray(_hwsArray<char16_t*>& array, uint32_t count, const char16_t* const* items) {
    // Ends up holding the strings that are not wanted: the unfinished copy, or the array's old ones.
    _hwsArray<char16_t*> spare{};
    const ScopeExit clearSpare([&] { ClearArray(spare); });

    if (count != 0) {
        if (!items) return E_POINTER;
        spare.items = MemAllocArray<char16_t*>(count);
        if (!spare.items) return E_OUTOFMEMORY;
    }
    for (; spare.count < count; ++spare.count) {
        HWS_RETURN_IF_FAILED(DupWideString(items[spare.count], &spare.items[spare.count]));
    }
    std::swap(array, spare);
    return S_OK;
}

const _GUID& GuidOf(const _hwsValue& value) {
    if (value.type == hwsGuidType && value.guid) return *value.guid;
    if (value.type == hwsReferenceType && value.reference) return value.reference->objectID;
    return GUID_NULL;
}

HRESULT hwsValueCopy(const _hwsValue* source, _hwsValue* target) {
    if (!source || !target || source == target) return S_OK;

    *target = EmptyValue(source->type);
    return CopyPayload(*source, *target);
}

HRESULT hwsValueClear(_hwsValue* value) {
    switch (value->type) {
        case hwsStringType:
            MemFree(std::exchange(value->string, nullptr));
            break;
        case hwsReferenceType:
            MemFree(std::exchange(value->reference, nullptr));
            break;
        case hwsGuidType:
            MemFree(std::exchange(value->guid, nullptr));
            break;
        default:
            VisitArrays([](auto& array) { ClearArray(array); }, *value);
    }
    return S_OK;
}

HRESULT hwsValueEqual(const _hwsValue* a, const _hwsValue* b, bool* equal) {
    *equal = a->type == b->type && SamePayload(*a, *b);
    return S_OK;
}
