// The interface and class ids. A number, once given, is never given to anything else.
#include "hws/ClassIDs.h"
#include "hws/hws.h"

namespace {

constexpr _GUID InterfaceID(uint32_t number) {
    return {0x7D2A6000 + number, 0x58B1, 0x4C93, {0x9E, 0x64, 0x1B, 0xF0, 0x37, 0xC5, 0x8A, 0xD2}};
}

constexpr _GUID ClassID(uint32_t number) {
    return {0x3E94C000 + number, 0x0F7D, 0x46A8, {0xA1, 0x5C, 0xE8, 0x62, 0x4B, 0x09, 0xD7, 0x3F}};
}

}  // namespace

const _GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

const _GUID IID_IhwsChangeTarget = InterfaceID(1);
const _GUID IID_IhwsOptModsChangeTarget = InterfaceID(2);
const _GUID IID_IhwsChangeNotify = InterfaceID(3);
const _GUID IID_IhwsChangeNotifyByID = InterfaceID(4);
const _GUID IID_IhwsChangeCascader = InterfaceID(5);
const _GUID IID_IhwsChangeDumper = InterfaceID(6);
const _GUID IID_IhwsChangeList = InterfaceID(7);

const _GUID IID_IhwsMetaAttribute = InterfaceID(8);
const _GUID IID_IhwsClass = InterfaceID(9);
const _GUID IID_IhwsClassEx = InterfaceID(10);

const _GUID IID_IhwsConfigurationObserver = InterfaceID(11);
const _GUID IID_IhwsConfiguration = InterfaceID(12);
const _GUID IID_IhwsConfiguration2 = InterfaceID(13);
const _GUID IID_IhwsConfiguration3 = InterfaceID(14);
const _GUID IID_IhwsTransactionLockCfg = InterfaceID(15);
const _GUID IID_IhwsSynchronizedConfiguration = InterfaceID(16);
const _GUID IID_IhwsServerSynchronizedConfiguration = InterfaceID(17);
const _GUID IID_IhwsServerSynchronizedConfiguration2 = InterfaceID(18);
const _GUID IID_IhwsAtomicSynchronize = InterfaceID(19);
const _GUID IID_IhwsAtomicImport = InterfaceID(20);
const _GUID IID_IhwsInProcessClientWatcher = InterfaceID(21);

const _GUID IID_IhwsCriticalSection = InterfaceID(22);

const _GUID IID_IhwsEnumID = InterfaceID(23);
const _GUID IID_IhwsEnumObject = InterfaceID(24);
const _GUID IID_IhwsEnumObjectBiDirectional = InterfaceID(25);
const _GUID IID_IhwsEnumAttributeID = InterfaceID(26);
const _GUID IID_IhwsEnumDictionaryDependency = InterfaceID(27);
const _GUID IID_IhwsQuery = InterfaceID(28);
const _GUID IID_IhwsQuery2 = InterfaceID(29);

const _GUID IID_IhwsResourceExpertContext = InterfaceID(30);
const _GUID IID_IhwsResourceExpert = InterfaceID(31);
const _GUID IID_IhwsResourceExpert2 = InterfaceID(32);
const _GUID IID_IhwsResourceExpert3 = InterfaceID(33);
const _GUID IID_IhwsResourceExpert4 = InterfaceID(34);
const _GUID IID_IhwsOfflineResourceExpert = InterfaceID(35);
const _GUID IID_IhwsImportExportFilter = InterfaceID(36);
const _GUID IID_IhwsImportExportFilter2 = InterfaceID(37);
const _GUID IID_IhwsObjectExpert = InterfaceID(38);

const _GUID IID_IhwsError = InterfaceID(39);
const _GUID IID_IhwsBlob = InterfaceID(40);
const _GUID IID_IhwsObject = InterfaceID(41);
const _GUID IID_IhwsObject2 = InterfaceID(42);
const _GUID IID_IhwsObjectWithNeoID = InterfaceID(43);
const _GUID IID_IhwsObject3 = InterfaceID(44);
const _GUID IID_IhwsRootObject = InterfaceID(45);
const _GUID IID_IhwsFastObject = InterfaceID(46);
const _GUID IID_IhwsFastObject2 = InterfaceID(47);

