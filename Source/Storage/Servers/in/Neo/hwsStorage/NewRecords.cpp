/*
 * Builds a record, enters it in the database and lets its class's initialiser fill it in. The
 * initialiser works through an XNewRecord view, whose AddChild comes back to MakeObject, so a
 * whole tree can grow by recursion. Every record goes into m_Records as it is made, with the
 * requested one in front. That order decides which one is Main, whether children are class parts,
 * and how far a failed step is undone.
 */
#include "Servers/in/Neo/hwsStorage/NewRecords.h"

#include <cstddef>
#include <string>

#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsObject/GraphCopy.h"
#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "hws/Utility.h"

namespace {

constexpr uint16_t kObjectStatus = 0;

// A constant without a type is the zero of the member's.
bool WriteConstant(CNeoPersist& record, uint32_t tag, const _hwsConstant& value) {
    const bool isZero = value.type == hwsUnspecifiedType;
    switch (AttributeTypeOfTag(tag)) {
        case hwsI32Type:
            return record.setValue(tag, isZero ? 0 : value.i32);
        case hwsU32Type:
            return record.setValue(tag, isZero ? 0u : value.u32);
        case hwsF64Type:
            return record.setValue(tag, isZero ? 0.0 : value.f64);
        case hwsGuidType:
            return record.setValue(tag, isZero ? GUID_NULL : value.guid);
        case hwsStringType:
            // A string constant whose pointer is null is written as an empty string.
            return record.setValue(tag, std::u16string_view(isZero || !value.string ? u"" : value.string));
        // Nothing is read from the constant here: the reference is just emptied. Links to new
        // records are made by AddChild.
        case hwsReferenceType:
            return record.orphan(tag);
        default:
            const std::string bytes = EncodeConstant(value);
            return record.setValue(tag, bytes.data(), bytes.size());
    }
}

// A reference array is a blob of 32-bit kit ids, which is copied, extended and written back whole.
// With 12 and 15 stored and a target of 20, it becomes 12, 15, 20, or 12 bytes. If the tag has no
// blob to read, nothing is written and the answer is false.
bool AppendReference(CNeoPersist& record, uint32_t tag, const CNeoPersist& target) {
    ENeoBlob* blob = nullptr;
    if (!record.getValue(tag, blob)) return false;

    std::vector<int32_t> ids = CopyElements<int32_t>(*blob);
    ids.push_back(target.getID());
    return record.setValue(tag, ids.data(), ids.size() * sizeof(int32_t));
}

// The kit throws once its ids are used up, which a file may also claim. Such a store takes no new record, and keeps
// serving all that it holds.
template <typename Body>
HRESULT AddingRecords(const Body& body) {
    try {
        return body();
    } catch (const int32_t code) {
        // Any other kit error is thrown on to the caller.
        if (code != kNeoErrorLimit) throw;
        HWS_TRACE(kTraceError, "the store has used up its object ids, and takes no new object");
        return E_FAIL;
    }
}

// An object has no value of its own for a class-level attribute.
bool CanHold(const CNeoPersist& record, uint32_t tag) {
    const CNeoMember* const member = record.getMetaClass().getMember(tag);
    return member && (member->isPerObject() || record.isClassRecord());
}

}  // namespace

NewRecords::~NewRecords() {
    if (!m_IsKept) DiscardFrom(0);
}

// Removing a record that has never been committed cannot fail.
void NewRecords::DiscardFrom(size_t position) noexcept {
    for (; m_Records.size() > position; m_Records.pop_back()) m_Database.removeObject(*m_Records.back());
}

