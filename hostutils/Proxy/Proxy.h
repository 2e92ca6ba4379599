#pragma once
// The mesh proxy: a geometry object that stands for a mesh kept in a file (the core's proxy format
// ".vxgeo", or one of the older mesh files). The scene keeps the file name and a few display and
// animation settings; the mesh is read through the core's mesh-file interface when the renderer or
// a viewport asks. Scene time maps to a sample of the file through an offset, a speed multiplier
// and one of four out-of-range modes; two neighbouring samples are blended when the file's topology
// does not change. A file that changed on disk since it was opened is opened again when a render
// begins.
//
// Creation from scene nodes, the batch re-save and the published functions (ProxyFp) are in
// ProxyCreate.cpp; the viewport drawing in ProxyDisplay.cpp.
//
// Thread rules: the host's user-interface thread. GetRenderMesh only reads the cache.

#include "base/common/AutoPtr.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "core/api/MeshFile.h"
#include "host/objects/Object.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/RenderItems.h"
#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/PluginTemplate.h"

#include <cstdint>
#include <vector>

namespace Velmix {

class Proxy;
ClassDescCommon* getProxyCd();

struct ProxyTraits {
    using Base = Host::GeomObject;
    using Final = Proxy;
    static ClassDescCommon* classDesc() { return getProxyCd(); }
};

/// A time mapped to the file: first and second sample (-1: none) and the blend between them.
struct ProxySample {
    int first = -1;
    int second = -1;
    float fraction = 0.f;
    bool valid() const { return first >= 0; }
};

/// Out-of-range modes of the animation.
enum class ProxyAnimationMode : int { REPEAT = 0, PING_PONG = 1, FREEZE = 2, HIDE = 3 };
/// Display methods of the viewport.
enum class ProxyDisplay : int { SOLID_BOX = 0, WIRE_BOX = 1, POINT_CLOUD = 2, FULL_MESH = 3 };

class Proxy : public PluginTemplate<ProxyTraits>, public Host::IObjectDisplay2 {
public:
    static constexpr int BLOCK_VERSION = 548;
    /// Blocks saved with a version outside this range hold the point-cloud density in percent.
    static constexpr int FRACTION_VERSION_LOW = 548;
    static constexpr int FRACTION_VERSION_HIGH = 649;
    /// The host's time "none" of the cache.
    static constexpr Host::TimeValue NO_TIME = Host::TIME_NegInfinity;
    /// The text of an empty asset identifier, which names no file.
    static constexpr const char16_t* EMPTY_ASSET = u"{00000000-0000-0000-0000-000000000000}";

    enum Param : Host::ParamID {
        FILENAME = 0,
        CACHE_IN_RAM = 1,
        PREVIZ_TYPE = 2,
        POINTCLOUD_DENSITY = 3,
        VIEWPORT_ICON_SIZE = 4,
        ANIMATION_ENABLED = 5,
        ANIMATION_MODE = 6,
        ANIMATION_OFFSET = 7,
        ANIMATION_SPEED = 8,
        FILENAME_EDITBOX = 9,
    };

    /// The rollout's template and controls.
    enum Control : int {
        TEMPLATE = 5510,
        IDC_CACHE_IN_RAM = 5297,
        IDC_DENSITY_EDIT = 5298,
        IDC_DENSITY_SPIN = 5299,
        IDC_PREVIZ = 5300,
        IDC_PICK = 5301,
        IDC_LOAD = 5302,
        IDC_RELOAD = 5303,
        IDC_INFO = 5304,
        IDC_BATCH = 5305,
        IDC_DUPLICATE = 5307,
        IDC_FILENAME_EDIT = 16017,
        IDC_ANIMATION_ENABLED = 16033,
        IDC_ANIMATION_MODE = 16034,
        IDC_OFFSET_EDIT = 16035,
        IDC_OFFSET_SPIN = 16036,
        IDC_SPEED_EDIT = 16037,
        IDC_SPEED_SPIN = 16038,
    };

    Proxy();
    ~Proxy() override;