const _GUID IID_IhwsStorageObserver = InterfaceID(48);
const _GUID IID_IhwsStorageObserver2 = InterfaceID(49);
const _GUID IID_IhwsStorageObserver3 = InterfaceID(50);
const _GUID IID_IhwsConnectionObserver = InterfaceID(51);
const _GUID IID_IhwsChangeListNotifier = InterfaceID(52);
const _GUID IID_IhwsChangeListSource = InterfaceID(53);
const _GUID IID_IhwsAsyncChangeNotifier = InterfaceID(54);
const _GUID IID_IhwsHandleWrapper = InterfaceID(55);

const _GUID IID_IhwsEnumComponent = InterfaceID(56);
const _GUID IID_IhwsRegistrar = InterfaceID(57);
const _GUID IID_IhwsRegistrar2 = InterfaceID(58);
const _GUID IID_IhwsRegistrar3 = InterfaceID(78);
const _GUID IID_IhwsDynamicRegistrar = InterfaceID(59);
const _GUID IID_IhwsDowngradeRegistrar = InterfaceID(60);
const _GUID IID_IhwsPharlapRegistrarEx = InterfaceID(61);

const _GUID IID_IhwsStorage = InterfaceID(62);
const _GUID IID_IhwsFastStorage = InterfaceID(63);
const _GUID IID_IhwsAtomicCommit = InterfaceID(64);
const _GUID IID_IhwsInternalStorage = InterfaceID(65);

const _GUID IID_IhwsStorageForDowngrade = InterfaceID(66);
const _GUID IID_IhwsStorageImport = InterfaceID(67);
const _GUID IID_IhwsStorageImport2 = InterfaceID(68);
const _GUID IID_IhwsDictionaryDependencies = InterfaceID(69);
const _GUID IID_IhwsDictionaryMapping = InterfaceID(70);
const _GUID IID_IhwsStorageUpgraded = InterfaceID(71);
const _GUID IID_IhwsStorageRelease = InterfaceID(72);
const _GUID IID_IPersist = InterfaceID(73);
const _GUID IID_IPersistFile = InterfaceID(74);

const _GUID IID_IhwsOutputStream = InterfaceID(75);
const _GUID IID_IhwsInputStream = InterfaceID(76);
const _GUID IID_IhwsPersistStream = InterfaceID(77);

const _GUID CLSID_hwsNeoStorage = ClassID(1);
const _GUID CLSID_hwsNeoObject = ClassID(2);
const _GUID CLSID_hwsNeoClass = ClassID(3);
const _GUID CLSID_hwsNeoBlob = ClassID(4);
const _GUID CLSID_hwsNeoMetaAttribute = ClassID(5);
const _GUID CLSID_hwsNeoQuery = ClassID(6);
const _GUID CLSID_hwsNeoEnumID = ClassID(7);
const _GUID CLSID_hwsNeoEnumObject = ClassID(8);
const _GUID CLSID_hwsNeoEnumAttributeID = ClassID(9);
const _GUID CLSID_hwsNeoConfiguration = ClassID(10);
const _GUID CLSID_hwsCfgObject = ClassID(11);
const _GUID CLSID_hwsIpcObject = ClassID(12);
const _GUID CLSID_ChwsIppObject{0xDEB2CA82, 0x7DF3, 0x4612, {0x88, 0x98, 0xC7, 0xDE, 0xE2, 0xD7, 0x5C, 0x51}};
const _GUID CLSID_hwsClientBlob{0x03D3150B, 0xAC15, 0x11D3, {0xAA, 0x08, 0x00, 0x50, 0x04, 0xD1, 0x31, 0xEE}};
