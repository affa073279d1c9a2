// The stream form of a list, which Docs/ChangeListStream.md describes.
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Changes/ChangeList.h"
#include "Changes/Counted.h"
#include "Changes/ListVisit.h"
#include "Changes/ModifyChange.h"
#include "Common/Memory.h"
#include "Common/ScopeExit.h"
#include "zo/bsl/little_endian.h"

namespace {

constexpr uint32_t kStreamVersion = 1;
constexpr uint32_t kCompositeTag = static_cast<uint32_t>(ChangeKind::kComposite);

bool IsObjectChangeTag(uint32_t tag) {
    return tag < kObjectChangeKinds.size();
}

Ref<ChwsObjectChange> MakeEmptyRecord(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::kAdd:
            return MakeRef<ChwsAddObjectChange>();
        case ChangeKind::kAddChild:
            return MakeRef<ChwsAddChildObjectChange>();
        case ChangeKind::kRemove:
            return MakeRef<ChwsRemoveObjectChange>();
        default:
            return MakeRef<ChwsModifyObjectChange>();
    }
}

// A null string is an empty one.
HRESULT ReadText(IhwsInputStream* stream, std::u16string& text) {
    char16_t* read = nullptr;
    HWS_RETURN_IF_FAILED(stream->ReadString(&read));
    // Set up only after ReadString has succeeded, and frees the text even if copying it throws.
    const ScopeExit freeRead([&] { MemFree(read); });
    text = read ? read : u"";
    return S_OK;
}

}  // namespace

// Writes a list ahead of the lists nested in it: its label, a counted section for each kind of
// record, then the number of nested lists that follow. LoadOwnChanges reads the same sequence, so
// the two must change together.
class ChwsChangeList::XSaveVisit final : public ListVisit {
public:
    // A nested list has been counted by the time that it is reached, and is written even if it has become clean since.
    // Which lists hold a record is found once, for the whole walk.
    XSaveVisit(ChwsChangeList& list, IhwsOutputStream* stream, std::shared_ptr<const Dirtiness> dirtiness)
        : ListVisit(list), m_Stream(stream), m_Dirtiness(std::move(dirtiness)) {}

private:
    HRESULT Begin() override {
        // A map handed down marks a nested list, which needs the tag that Load looks for. Without
        // one this is the outermost list, which gets no tag and writes nothing at all when it is
        // clean.
        if (m_Dirtiness) {
            HWS_RETURN_IF_FAILED(m_Stream->WriteU32(kCompositeTag));
        } else if (m_Changes.clean) {
            return S_FALSE;
        }

        HWS_RETURN_IF_FAILED(WriteLabel(m_List.Label()));
        for (const ChangeKind kind : kObjectChangeKinds) {
            const ChangeSnapshot::Records& records = m_Changes.records[kind];
            HWS_RETURN_IF_FAILED(
                WriteCounted(m_Stream, records.size(), [&](size_t i) { return records[i]->Save(m_Stream); }));
        }

        if (!m_Dirtiness) m_Dirtiness = std::make_shared<const Dirtiness>(m_List.DirtinessOfAll());
        auto& composites = m_Changes.composites;
        // A list that the map lacks is asked itself, and any answer but S_OK, a failure included,
        // leaves it out.
        const auto isClean = [this](const auto& composite) {
            const auto known = m_Dirtiness->find(composite->GetChangeList());
            return known != m_Dirtiness->end() ? !known->second : composite->GetChangeList()->IsDirty() != S_OK;
        };
        // Has to come before the count, which must match the nested lists that the walk goes on to
        // write. The list itself keeps its clean nested lists, since only this visit's snapshot
        // shrinks.
        composites.erase(std::remove_if(composites.begin(), composites.end(), isClean), composites.end());
        return m_Stream->WriteU32(CountOf(composites));
    }

    std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) override {
        return std::make_unique<XSaveVisit>(nested, m_Stream, m_Dirtiness);
    }

    HRESULT CallForeign(ChwsCompositeChange& nested) override { return nested.Save(m_Stream); }

    // The version and the change number stay the first two words, because PatchSavedChangeNumber
    // expects them there.
    HRESULT WriteLabel(const XLabel& label) const {
        HWS_RETURN_IF_FAILED(m_Stream->WriteU32(kStreamVersion));
        HWS_RETURN_IF_FAILED(m_Stream->WriteU32(label.changeNumber));
        HWS_RETURN_IF_FAILED(m_Stream->WriteString(label.groupName.c_str()));
        HWS_RETURN_IF_FAILED(m_Stream->WriteU32(label.source.kind));
        HWS_RETURN_IF_FAILED(m_Stream->WriteGuid(&label.source.id));
        return m_Stream->WriteString(label.source.name);
    }

    IhwsOutputStream* const m_Stream;
    std::shared_ptr<const Dirtiness> m_Dirtiness;  // null until the outermost list has been begun
};

HRESULT ChwsChangeList::Save(IhwsOutputStream* stream) {
    return stream ? XSaveVisit(*this, stream, nullptr).Walk() : E_POINTER;
}

