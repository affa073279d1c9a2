#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "hws/hws.h"

namespace {

// In the C++ ABI of every supported processor, a pointer to a virtual function begins with the function's byte offset
// in the table, to which some add 1.
template <typename Operation>
int SlotOf(Operation operation) {
    uintptr_t offset = 0;
    std::memcpy(&offset, &operation, sizeof offset);
    return static_cast<int>(offset / sizeof(void*));
}

// Other modules are compiled against these numbers. Adding or dropping an operation moves every one after it.
TEST(Interfaces, KeepTheirSlots) {
    EXPECT_EQ(SlotOf(&IUnknown::Release), 2);
    EXPECT_EQ(SlotOf(&IhwsObject::GetStorage), 42);
    EXPECT_EQ(SlotOf(&IhwsObjectWithNeoID::GetNeoID), 44);
    EXPECT_EQ(SlotOf(&IhwsObject3::Clone3), 3);
    EXPECT_EQ(SlotOf(&IhwsRootObject::IsRoot), 4);
    EXPECT_EQ(SlotOf(&IhwsFastObject2::GetReferenceArrayAsEnum), 5);
    EXPECT_EQ(SlotOf(&IhwsBlob::AppendBytes), 5);
    EXPECT_EQ(SlotOf(&IhwsClass::EnumMetaAttributes), 46);
    EXPECT_EQ(SlotOf(&IhwsClassEx::UndefineAttribute), 54);
    EXPECT_EQ(SlotOf(&IhwsMetaAttribute::GetStorage), 6);
    EXPECT_EQ(SlotOf(&IhwsEnumID::Clone), 6);
    EXPECT_EQ(SlotOf(&IhwsEnumObjectBiDirectional::SkipReverse), 7);
    EXPECT_EQ(SlotOf(&IhwsEnumAttributeID::Clone), 6);
    EXPECT_EQ(SlotOf(&IhwsEnumDictionaryDependency::Clone), 6);
    EXPECT_EQ(SlotOf(&IhwsQuery2::AddCaseInsensitiveStringTerm), 8);
    EXPECT_EQ(SlotOf(&IhwsOutputStream::WriteReferenceArray), 17);
    EXPECT_EQ(SlotOf(&IhwsInputStream::ReadReferenceArray), 17);
    EXPECT_EQ(SlotOf(&IhwsPersistStream::Load), 4);
    EXPECT_EQ(SlotOf(&IhwsChangeList::RemoveModifyObjectChange), 32);
    EXPECT_EQ(SlotOf(&IhwsChangeTarget::EndChanges), 11);
    EXPECT_EQ(SlotOf(&IhwsChangeNotify::NotifyEndChange), 8);
    EXPECT_EQ(SlotOf(&IhwsChangeDumper::EndDump), 7);
    EXPECT_EQ(SlotOf(&IhwsStorageObserver::OnObjectModified), 8);
    EXPECT_EQ(SlotOf(&IhwsStorageObserver2::OnObjectRemoved2), 10);
    EXPECT_EQ(SlotOf(&IhwsStorageObserver3::OnEndChange3), 13);
    EXPECT_EQ(SlotOf(&IhwsStorage::UpdateIndices), 33);
    EXPECT_EQ(SlotOf(&IhwsFastStorage::RemoveObjects), 8);
    EXPECT_EQ(SlotOf(&IPersistFile::GetCurFile), 8);
    EXPECT_EQ(SlotOf(&IhwsConfiguration::RunResourceExperts), 41);
    EXPECT_EQ(SlotOf(&IhwsConfiguration3::GetConfigurationID), 45);
    EXPECT_EQ(SlotOf(&IhwsServerSynchronizedConfiguration2::ClientTransactionComplete2), 9);
    EXPECT_EQ(SlotOf(&IhwsInProcessClientWatcher::OnClientDestroyed), 6);
    EXPECT_EQ(SlotOf(&IhwsResourceExpert::Synchronize), 8);
    EXPECT_EQ(SlotOf(&IhwsResourceExpert4::CascadeChanges), 12);
    EXPECT_EQ(SlotOf(&IhwsResourceExpertContext::GetUserData), 5);
    EXPECT_EQ(SlotOf(&IhwsOfflineResourceExpert::Synchronize), 7);
    EXPECT_EQ(SlotOf(&IhwsImportExportFilter2::ImportObject2), 9);
    EXPECT_EQ(SlotOf(&IhwsObjectExpert::Commit), 8);
    EXPECT_EQ(SlotOf(&IhwsRegistrar::EnumComponents), 12);
    EXPECT_EQ(SlotOf(&IhwsRegistrar2::SetLocalVersion), 8);
    EXPECT_EQ(SlotOf(&IhwsRegistrar2::GetCacheSize), 13);
}

}  // namespace
