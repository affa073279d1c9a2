/*
 * Gives typed access to the encoded values of a record, and copies them only when they first
 * change. Typed accessors go through read and write, which check tag and type before any bytes are
 * touched. A write reaches store, where beginChange notes the record with its database and gives
 * it its own copy of the values if it has none. After an edit of m_OwnValues, m_Values has to be
 * set again, because the buffer may have moved.
 */
#include "Kit/Persist.h"

#include <algorithm>
#include <cstring>

#include "Kit/Database.h"
#include "Kit/Encoding.h"
#include "Kit/RecordTable.h"
#include "hws/Attribute.h"

TNeoSwizzler<CNeoPersist> CNeoPersist::GetByClassID(int32_t classID) {
    const CNeoMetaClass* metaClass = CNeoMetaClass::GetMetaClass(classID);
    return metaClass ? metaClass->makeRecord() : nullptr;
}

TNeoSwizzler<CNeoPersist> CNeoPersist::getAnother() const {
    // The class is looked up anew by id, so the new record follows the definition registered now,
    // which may differ from this record's.
    const CNeoMetaClass* metaClass = CNeoMetaClass::GetMetaClass(getClassID(), m_Database);
    return metaClass ? metaClass->makeRecord() : nullptr;
}

void CNeoPersist::setStatus(uint16_t status) {
    // A removed record cannot lose the mark: setting status 0 on it leaves kNeoStatusTemporary.
    if (m_IsRemoved) status |= kNeoStatusTemporary;
    if (status == m_Status) return;
    beginChange();
    m_Status = status;
}

void CNeoPersist::setTemporary(bool temporary) {
    setStatus(temporary ? m_Status | kNeoStatusTemporary : m_Status & ~kNeoStatusTemporary);
}

uint16_t CNeoPersist::getTagDataType(uint32_t tag) const {
    // The kit id has a tag but is no declared member, so it needs a case of its own here, in read
    // and in write.
    return tag == HwNeoIDKeyTag || m_MetaClass->getMember(tag) ? NeoDataTypeOfTag(tag) : 0;
}

template <typename Value>
bool CNeoPersist::readFixed(uint32_t tag, uint16_t dataType, Value& value) const {
    const std::optional<std::string_view> bytes = read(tag, dataType);
    if (bytes) value = LoadUnaligned<Value>(bytes->data());
    return bytes.has_value();
}

bool CNeoPersist::getValue(uint32_t tag, int32_t& value) const {
    return readFixed(tag, kNeoLongType, value);
}

bool CNeoPersist::getValue(uint32_t tag, uint32_t& value) const {
    return readFixed(tag, kNeoULongType, value);
}

bool CNeoPersist::getValue(uint32_t tag, double& value) const {
    return readFixed(tag, kNeoDoubleType, value);
}

bool CNeoPersist::getValue(uint32_t tag, _GUID& value) const {
    return readFixed(tag, kNeoGuidType, value);
}

bool CNeoPersist::getValue(uint32_t tag, std::u16string& value) const {
    const std::optional<std::string_view> bytes = read(tag, kNeoBlobUnicodeType);
    if (!bytes) return false;
    // Whole units only: five bytes would give two. The bytes are copied because encoded values
    // need not be aligned for char16_t.
    value.resize(bytes->size() / sizeof(char16_t));
    std::memcpy(value.data(), bytes->data(), value.size() * sizeof(char16_t));
    return true;
}

bool CNeoPersist::getValue(uint32_t tag, CNeoIDSwizzler& value) {
    CNeoIDSwizzler reference;
    if (!readFixed(tag, kNeoIDSwizzlerType, reference.m_ID)) return false;
    // The reference holds its source record, through which getIDSwizzlerObject later finds the
    // database.
    reference.m_Source = TNeoSwizzler<CNeoPersist>(this);
    // Reading a reference does not load its target; one that is not in memory is left to
    // getIDSwizzlerObject.
    if (m_Database && m_Database->m_Table->IsInMemory(reference.m_ID)) {
        reference.m_Target = m_Database->findByID(reference.m_ID);
    }
    value = std::move(reference);
    return true;
}

