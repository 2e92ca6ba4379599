/*
 * Walks the reference graph below a root object so that the objects can report their files.
 * Visited objects carry A_WORK1 during the walk, and a second pass takes the marks off again.
 */
#include "host/objects/AssetEnum.h"

#include "host/scene/AssetResolution.h"

namespace Velmix::Host {

namespace {

void clearWork1(ReferenceMaker& maker) {
    if (!maker.TestAFlag(A_WORK1)) {
        return;
    }
    // The mark goes before the descent, so a circle of references ends at the first object already
    // cleared.
    maker.ClearAFlag(A_WORK1);
    for (int i = 0; i < maker.NumRefs(); ++i) {
        if (ReferenceTarget* target = maker.GetReference(i)) {
            clearWork1(*target);
        }
    }
}

} // namespace

AssetUser::AssetUser(const MSTR& fileName, int type) : m_fileName(fileName), m_type(type) {
    if (fileName.empty() || fileName == NULL_ASSET_TEXT) {
        return;
    }
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char16_t c : fileName) {
        h = (h ^ std::uint64_t(c)) * 0x100000001b3ull;
    }
    // A hash of 0 becomes 1, since 0 is kept for the null asset.
    m_id = h == NULL_ID ? 1 : h;
}

MSTR AssetUser::GetFullFilePath() const {
    return IsNull() ? MSTR() : IFileResolutionManager::GetInstance()->GetFullFilePath(m_fileName.c_str(), m_type);
}

IAssetAccessor::~IAssetAccessor() = default;
AssetEnumCallback::~AssetEnumCallback() = default;

void ReferenceMaker::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
    if (flags & FILE_ENUM_CHECK_AWORK1) {
        if (TestAFlag(A_WORK1)) {
            return;
        }
        // Marked before the descent, so a circle of references comes back to a marked object and
        // stops.
        SetAFlag(A_WORK1);
    }
    if (flags & FILE_ENUM_DONT_RECURSE) {
        return;
    }
    for (int i = 0; i < NumRefs(); ++i) {
        if (ReferenceTarget* target = GetReference(i)) {
            target->EnumAuxFiles(callback, flags);
        }
    }
}

void EnumerateAssets(ReferenceMaker& root, AssetEnumCallback& callback, DWORD flags) {
    root.EnumAuxFiles(callback, flags | FILE_ENUM_CHECK_AWORK1);
    clearWork1(root);
}

} // namespace Velmix::Host
