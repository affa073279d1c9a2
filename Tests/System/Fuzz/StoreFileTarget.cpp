// The store file. No mutation of a real file would get past its lengths and checksums, so an input leaves them out:
//
//     format word, and for the snapshot and each frame: "|RUN", next kit id, records
//     for each record: "|REC" in place of its size, and the rest of it
//
// Bytes before the first "|REC" of a run go into the file as they are, and so does all of an input without a "|RUN".
#include <algorithm>

#include "Kit/Checksum.h"
#include "Kit/Encoding.h"
#include "Kit/FileLayout.h"
#include "System/Fuzz/FuzzTarget.h"
#include "System/Fuzz/SampleRoot.h"

namespace {

constexpr std::string_view kRunMark = "|RUN";
constexpr std::string_view kRecordMark = "|REC";
constexpr uint32_t kSalt = 0x5A17;

// Takes what comes before the mark, and the mark, off the input.
std::string_view TakeUpTo(std::string_view mark, std::string_view& input) {
    const std::string_view piece = input.substr(0, input.find(mark));
    input.remove_prefix(std::min(piece.size() + mark.size(), input.size()));
    return piece;
}

template <typename Word>
Word TakeWord(std::string_view& input) {
    Word word = 0;
    input.remove_prefix(input.copy(reinterpret_cast<char*>(&word), sizeof word));
    return word;
}

std::string SizeRecords(std::string_view run) {
    constexpr size_t kRestOfHeader = sizeof(RecordHeader) - sizeof(RecordHeader::valuesSize);
    std::string records(TakeUpTo(kRecordMark, run));
    while (!run.empty()) {
        std::string record(TakeUpTo(kRecordMark, run));
        record.resize(std::max(record.size(), kRestOfHeader));
        records.append(BytesOf(static_cast<uint32_t>(record.size() - kRestOfHeader))).append(record);
    }
    return records;
}

std::string Seal(std::string_view input) {
    if (input.find(kRunMark) == input.npos) return std::string(input);

    std::string_view head = TakeUpTo(kRunMark, input);
    std::string_view run = TakeUpTo(kRunMark, input);
    FileHeader header{TakeWord<uint32_t>(head), kSalt, TakeWord<int32_t>(run)};
    const std::string snapshot = SizeRecords(run);
    header.snapshotSize = static_cast<uint32_t>(snapshot.size());
    header.snapshotChecksum = Checksum(snapshot);

    std::string file = EncodeFileHeader(header) + snapshot;
    for (uint32_t sequence = 1; !input.empty(); ++sequence) {
        run = TakeUpTo(kRunMark, input);
        const auto nextID = TakeWord<int32_t>(run);
        file += EncodeFrame({kSalt, file.size(), sequence}, {nextID, SizeRecords(run)});
    }
    return file;
}

std::string Unseal(std::string_view file) {
    FileHeader header;
    Expect(DecodeFileHeader(file, header) == 0, "a store's own file is sound");

    std::string input(BytesOf(header.format));
    const auto appendRun = [&](const Frame& run) {
        input.append(kRunMark).append(BytesOf(run.nextID));
        ForEachRecord(run.records, [&](const char* encoded, const RecordView& record) {
            input.append(kRecordMark)
                .append(std::string_view(encoded, EncodedSize(record)).substr(sizeof(RecordHeader::valuesSize)));
        });
    };
    appendRun({header.nextID, file.substr(kFileHeaderSize, header.snapshotSize)});
    FramePlace place{header.salt, kFileHeaderSize + header.snapshotSize, 1};
    while (const std::optional<Frame> frame = DecodeFrame(file, place)) {
        appendRun(*frame);
        place = place.Following(frame->records.size());
    }
    return input;
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Any of these may be refused, as the file may hold anything.
void Edit(IhwsStorage& store) {
    const std::vector<Ref<IhwsObject>> objects = ListObjects(store);
    Ref<IhwsObject> added;
    store.CreateInstance(SamplerID, true, added.put());

    for (const Ref<IhwsObject>& object : objects) {
        for (const uint32_t attribute : ListAttributeIDs(*object)) {
            ChwsValue value;
            if (Failed(value.GetFromObject(object.get(), attribute))) continue;
            if (value.type == hwsI32Type) value.i32 ^= 1;
            value.SetOnObject(object.get(), attribute);
            if (value.type != hwsReferenceArrayType || !added) continue;

            object->AddToReferenceArray(attribute, added.get());
            object->RemoveFromReferenceArray(attribute, object.get());
        }
    }

    Ref<IhwsObject> original;
    if (store.GetObject(kFullSampler, original.put()) == S_OK) {
        Ref<IhwsObject> clone;
        TryQuery<IhwsObject3>(original.get())->Clone3(/*deep=*/true, /*deepArrays=*/true, clone.put());
    }
    store.RemoveObject(kPlainSampler, nullptr);
}

class StoreFileTarget final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        m_Root.Restore();
        FuzzInputs seeds{{"sealed", File()}, {"sample", Unseal(File())}};
        {
            const Ref<IhwsStorage> store = OpenStore();
            store->RemoveObject(kSampleChassis, nullptr);
            store->Commit(0, nullptr);
            seeds["removal"] = Unseal(File());
            TryQuery<IhwsAtomicCommit>(store.get())->FinalizeChanges();
            seeds["final-removal"] = Unseal(File());
        }
        CreateStore();
        seeds["empty"] = Unseal(File());
        {
            // The object is older than the class object that has the same id. No write gives it that id now, but an
            // older file may hold it.
            const Ref<IhwsStorage> store = OpenStore();
            const _GUID id = IDOf(*NewObject(*store, HwManagedID));
            store->Commit(0, nullptr);
            seeds["object-with-the-id-of-its-class"] = Replaced(Unseal(File()), BytesOf(id), BytesOf(HwManagedID));
        }

        Expect(Dump(*Open(Seal(seeds["sample"]))) == m_Root.SampleDump(), "a seed gets past the checksums");
        {
            const std::vector<Ref<IhwsObject>> objects =
                ListObjects(*Open(Seal(seeds["object-with-the-id-of-its-class"])));
            Expect(std::any_of(objects.begin(), objects.end(),
                               [](const auto& object) { return IDOf(*object) == HwManagedID; }),
                   "an object has the id of its class");
        }
        return seeds;
    }

    void Run(std::string_view input) override {
        const std::string file = Seal(input);
        Ref<IhwsStorage> store = Open(file);
        if (!store) return Expect(File() == file, "a file that is refused stays as it is");

        const StoreDump opened = Dump(*store);
        Edit(*store);
        Expect(store->Revert() == S_OK, "an edit can be reverted");
        ExpectSame(Dump(*store), opened, "a revert undoes every edit");

        Edit(*store);
        Expect(store->Commit(0, nullptr) == S_OK, "an edit can be committed");
        const StoreDump committed = Dump(*store);
        store.reset();
        ExpectSame(Dump(*OpenStore()), committed, "the next start finds what was committed");
    }

private:
    std::string File() const { return m_Root.Read(kDefaultStorePath); }

    Ref<IhwsStorage> Open(const std::string& file) const {
        m_Root.Restore();
        m_Root.Write(kDefaultStorePath, file);
        Ref<IhwsStorage> store;
        const HRESULT result = hwsinOpenStorage(kDefaultStoreURL, 0, store.put());
        Expect(Succeeded(result) == bool(store), "an open hands out a store or an error");
        return store;
    }

    SampleRoot m_Root;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeStoreFileTarget() {
    return std::make_unique<StoreFileTarget>();
}