// The search starts at 1, so the main record cannot be taken out this way. An id that is not among
// the others changes nothing.
void NewRecords::Forget(int32_t neoID) noexcept {
    for (size_t i = 1; i < m_Records.size(); ++i) {
        if (m_Records[i]->getID() != neoID) continue;
        m_Database.removeObject(*m_Records[i]);
        m_Records.erase(m_Records.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// The flag does not decide whether the initialiser runs, only which mode it is told.
HRESULT NewRecords::MakeObject(const _GUID& classID, const _GUID& objectID, bool initialise) {
    XNewRecord* made = nullptr;
    return MakeObject(classID, objectID, initialise ? hwsInitialize : hwsDoNotInitialize, made);
}

// A class object has the GUID of its class as its object id. Its status makes everything that its
// initialiser adds a class part.
HRESULT NewRecords::MakeClassObject(const ChwsNeoClassMap::XClassEntry& entry) {
    XNewRecord* made = nullptr;
    return Make(entry, entry.id, kNeoStatusClassRecord, hwsInitialize, made);
}

HRESULT NewRecords::MakeClone(CNeoPersist& source, bool deep, bool deepArrays) {
    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(hwsCreateGuid(&id));
    const Record clone = source.getAnother();
    if (!clone) return E_FAIL;

    // The clone is added before its contents are copied, so that it is the front record and
    // whatever CloneNeoObject appends to m_Records counts as a companion.
    HWS_RETURN_IF_FAILED(Add(clone, id));
    return AddingRecords([&] { return CloneNeoObject(source, deep, deepArrays, *clone, m_Records) ? S_OK : E_FAIL; });
}

std::vector<int32_t> NewRecords::CompanionIDs() const {
    std::vector<int32_t> ids;
    for (size_t i = 1; i < m_Records.size(); ++i) ids.push_back(m_Records[i]->getID());
    return ids;
}

HRESULT NewRecords::MakeObject(const _GUID& classID, const _GUID& objectID, _hwsInitializeMode mode,
                               XNewRecord*& made) {
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap.FindClass(classID, /*load=*/true, &entry));

    // What a class record's initialiser makes is renewed with it; an object that it comes to refer to later is not.
    const bool isClassPart = !m_Records.empty() && m_Records.front()->isClassRecord();
    // The front record is tested, not the direct parent, so children of children of a class record
    // are class parts too.
    return Make(*entry, objectID, isClassPart ? kNeoStatusClassPart : kObjectStatus, mode, made);
}

HRESULT NewRecords::Make(const ChwsNeoClassMap::XClassEntry& entry, const _GUID& id, uint16_t status,
                         _hwsInitializeMode mode, XNewRecord*& made) {
    const CNeoMetaClass* const metaClass = CNeoMetaClass::GetMetaClass(entry.neoID, &m_Database);
    if (!entry.record || !metaClass) return HWS_E_CLASS_NOT_FOUND;

    const Record record = metaClass->makeRecord();
    // The status has to be set before isClassRecord is asked. Here that decides about the
    // defaults, and later, in CanHold, about class-level attributes.
    record->setStatus(status);
    if (!record->isClassRecord()) record->storeDefaults();
    HWS_RETURN_IF_FAILED(Add(record, id));
    // The initialiser keeps using its view while nested AddChild calls add more, so the views must
    // not move. A forward_list leaves its elements where they are.
    made = &m_Views.emplace_front(*this, *record);

    const hwsClassInitializer initializer = entry.record->initializer;
    // If the initialiser fails, the record stays in m_Records. AddChild or the destructor takes it
    // out.
    if (initializer) HWS_RETURN_IF_FAILED(initializer(made, record->isClassRecord(), mode, 0));
    return S_OK;
}

// The record is listed before addObject is called, so that one whose adding throws is still within
// reach of DiscardFrom.
HRESULT NewRecords::Add(const Record& record, const _GUID& id) {
    record->setValue(HwObjectIDTag, id);
    m_Records.push_back(record);  // Taking out one that the kit refused does nothing.
    return AddingRecords([&] {
        m_Database.addObject(*record);
        return S_OK;
    });
}

// The attribute is checked before the value: one that this record cannot hold gives
// HWS_E_ATTRIBUTE_NOT_FOUND, and a constant of the wrong kind HWS_E_TYPE_MISMATCH.
HRESULT NewRecords::XNewRecord::SetValue(uint32_t attribute, const _hwsConstant& value) {
    const uint32_t tag = hwsAttributeIDExternalToInternal(attribute);
    if (!CanHold(m_Record, tag)) return HWS_E_ATTRIBUTE_NOT_FOUND;
    if (!value.Suits(attribute)) return HWS_E_TYPE_MISMATCH;
    return WriteConstant(m_Record, tag, value) ? S_OK : HWS_E_TYPE_MISMATCH;
}

HRESULT NewRecords::XNewRecord::AddChild(uint32_t attribute, const _GUID& classID, hwsNewRecord** child) {
    if (child) *child = nullptr;
    const uint32_t tag = hwsAttributeIDExternalToInternal(attribute);
    if (!CanHold(m_Record, tag)) return HWS_E_ATTRIBUTE_NOT_FOUND;
    const _hwsAttributeType type = AttributeTypeOfTag(tag);
    if (type != hwsReferenceType && type != hwsReferenceArrayType) return HWS_E_TYPE_MISMATCH;

    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(hwsCreateGuid(&id));

    // An initialiser may carry on without a child that was refused, so nothing of that one must stay.
    const size_t earlier = m_Owner.m_Records.size();
    // This undoes the child and all that its own initialiser added. If there were three records
    // before and the child brought a grandchild, a failure cuts five back to three. Once the link
    // is made, Dismiss keeps them.
    ScopeExit discard([&] { m_Owner.DiscardFrom(earlier); });
    XNewRecord* made = nullptr;
    HWS_RETURN_IF_FAILED(m_Owner.MakeObject(classID, id, hwsInitialize, made));
    const bool isLinked =
        type == hwsReferenceType ? m_Record.adopt(tag, made->m_Record) : AppendReference(m_Record, tag, made->m_Record);
    if (!isLinked) return HWS_E_TYPE_MISMATCH;

    discard.Dismiss();
    if (child) *child = made;
    return S_OK;
}