    // File.
    /// Opens path (after unload); an empty name or the empty asset text opens nothing. A file that
    /// does not open as a mesh file is kept for its error text.
    void loadFile(const FilePath& path);
    void unload();
    /// Opens the file of the filename parameter again.
    void reload();
    /// A file is open and readable.
    bool hasValidFile() const { return m_meshFile && m_meshFile->isValid(); }
    /// Why the open file cannot be used; empty when it can (or none is open).
    String fileError() const;
    /// What the open file's reading replaced (such as normals of zero length); empty when nothing.
    String fileWarning() const { return m_meshFile ? m_meshFile->getWarningMessage() : String(); }
    const Io::Abstract::MeshFile* meshFile() const { return m_meshFile.get(); }
    const FilePath& resolvedPath() const { return m_resolvedPath; }

    // Time to samples.
    ProxySample sampleAt(Host::TimeValue t);
    /// The sample of an unbounded index under the animation mode at t; -1 for none.
    int mapSampleIndex(int index, Host::TimeValue t);
    bool isAnimated();
    /// Ticks from one sample to the next at t (sample duration / speed multiplier).
    float ticksPerSample(Host::TimeValue t);
    float offsetTicks(Host::TimeValue t);
    /// Scene units per file unit.
    float fileScaleFactor() const;
    float durationFrames() const;
    float durationSeconds() const;

    // Reading.
    bool readSampleMesh(int index, Host::Mesh& mesh);
    bool readInterpolated(const ProxySample& sample, Host::Mesh& mesh);
    Host::Box3 interpolatedBounds(const ProxySample& sample);

    // Cache.
    void clearCache();
    void updateCache(Host::TimeValue t);
    Host::TimeValue cachedTime() const { return m_cachedTime; }
    const Host::Mesh& displayMesh() const { return m_displayMesh; }
    const Host::Box3& bounds() const { return m_bounds; }
    const Host::Mesh& boxMesh() const { return m_boxMesh; }
    /// The keys its icon and wire-box render items are consolidated by.
    const Host::SplineItemKey& iconKey() const { return m_iconKey; }
    const Host::MeshEdgeKey& wireBoxKey() const { return m_wireBoxKey; }
    const std::vector<Host::Point3>& points() const { return m_points; }
    /// The cached points drawn at the density of the block.
    int drawnPointCount();

    /// The rollout's information text (lines end with "\r\n").
    String infoText();
    bool creating() const { return m_creating; }
    void setCreating(bool on) { m_creating = on; }
    bool rendering() const { return m_rendering; }

    // Creation, duplication and batch re-save (ProxyCreate.cpp).
    /// Writes node's meshes of frames frameFrom..frameTo to file and loads it; copies the node's
    /// material, render settings, transform and wire colour to the proxy's nodes. False when the
    /// file could not be written (the reason in error), also in quiet mode.
    bool createAndLoad(const FilePath& file, Host::INode* node, int frameFrom, int frameTo, int pointCloudSize,
                       int samplesPerFrame, String* error = nullptr);
    /// The current frame of a static node; an animated node asks for the range first.
    bool createFromNode(const FilePath& file, Host::INode* node);
    /// A mesh node of the current sample beside every node of the proxy.
    void duplicateToMesh();
    /// Re-saves every older mesh file under folder (and its subfolders) as "<name>.vxgeo" beside
    /// it; the report text of the result box.
    String convertFolder(const FilePath& folder);

    // Host object.
    Host::Mesh* GetRenderMesh(Host::TimeValue t, Host::INode* node, Host::View& view, Host::BOOL& needDelete) override;
    Host::Interval ObjectValidity(Host::TimeValue t) override;
    Host::BOOL CanConvertToType(Host::Class_ID id) override;
    Host::Object* ConvertToType(Host::TimeValue t, Host::Class_ID id) override;
    Host::ObjectState Eval(Host::TimeValue t) override { return Host::ObjectState(this); }
    Host::Box3 GetBoundingBox(Host::TimeValue t) override;
    int RenderBegin(Host::TimeValue t, Host::ULONG flags = 0) override;
    int RenderEnd(Host::TimeValue t) override;
    /// The mesh file (for a render's files), then the references' files.
    void EnumAuxFiles(Host::AssetEnumCallback& callback, Host::DWORD flags) override;
    Host::IOResult Load(Host::ILoad* iload) override;
    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override;
    void GetClassName(Host::MSTR& name) override { name = u"Velmix Proxy"; }
    const Host::MCHAR* GetObjectName() override { return u"VelmixProxy"; }
    Host::CreateMouseCallBack* GetCreateMouseCallBack() override;
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;
    using PluginTemplate<ProxyTraits>::GetInterface;