bool CNeoPersist::getValue(uint32_t tag, ENeoBlob*& value) {
    if (!read(tag, kNeoBlobType)) return false;
    const auto hasTag = [tag](const ENeoBlob& blob) { return blob.m_Tag == tag; };
    const auto found = std::find_if(m_Blobs.begin(), m_Blobs.end(), hasTag);
    // There is one blob object per tag, made on first use. List nodes do not move, so pointers
    // given out earlier survive the addition of others.
    value = found != m_Blobs.end() ? &*found : &m_Blobs.emplace_front(*this, tag);
    return true;
}

bool CNeoPersist::setValue(uint32_t tag, int32_t value) {
    return write(tag, kNeoLongType, BytesOf(value));
}

bool CNeoPersist::setValue(uint32_t tag, uint32_t value) {
    return write(tag, kNeoULongType, BytesOf(value));
}

bool CNeoPersist::setValue(uint32_t tag, double value) {
    return write(tag, kNeoDoubleType, BytesOf(value));
}

bool CNeoPersist::setValue(uint32_t tag, const _GUID& value) {
    return write(tag, kNeoGuidType, BytesOf(value));
}

bool CNeoPersist::setValue(uint32_t tag, std::u16string_view value) {
    return write(tag, kNeoBlobUnicodeType, BytesOfText(value));
}

bool CNeoPersist::setValue(uint32_t tag, const ENeoBlob& value) {
    return setValue(tag, value.getBlob(), value.getLength());
}

bool CNeoPersist::setValue(uint32_t tag, const void* bytes, size_t length) {
    return write(tag, kNeoBlobType, {static_cast<const char*>(bytes), length});
}

bool CNeoPersist::adopt(uint32_t tag, const CNeoPersist& target) {
    // Id 0 would read as an empty reference. A record in no database may refer to a target in any,
    // since ids are compared with a database only when both have one.
    if (target.m_ID == 0 || (m_Database && target.m_Database && m_Database != target.m_Database)) return false;
    return write(tag, kNeoIDSwizzlerType, BytesOf(target.m_ID));
}

bool CNeoPersist::orphan(uint32_t tag) {
    return write(tag, kNeoIDSwizzlerType, BytesOf(int32_t{0}));
}

bool CNeoPersist::restoreReference(uint32_t tag, int32_t id) {
    return write(tag, kNeoIDSwizzlerType, BytesOf(id));
}

bool CNeoPersist::takeValuesOf(const CNeoPersist& source) {
    // This view points into the record's present values, so it has to be used before they are
    // replaced below.
    const std::optional<std::string_view> ownID = FindValue(m_Values, HwObjectIDTag);
    if (&source == this || source.getClassID() != getClassID() || !ownID) return false;
    std::string values(source.m_Values);
    PutValue(values, HwObjectIDTag, *ownID);
    // Equal bytes are no change, and the record is then not noted as changed.
    if (values == m_Values) return true;

    beginChange();
    m_OwnValues = std::move(values);
    m_Values = m_OwnValues;
    for (ENeoBlob& blob : m_Blobs) blob.m_IsCopied = false;
    return true;
}

bool CNeoPersist::getCommittedGuid(_GUID& value) const {
    // A removed record gives no committed value, even while it still has its database.
    const std::optional<std::string_view> bytes =
        m_Database && !m_IsRemoved ? m_Database->m_Table->CommittedValue(*this, HwObjectIDTag) : std::nullopt;
    if (bytes) value = LoadUnaligned<_GUID>(bytes->data());
    return bytes.has_value();
}

bool CNeoPersist::revert() noexcept {
    return m_Database && m_Database->m_Table->RevertValues(*this);
}

// The list of changes holds a reference, so a record that gets here in a database is as it was committed.
void CNeoPersist::destruct() noexcept {
    if (m_Database) return m_Database->m_Table->Recycle(*this);
    // Leaving the list first keeps it from pointing to a deleted record.
    if (m_DepartedFrom) m_DepartedFrom->ForgetDeparted(*this);
    delete this;
}

