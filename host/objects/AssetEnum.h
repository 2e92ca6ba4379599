#pragma once
// The files a scene uses, as objects tell them (Animatable::EnumAuxFiles): an object records the
// assets it holds with the callback, or declares an accessor through which the caller may read
// and change one (a file-path editor). Objects go on into their references.
//
// Thread rules: the user-interface thread.

#include "host/objects/Animatable.h"

#include <cstdint>

namespace Velmix::Host {

// What an enumeration asks for (the flags of EnumAuxFiles).
constexpr DWORD FILE_ENUM_INACTIVE = 0x1;
constexpr DWORD FILE_ENUM_VP = 0x2;
constexpr DWORD FILE_ENUM_RENDER = 0x4;
constexpr DWORD FILE_ENUM_ALL = FILE_ENUM_INACTIVE | FILE_ENUM_VP | FILE_ENUM_RENDER;
/// Only files the host cannot find.
constexpr DWORD FILE_ENUM_MISSING_ONLY = 0x100;
/// Not into references.
constexpr DWORD FILE_ENUM_DONT_RECURSE = 0x400;
/// Each object once: objects marked A_WORK1 are skipped.
constexpr DWORD FILE_ENUM_CHECK_AWORK1 = 0x800;
/// Objects declare accessors (DeclareAsset) instead of recording their assets.
constexpr DWORD FILE_ENUM_ACCESSOR_INTERFACE = 0x4000;

/// The object flag the once-each enumeration marks visited objects with.
constexpr DWORD A_WORK1 = 0x10000000;

/// A file an object uses: its name as the object stores it and its asset kind (AssetResolution.h).
/// An empty name and the host's "no asset" text have the null id.
class AssetUser {
public:
    AssetUser() = default;
    AssetUser(const MSTR& fileName, int type);
    /// 0 for no asset, else an id that only the same name gives.
    std::uint64_t GetId() const { return m_id; }
    bool IsNull() const { return m_id == NULL_ID; }
    const MSTR& GetFileName() const { return m_fileName; }
    int GetType() const { return m_type; }
    /// The full path of the existing file, empty when the host finds none.
    MSTR GetFullFilePath() const;

    static constexpr std::uint64_t NULL_ID = 0;

private:
    MSTR m_fileName;
    int m_type = 0;
    std::uint64_t m_id = NULL_ID;
};

/// The read and write access to one asset of an object.
class IAssetAccessor {
public:
    virtual ~IAssetAccessor();
    virtual AssetUser GetAsset() const = 0;
    /// Makes the object use asset; false when it refuses.
    virtual bool SetAsset(const AssetUser& asset) = 0;
    virtual int GetAssetType() const = 0;
};

class AssetEnumCallback {
public:
    virtual ~AssetEnumCallback();
    virtual void RecordAsset(const AssetUser& asset) = 0;
    /// An accessor, valid for the call only.
    virtual void DeclareAsset(IAssetAccessor& accessor) {}
};

/// Enumerates root and everything it references, each object once (A_WORK1 is cleared again).
void EnumerateAssets(ReferenceMaker& root, AssetEnumCallback& callback, DWORD flags);

} // namespace Velmix::Host
