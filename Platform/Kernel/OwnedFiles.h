// Every file that the system keeps for its configuration and for each store in the process, by name, and who may
// write, rename or remove which of them. It is the one place that names these files: the kit, the registrar and the
// store ask it before they replace, rename or remove one, and the store asks it before it creates or opens a path.
//
// A store at "<folder>/<stem>.<extension>" keeps beside itself:
//
//     <store>.rewrite       the kit's next file (Docs/StoreFile.md)
//     <store>.bak           the backup, which others write before a start that may go wrong
//     <store>.downgrading   the working copy of a downgrade
//     <store>.replacing     a copy on its way to the store's place
//     <stem>.hwd            the class cache, and <stem>.hwd.replacing on its way
//     <stem>.hwm            the registrar's notes, and <stem>.hwm.tmp on its way
//
// A dot in a folder's name is no extension, and a store without one has the stem of its whole name. The configuration
// keeps "hws.hwr", the folder "Last/" with its copies, and "offlineCache.hwc" in the system folder. What a start finds
// but cannot use it sets aside, as "<name>.damaged", ".damaged2" ...; those copies are only ever made, never replaced
// or removed.
//
// A next file (".rewrite", ".hwm.tmp", ".replacing") is never written through a link: its writer removes a link in its
// place first, as the link may lead to a store.
//
// A store may not take a name that ends like a file of the list (".hwd", ".hwm", ".hwc", ".rewrite", ".bak",
// ".downgrading", ".replacing", ".hwm.tmp", ".damaged<n>"), nor "hws.hwr" or "Last" or a name inside "Last/" in the
// system folder, nor one whose own files meet those of a store that is open in the process. Names are compared without
// regard to case, as the target's disk does.
//
// Any task may call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hws/Export.h"

// The configuration's folder, and the names of its files in it.
inline constexpr std::string_view kSystemFolder = "/c/zo-rt/system/";
inline constexpr std::string_view kRegistryName = "hws.hwr";
inline constexpr std::string_view kLastFolderName = "Last";
inline constexpr std::string_view kDefaultStoreName = "config3.hws";

// The most that a sound file of each kind holds, with room to spare: "hws.hwr", the class cache and the notes beside a
// store take kilobytes, and a dictionary module some dozens of them. What is larger is damage, and is not read.
inline constexpr size_t kLargestTextFile = size_t{32} << 20;
inline constexpr size_t kLargestModule = size_t{256} << 20;

// What a store file has in its header, and so what shows that a file holds a store, whatever its name.
inline constexpr std::string_view kStoreMagic = "hwsstore";
inline constexpr size_t kStoreMagicAt = 4;

enum class SideFile { Rewrite, Backup, Downgrading, Replacing, ClassCache, Notes };

// Where a store at `storePath`, as it was given, keeps the file.
HWS_VISIBLE std::string SideFileOf(const std::string& storePath, SideFile file);

enum class StorePathVerdict {
    Free,
    OwnedName,       // named like a file of the list, or owned by the configuration: never a store
    MeetsOpenStore,  // the store itself, or one of the files it would keep, is a file of a store that is open
};

// Whether a store may be created or opened at the path. Looks at names only, and at the links that they are.
HWS_VISIBLE StorePathVerdict CheckStorePath(const std::string& storePath);

// What a replace, rename or removal is for.
enum class FileRole {
    Store,       // the kit, a restore or a downgrade puts a file in the store's own place
    Rewrite,     // the kit's <store>.rewrite
    Backup,      // <store>.bak, which the start removes once it has been restored
    ClassCache,  // and the copy of an offline cache
    Notes,
    LastFolder,  // the folder "Last", and the copies in it
    SetAside,    // a file that the start cannot use, which is renamed beside itself
};

// Whether the file at `path` may be written, renamed or removed in that role. Refused, with errno EPERM, is a set-aside
// copy, to all; with EBUSY a store that is open in the process, to all but Store, which the kit, a restore and a
// downgrade do under the store's lock; with EEXIST a file that holds a store, to ClassCache, Notes and LastFolder. For
// those a file that cannot be examined is refused too, with its errno. Setting aside keeps what it renames, so it may
// rename a store that is not open.
HWS_VISIBLE bool MayReplace(const std::string& path, FileRole role);

// Renames what lies at `path` to the first free name among "<path>.damaged", ".damaged2" ..., so that nothing is lost
// when it is made again, and syncs the folder. Answers that name, or nothing with errno set when MayReplace refuses or
// no name is free. A link is renamed itself, and a link that leads nowhere takes a name.
HWS_VISIBLE std::optional<std::string> fileSetAside(const std::string& path);

// Held by the kit for as long as it has a store file open: `given` is the path as the kit was given it, `resolved` the
// file itself. Moves but does not copy.
class HWS_VISIBLE OpenStoreEntry {
public:
    OpenStoreEntry() = default;
    OpenStoreEntry(const std::string& given, const std::string& resolved);
    OpenStoreEntry(OpenStoreEntry&& other) noexcept;
    OpenStoreEntry& operator=(OpenStoreEntry&& other) noexcept;
    ~OpenStoreEntry();

private:
    unsigned long m_Key = 0;
};
