/*
 * Adds the host's own classes to the class directory: nodes, meshes, controllers, lights,
 * materials, maps, constraints, particles and instancers. The descriptors are either statics of
 * the registering function or come from the classes' own modules, and the directory is handed
 * their addresses. Two classes are defined here because nothing outside needs their names: a
 * renderer that paints a flat background, and a parameter block that can be made without a
 * descriptor. The renderer reads its colour once when a job opens and reuses it for each frame
 * until it is opened again.
 */
#include "host/app/HostApplication.h"
#include "host/app/Interface.h"
#include "host/app/RenderToTexture.h"
#include "host/app/Renderer.h"
#include "host/materials/Atmospherics.h"
#include "host/materials/Bitmap.h"
#include "host/materials/CompositeMaterials.h"
#include "host/materials/ProceduralMaps.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Constraints.h"
#include "host/objects/Controller.h"
#include "host/objects/Instancers.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "host/objects/Particles.h"
#include "host/objects/PhysicalCamera.h"
#include "host/objects/Primitives.h"

namespace Velmix::Host {

namespace {

/// The renderer a scene gets when it names none: fills the frame with the background colour.
class BackgroundRenderer : public Renderer {
public:
    Class_ID ClassID() override { return BACKGROUND_RENDERER_CID; }
    void GetClassName(MSTR& name) override { name = u"Background Renderer"; }
    int Open(INode*, INode*, ViewParams*, RendParams& params, HWND, void*, int, RendProgressCallback*) override {
        // Resetting first means that without a host the job uses a default Point3, not the colour
        // left over from an earlier job.
        m_background = Point3();
        if (Interface* host = GetCOREInterface()) {
            Interval valid = FOREVER;
            // The colour is taken at time 0 and kept, so frames at later times show the same
            // background. The validity interval is passed only because the call needs one.
            m_background = host->GetBackGround(0, valid);
        }
        return 1;
    }
    int Render(TimeValue, Bitmap* bitmap, FrameRendParams&, HWND, RendProgressCallback* progress,
               ViewParams*) override {
        if (!bitmap) {
            return 0;
        }
        // One opaque row (alpha 1) is built once and written at each height, since all rows are
        // equal.
        std::vector<BMM_Color_fl> row(std::size_t(bitmap->Width()),
                                      BMM_Color_fl{m_background.x, m_background.y, m_background.z, 1.f});
        for (int y = 0; y < bitmap->Height(); ++y) {
            bitmap->PutPixels(0, y, bitmap->Width(), row.data());
            // Progress counts finished rows, so a bitmap 480 high reports 1 to 480. A cancel
            // returns 0 and leaves the rows already written in the bitmap.
            if (progress && progress->Progress(y + 1, bitmap->Height()) != RENDPROG_CONTINUE) {
                return 0;
            }
        }
        return 1;
    }
    void Close(HWND, RendProgressCallback*) override {}
    // The colour is not copied: a clone reads its own in Open.
    ReferenceTarget* Clone(RemapDir& remap) override { return new BackgroundRenderer(); }

private:
    Point3 m_background;
};

/// A parameter block read from a file binds its descriptor itself.
class LoadingParamBlock : public IParamBlock2 {
public:
    LoadingParamBlock() : IParamBlock2(nullptr) {}
};

} // namespace

// The descriptors are static because the directory is given pointers to them: they are built on
// the first call and must outlive it.
void RegisterBuiltinClasses() {
    static SimpleClassDesc<INode> node(u"Node", BASENODE_CLASS_ID, NODE_CID);
    static SimpleClassDesc<LoadingParamBlock> block(u"ParamBlock2", PARAMETER_BLOCK2_CLASS_ID, PBLOCK2_CID);
    static SimpleClassDesc<TriObject> mesh(u"Editable Mesh", GEOMOBJECT_CLASS_ID, TRIOBJ_CID);
    static SimpleClassDesc<IDerivedObject> derived(u"Derived Object", GEN_DERIVOB_CLASS_ID, DERIVOB_CID);
    static SimpleClassDesc<GenCamera> camera(u"FreeCamera", CAMERA_CLASS_ID, FREE_CAMERA_CID);
    static SimpleClassDesc<PRSControl> prs(u"Position/Rotation/Scale", CTRL_MATRIX3_CLASS_ID, PRS_CONTROL_CID);
    static SimpleClassDesc<LookAtControl> lookAt(u"LookAt", CTRL_MATRIX3_CLASS_ID, LOOKAT_CONTROL_CID);
    static SimpleClassDesc<WrapperControl> wrapper(u"Transform Wrapper", CTRL_MATRIX3_CLASS_ID, WRAPPER_CONTROL_CID);
    // The class id has to equal what BackgroundRenderer::ClassID() returns, or its objects would
    // report an id other than the registered one.
    static SimpleClassDesc<BackgroundRenderer> renderer(u"Background Renderer", RENDERER_CLASS_ID, BACKGROUND_RENDERER_CID);
    ClassDirectory& directory = GetClassDirectory();
    // The list type is spelled out because the addresses have different pointer types, from which
    // no common element type could be deduced.
    for (ClassDesc* desc : std::initializer_list<ClassDesc*>{
             &node, &block, &mesh, &derived, &camera, &prs, &lookAt, &wrapper, &renderer, &SphereObject::classDesc(),
             &OmniLight::classDesc(), &SpotLight::classDesc(), &DirectionalLight::classDesc(),
             &PhotometricLight::classDesc(),
             &ShadowMapType::classDesc(), &StdMat2::classDesc(), &MultiMtl::classDesc(), &BitmapTex::classDesc(),
             &CheckerTex::classDesc(), &StdUVGen::classDesc(), &StdXYZGen::classDesc(), &StdTexoutGen::classDesc(),
             &PhysicalCamera::classDesc(), &FogAtmospheric::classDesc(),
             &TargetObject::classDesc(),
             &RecordInstancer::classDesc(), &MatrixInstancer::classDesc()}) {
        directory.AddClass(desc, MSTR());
    }
    for (ClassDesc* desc : ProceduralMapClasses()) {
        directory.AddClass(desc, MSTR());
    }
    // This group adds itself to the directory, while the procedural maps and constraints hand back
    // lists to loop over.
    RegisterCompositeMaterialClasses();
    for (ClassDesc* desc : ConstraintClasses()) {
        directory.AddClass(desc, MSTR());
    }
    directory.AddClass(&ParticleSystemObject::classDesc(), MSTR());
    directory.AddClass(&MeshParticleObject::classDesc(), MSTR());
    directory.AddClass(&InstancerObject::classDesc(), MSTR());
    directory.AddClass(DiffuseMapBakeClassDesc(), MSTR());
}

} // namespace Velmix::Host
