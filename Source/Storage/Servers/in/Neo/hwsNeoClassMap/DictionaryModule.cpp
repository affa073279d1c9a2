#include "Servers/in/Neo/hwsNeoClassMap/DictionaryModule.h"

#include <algorithm>
#include <utility>

#include "Common/LoadFault.h"
#include "Common/Trace.h"
#include "Kit/MetaClass.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "hws/Utility.h"
#include "zo/bsl/osdep/OSException.h"

namespace {

using zo::bsl::osdep::SharedLibrary;

template <typename Element>
std::string BytesOf(const Element* elements, size_t count) {
    return count == 0 ? std::string() : std::string(reinterpret_cast<const char*>(elements), count * sizeof(Element));
}

template <typename Element>
std::string BytesOf(const _hwsSpan<Element>& elements) {
    return BytesOf(elements.items, elements.count);
}

std::string BytesOfText(const char16_t* text) {
    return text ? BytesOf(text, std::char_traits<char16_t>::length(text)) : std::string();
}

std::string BytesOfTexts(const _hwsSpan<const char16_t*>& texts) {
    std::string bytes;
    for (const char16_t* text : texts) bytes.append(BytesOfText(text)).append(sizeof(char16_t), '\0');
    return bytes;
}

NeoMemberDefinition DefineMember(const _hwsAttributeRecord& attribute) {
    NeoMemberDefinition member;
    member.tag = hwsAttributeIDExternalToInternal(attribute.id);
    member.name = attribute.name ? attribute.name : "";
    member.storage = attribute.storage == hwsStaticStorage ? kNeoPerClass : kNeoPerObject;
    member.format = attribute.versionAdded;
    member.defaultValue = EncodeConstant(attribute.defaultValue);
    return member;
}

// Every class gives the root's member `tag` a default of its own.
void SetIdentityDefault(NeoClassDefinition& definition, uint32_t tag, const _GUID& id) {
    const auto own = std::find_if(definition.members.begin(), definition.members.end(),
                                  [&](const NeoMemberDefinition& member) { return member.tag == tag; });
    if (own != definition.members.end()) {
        own->defaultValue = EncodeConstant(id);
        return;
    }

    const CNeoMetaClass* root = CNeoMetaClass::FindByID(HwConfiguredNeoID);
    const CNeoMember* inherited = root ? root->getMember(tag) : nullptr;
    if (!inherited) return;
    definition.members.push_back(
        {tag, inherited->getName(), inherited->getStorage(), inherited->isSkipped(), 0, EncodeConstant(id)});
}

NeoClassDefinition DefineClass(const _hwsClassRecord& record) {
    NeoClassDefinition definition;
    definition.id = record.neoID;
    definition.superID = BaseNeoIDOf(record);
    definition.name = record.name ? record.name : "";
    for (const _hwsAttributeRecord& attribute : record.attributes)
        definition.members.push_back(DefineMember(attribute));
    SetIdentityDefault(definition, HwClassIDTag, *record.id);
    SetIdentityDefault(definition, HwBaseClassIDTag, record.base ? *record.base->id : GUID_NULL);
    return definition;
}

// A system without a loader has no modules.
HRESULT LoadLibrary(const zo::bsl::WString& path, std::unique_ptr<SharedLibrary>& library) try {
    library = std::make_unique<SharedLibrary>(path, /*unloadOnDestroy=*/true, /*extraFlag=*/false);
    HWS_RETURN_IF_FAILED(LoadFaultOf(*library));
    return library->isLoaded() ? S_OK : HWS_E_LIBRARY_NOT_FOUND;
} catch (const zo::bsl::osdep::OSException&) {
    return HWS_E_LIBRARY_NOT_FOUND;
}

}  // namespace

HRESULT DictionaryModule::Load(const std::u16string& path, const std::string& entryPointName) {
    std::unique_ptr<SharedLibrary> library;
    if (const HRESULT result = LoadLibrary(path, library); Failed(result)) {
        HWS_TRACE(kTraceError, "failed to load dictionary %s", NarrowText(path).c_str());
        return result;
    }

    void* const entryPoint = library->getFunctionPointer(zo::bsl::String(entryPointName), /*noThrow=*/true);
    if (!entryPoint) {
        HWS_TRACE(kTraceError, "failed to get entry point");
        return HWS_E_ENTRY_POINT_NOT_FOUND;
    }

    const _hwsDictionaryMetadata* metadata = nullptr;
    const HRESULT result = reinterpret_cast<hwsGetDictionaryProc>(entryPoint)(&metadata);
    if (Failed(result) || !metadata || !metadata->classes) {
        HWS_TRACE(kTraceError, "failed to get dictionary meta data");
        return Failed(result) ? result : E_FAIL;
    }

    m_Classes.clear();
    for (const _hwsClassRecord* const* record = metadata->classes; *record; ++record) m_Classes.push_back(*record);
    m_Library = std::move(library);
    return S_OK;
}

HRESULT DictionaryModule::RegisterMetaClasses() const {
    // The root goes first, because the others borrow its members for their identity.
    std::vector<const _hwsClassRecord*> records = m_Classes;
    std::stable_partition(records.begin(), records.end(), [](const _hwsClassRecord* record) { return !record->base; });

    for (const _hwsClassRecord* record : records) {
        try {
            CNeoMetaClass::Register(DefineClass(*record));
        } catch (int32_t) {
            HWS_TRACE(kTraceError, "the definition of class %d is not valid", record->neoID);
            return E_FAIL;
        }
    }
    return S_OK;
}

std::string EncodeConstant(const _hwsConstant& constant) {
    switch (constant.type) {
        case hwsI32Type:
            return BytesOf(&constant.i32, 1);
        case hwsU32Type:
            return BytesOf(&constant.u32, 1);
        case hwsF64Type:
            return BytesOf(&constant.f64, 1);
        case hwsGuidType:
            return BytesOf(&constant.guid, 1);
        case hwsStringType:
            return BytesOfText(constant.string);
        case hwsBlobType:
            return BytesOf(constant.blob);
        case hwsI32ArrayType:
            return BytesOf(constant.i32Array);
        case hwsU32ArrayType:
            return BytesOf(constant.u32Array);
        case hwsF64ArrayType:
            return BytesOf(constant.f64Array);
        case hwsGuidArrayType:
            return BytesOf(constant.guidArray);
        case hwsStringArrayType:
            return BytesOfTexts(constant.stringArray);
        default:
            return {};
    }
}