// The lists being read are kept on an explicit stack, so deep nesting in the stream does not
// deepen the call stack. With two nested lists, the outermost entry counts 2, 1, 0, and each
// nested list is pushed, read to its end and popped before the next tag is read. Nothing is
// cleared beforehand, and what was read before a failure stays.
HRESULT ChwsChangeList::Load(IhwsInputStream* stream) {
    if (!stream) return E_POINTER;

    struct OpenList {
        Ref<ChwsChangeList> list;
        uint32_t compositesLeft;
        const ChwsCompositeChange* composite;  // that holds it in the list before it
    };
    std::vector<OpenList> open{{Ref(this), 0, nullptr}};  // the innermost last
    HRESULT result = LoadOwnChanges(stream, open.back().compositesLeft);
    while (Succeeded(result) && !open.empty()) {
        if (open.back().compositesLeft-- == 0) {
            // A nested list that holds nothing is no change, and a save would leave it out.
            const OpenList finished = std::move(open.back());
            open.pop_back();
            // Inner lists finish first, so a list whose nested lists all turned out empty is empty
            // by now and goes too. The outermost has no holder and stays.
            if (!open.empty() && finished.list->m_Table.IsEmpty()) {
                open.back().list->m_Table.EraseComposites({finished.composite});
            }
            continue;
        }

        uint32_t tag = 0;
        result = stream->ReadU32(&tag);
        // An unknown tag uses up one of the expected lists, and nothing more is read for it.
        if (Failed(result) || tag > kCompositeTag) continue;
        // The stack includes the outermost list, so kMaxLoadedNesting levels may lie below it.
        if (IsObjectChangeTag(tag) || open.size() > kMaxLoadedNesting) return HWS_E_INVALID_REQUEST;

        const auto nested = MakeRef<ChwsChangeList>();
        const auto composite = MakeRef<ChwsCompositeChange>(nested.get());
        open.back().list->m_Table.AppendComposite(composite);
        open.push_back({nested, 0, composite.get()});
        result = nested->LoadOwnChanges(stream, open.back().compositesLeft);
    }
    return result;
}

HRESULT ChwsChangeList::LoadOwnChanges(IhwsInputStream* stream, uint32_t& compositeCount) {
    HWS_RETURN_IF_FAILED(LoadLabel(stream));
    for (const ChangeKind kind : kObjectChangeKinds) HWS_RETURN_IF_FAILED(LoadSection(stream, kind));
    return stream->ReadU32(&compositeCount);
}

// Each field takes effect as soon as it has been read.
HRESULT ChwsChangeList::LoadLabel(IhwsInputStream* stream) {
    uint32_t word = 0;
    HWS_RETURN_IF_FAILED(stream->ReadU32(&word));
    if (word != kStreamVersion) return HWS_E_INVALID_REQUEST;

    XLabel label = Label();
    // Runs on every way out from here, so that fields read before a failure are kept and the rest
    // retain their former values. A wrong version has returned earlier and leaves the label alone.
    const ScopeExit keepWhatWasRead([&] {
        const std::lock_guard lock(m_LabelMutex);
        m_Label = std::move(label);
    });
    HWS_RETURN_IF_FAILED(stream->ReadU32(&word));
    label.changeNumber = word;
    HWS_RETURN_IF_FAILED(ReadText(stream, label.groupName));
    HWS_RETURN_IF_FAILED(stream->ReadU32(&word));
    label.source.kind = static_cast<_hwsChangeSourceKind>(word);
    HWS_RETURN_IF_FAILED(stream->ReadGuid(&label.source.id));
    std::u16string name;
    HWS_RETURN_IF_FAILED(ReadText(stream, name));
    label.source = MakeChangeSource(label.source.kind, label.source.id, name.c_str());
    return S_OK;
}

HRESULT ChwsChangeList::LoadSection(IhwsInputStream* stream, ChangeKind kind) {
    return ReadCounted(stream, [&] {
        uint32_t tag = 0;
        HWS_RETURN_IF_FAILED(stream->ReadU32(&tag));
        if (!IsObjectChangeTag(tag)) return S_OK;
        if (tag != static_cast<uint32_t>(kind)) return HWS_E_INVALID_REQUEST;

        Ref<ChwsObjectChange> record = MakeEmptyRecord(kind);
        const HRESULT result = record->Load(stream);
        // Filing waits for Load because the table needs the object's id as the key. Of two entries
        // with the same id, the later one stays.
        m_Table.File(std::move(record));
        return result;
    });
}

// Changes the number in a saved list without loading it: bytes 0 to 3 hold the version and bytes 4
// to 7 the number, so 5 becomes 05 00 00 00. No length is passed, so the caller must supply at
// least 8 bytes.
HRESULT ChwsChangeList::PatchSavedChangeNumber(uint8_t* buffer, uint32_t number) {
    if (!buffer) return E_POINTER;

    uint32_t version = 0;
    char* cursor = reinterpret_cast<char*>(buffer);
    const char* end = cursor + sizeof version + sizeof number;
    zo::bsl::little_endian::read(version, cursor, end);
    if (version != kStreamVersion) return HWS_E_INVALID_REQUEST;
    zo::bsl::little_endian::write(number, cursor, end);
    return S_OK;
}