    // Viewports (ProxyDisplay.cpp).
    int Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int flags) override;
    int HitTest(Host::TimeValue t, Host::INode* node, int type, int crossing, int flags, Host::IPoint2* p,
                Host::ViewExp* vpt) override;
    void GetLocalBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    void GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    void GetDeformBBox(Host::TimeValue t, Host::Box3& box, const Host::Matrix3* tm = nullptr);
    /// Faces and vertices the viewport shows.
    bool PolygonCount(Host::TimeValue t, int& faces, int& vertices);
    unsigned long GetObjectDisplayRequirement() const override { return 0; }
    bool PrepareDisplay(const Host::UpdateDisplayContext& context) override;
    bool UpdatePerNodeItems(const Host::UpdateDisplayContext& context, Host::UpdateNodeContext& node,
                            Host::IRenderItemContainer& target) override;
    /// The icon box with the icon size at t.
    Host::Box3 iconBox(Host::TimeValue t);
    /// The icon's three lines (closed square, two open diagonals) with the icon size at t.
    std::vector<std::vector<Host::Point3>> iconLines(Host::TimeValue t);

private:
    friend class ProxyAccessor;
    int drawGeometry(Host::TimeValue t, Host::INode* node, Host::GraphicsWindow* gw, int flags,
                     Host::HitRegion* region);
    /// The file's modification stamp when it was opened; a render opens a changed file again.
    struct FileStamp {
        std::int64_t size = -1;
        std::int64_t time = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const FilePath& path);
    String getParamBlockStringOf(Host::ParamID id);

    AutoPtr<Io::Abstract::MeshFile> m_meshFile;
    Host::TimeValue m_cachedTime = NO_TIME;
    Host::Mesh m_displayMesh;
    Host::Box3 m_bounds;
    Host::Mesh m_boxMesh;
    Host::SplineItemKey m_iconKey;
    Host::MeshEdgeKey m_wireBoxKey;
    std::vector<Host::Point3> m_points;
    String m_fileName;
    FilePath m_resolvedPath;
    FileStamp m_stamp;
    bool m_creating = true;
    bool m_rendering = false;
    bool m_hideSwitched = false;
    int m_lastDisplayMethod = 1;
};

/// The rollout's "Batch convert..." (asks the host's file question for a folder) and "Pick from
/// scene..." (enters the pick mode, or leaves it; a pick asks for the file to write).
void proxyBatchConvertFromRollout(Proxy& proxy);
void proxyPickFromRollout(Proxy& proxy);
/// Leaves the pick mode of proxy when it is on.
void forgetProxyPick(Proxy* proxy);
/// Publishes ProxyFp with the class.
void addProxyFunctions(Host::ClassDesc2& desc);

/// The most points a proxy file stores per sample (a larger request, as a script may make, is cut
/// to it: 16 MB of points a sample while the file is written).
constexpr int MAX_PROXY_POINT_CLOUD = 1000000;
/// Writes node's meshes of frames frameFrom..frameTo (samplesPerFrame each) to file with
/// pointCloudSize points per sample (0 to MAX_PROXY_POINT_CLOUD): 0 written, 1 failed (the reason
/// in error).
int writeProxyFile(const FilePath& file, Host::INode* node, int frameFrom, int frameTo, int pointCloudSize,
                   int samplesPerFrame, String* error);
/// Copies from source to target: 2 material, 4 render settings, 8 transform, 0x10 wire colour.
void copyNodeProperties(Host::INode* source, Host::INode* target, unsigned flags);

/// One entry of the host's log from the proxy (SYSLOG_ERROR, SYSLOG_WARN, ...).
void logProxyMessage(Host::DWORD type, const String& text);

/// Fills mesh with the 12-triangle box of box.
void buildBoxMesh(Host::Mesh& mesh, const Host::Box3& box);

} // namespace Velmix
