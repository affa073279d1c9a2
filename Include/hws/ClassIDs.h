// The ids by which the server recognises its own objects behind an interface. Other modules have no use for the answer.
#pragma once

#include "hws/Export.h"
#include "hws/Guid.h"

HWS_EXPORT const _GUID CLSID_hwsNeoStorage;
HWS_EXPORT const _GUID CLSID_hwsNeoObject;
HWS_EXPORT const _GUID CLSID_hwsNeoClass;
HWS_EXPORT const _GUID CLSID_hwsNeoBlob;
HWS_EXPORT const _GUID CLSID_hwsNeoMetaAttribute;
HWS_EXPORT const _GUID CLSID_hwsNeoQuery;
HWS_EXPORT const _GUID CLSID_hwsNeoEnumID;
HWS_EXPORT const _GUID CLSID_hwsNeoEnumObject;
HWS_EXPORT const _GUID CLSID_hwsNeoEnumAttributeID;
HWS_EXPORT const _GUID CLSID_hwsNeoConfiguration;
HWS_EXPORT const _GUID CLSID_hwsCfgObject;
HWS_EXPORT const _GUID CLSID_ChwsIppObject;
HWS_EXPORT const _GUID CLSID_hwsIpcObject;

// Answered by the blobs of other modules that want their bytes through an operation of their own.
HWS_EXPORT const _GUID CLSID_hwsClientBlob;