// The answer may point into the record itself, so it must be used or copied before the next write.
std::optional<std::string_view> CNeoPersist::read(uint32_t tag, uint16_t dataType) const {
    if (!NeoTagHasType(tag, dataType)) return std::nullopt;
    if (tag == HwNeoIDKeyTag) return BytesOf(m_ID);
    return MemberValue(*m_MetaClass, m_Status, m_Values, tag);
}

bool CNeoPersist::write(uint32_t tag, uint16_t dataType, std::string_view value) {
    if (!NeoTagHasType(tag, dataType) || tag == HwNeoIDKeyTag || !HasMember(*m_MetaClass, m_Status, tag)) return false;
    store(tag, value);
    return true;
}

void CNeoPersist::storeDefaults() {
    // Id 0 means that no database has to be told, and the empty check keeps values already set
    // from being overwritten.
    if (m_ID != 0 || !m_Values.empty()) throw int32_t{kNeoErrorMisuse};
    m_OwnValues = m_MetaClass->m_EncodedDefaults;
    m_Values = m_OwnValues;
}

// A value that equals the default is stored too, because another version of the class may have another default.
void CNeoPersist::store(uint32_t tag, std::string_view value) {
    // A member with no stored value never compares equal here: with a default of 5, writing 5
    // still stores it.
    if (!m_IsChanged && FindValue(m_Values, tag) == value) return;
    beginChange();
    PutValue(m_OwnValues, tag, value);
    m_Values = m_OwnValues;

    for (ENeoBlob& blob : m_Blobs) {
        if (blob.m_Tag == tag) blob.m_IsCopied = false;
    }
    // The table gets only the slot, so the new GUID has to be in place before this call.
    if (tag == HwObjectIDTag && m_Database) m_Database->m_Table->IndexGuid(m_Slot);
}

void CNeoPersist::beginChange() {
    // The record is noted before anything is copied or altered, while it still has its previous
    // values and status.
    if (m_Database && !m_IsChanged) m_Database->m_Table->NoteChange(*this);
    if (ownsValues()) return;
    m_OwnValues = m_Values;
    m_Values = m_OwnValues;
}

void CNeoPersist::markRemoved() noexcept {
    m_IsRemoved = true;
    m_Status |= kNeoStatusTemporary;
}

// The values are equal to those that the record has, and lie in the image.
void CNeoPersist::shareValues(std::string_view values) noexcept {
    m_Values = values;
    // Swapping with an empty string releases the buffer, which clear need not do. The next write
    // copies the shared values again.
    std::string().swap(m_OwnValues);
}

void CNeoPersist::restoreValues(std::string_view values) noexcept {
    shareValues(values);
    // Unlike in shareValues, the bytes may differ from the current ones, so no blob copy can be
    // kept.
    for (ENeoBlob& blob : m_Blobs) blob.m_IsCopied = false;
}

// The values are those that the record has, with other ids. A blob copy that holds no ids is still right.
void CNeoPersist::takeRenumbered(int32_t id, uint32_t slot, std::string_view values, NeoIDArrayTest holdsIDs) noexcept {
    m_ID = id;
    m_Slot = slot;
    shareValues(values);
    for (ENeoBlob& blob : m_Blobs) {
        // Without a test, no blob counts as holding ids and all copies are kept.
        if (holdsIDs && holdsIDs(blob.m_Tag)) blob.m_IsCopied = false;
    }
}

CNeoPersist* CNeoIDSwizzler::getIDSwizzlerObject() {
    // A reference with an id other than 0 was filled by getValue and so has a source; this return
    // keeps an empty one from reaching the null m_Source.
    if (m_Target || m_ID == 0) return get();
    if (CNeoDatabase* database = m_Source->getDatabase()) m_Target = database->findByID(m_ID);
    // This is also reached when the source is in no database, where even a valid id cannot be
    // followed.
    if (!m_Target) throw int32_t{kNeoErrorNotFound};
    return get();
}
