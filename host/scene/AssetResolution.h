#pragma once
// Where the host finds the files that scenes name (bitmaps, photometric data, proxies): a name is
// taken as it stands when it names an existing file, else it is looked up beside the open scene
// file and in the host's map search folders, first with its relative part and then by its file
// name alone. Names written on Windows ("C:\maps\wood.png") are accepted: their "\" separate
// folders, and their drive-letter folders are looked up by file name.
//
// Thread rules: the search folders change on the user-interface thread; GetFullFilePath may run on
// any thread (it takes the manager's lock).

#include "host/objects/HostTypes.h"

#include <mutex>
#include <vector>

namespace Velmix::Host {

/// Asset kinds the host names in resolution calls (the search does not depend on them).
constexpr int kOtherAsset = 0;
constexpr int kBitmapAsset = 1;
constexpr int kXRefAsset = 2;
constexpr int kPhotometricAsset = 3;
constexpr int kAnimationAsset = 4;
constexpr int kVideoPost = 5;
constexpr int kBatchRender = 6;
constexpr int kExternalLink = 7;
constexpr int kRenderOutput = 8;
constexpr int kPreRenderScript = 9;
constexpr int kPostRenderScript = 10;
constexpr int kSoundAsset = 11;
constexpr int kContainerAsset = 12;

/// The text by which the host stores "no asset".
inline constexpr const MCHAR* NULL_ASSET_TEXT = u"{00000000-0000-0000-0000-000000000000}";

class IFileResolutionManager {
public:
    static IFileResolutionManager* GetInstance();

    /// The full path of the existing file that name stands for (normalised, "/" separators), or
    /// empty when there is none. forceFullPath does not change the answer: the layer always
    /// answers full paths.
    MSTR GetFullFilePath(const MCHAR* name, int assetType, bool forceFullPath = false);

    // The map search folders, in search order.
    int GetNumMapDirs();
    MSTR GetMapDir(int i);
    /// Appends a folder; false when it is empty or already listed.
    bool AddMapDir(const MCHAR* folder);
    void ClearMapDirs();

private:
    std::mutex m_lock;
    std::vector<MSTR> m_mapDirs;
};

} // namespace Velmix::Host
