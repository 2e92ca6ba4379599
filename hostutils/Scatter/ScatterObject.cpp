/*
 * Implements a scene object that scatters instances of some nodes on the surfaces, or in the
 * bounding box, of others. Its settings live in a parameter block described here once; the block's
 * accessor notes what a change calls for, and NotifyRefChanged does the work when the block
 * reports the change. The centre is regenerate, which snapshots the settings into m_params,
 * collects the nodes into m_data, generates the instances and refreshes the displayed ones.
 * m_dirty and m_lastGenerationTime tell regenerateIfStale and updateForRender whether that result
 * still holds. Renderer and scripts come in through ScatterOps, where reading an instance's node
 * or transform does not regenerate, so update has to come first.
 */
#include "hostutils/Scatter/ScatterObject.h"

#include "base/common/Exception.h"
#include "base/geometry/MathConstants.h"
#include "base/system/Lib.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Node.h"
#include "host/scene/SaveLoad.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace Velmix {

namespace {

using namespace Host;
using C = Scatter;

constexpr int CLASS_INDEX = 9;
// Scattered nodes whose evaluated object has this class id are skipped by regenerate.
constexpr Class_ID DUMMY_OBJECT_CLASS_ID(0x876234, 0);
// Radians per degree, so 180 * DEGREE is pi; used to convert angles that old blocks stored in
// degrees.
constexpr float DEGREE = Math::PI / 180.f;

// A function-local static, built at the first call, so the block descriptor can take its address
// while it is itself being constructed.
TableClassDesc<Scatter>& scatterCd() {
    static TableClassDesc<Scatter> desc(u"Velmix", CLASS_INDEX);
    return desc;
}

// Gives null for a null owner as well as for an owner of another class, so callers need one test
// for both.
Scatter* scatterOf(ReferenceMaker* owner) { return dynamic_cast<Scatter*>(owner); }

// Falls back to time 0 when there is no core interface.
TimeValue currentTime() {
    Interface* ip = GetCOREInterface();
    return ip ? ip->GetTime() : 0;
}

// The fourth component is 0, so differences of two converted points keep it at 0 as well.
Float4 toFloat4(const Point3& p) { return Float4(p.x, p.y, p.z, 0.f); }

} // namespace

/// The block's hooks: which parameter changes regenerate, which rebuild the references, and the
/// companion tables that follow the two node tables.
class ScatterAccessor : public PBAccessor {
public:
    // Stores nothing and regenerates nothing itself: it sets m_pendingRegenerate,
    // m_pendingReferences and m_pendingTime, which NotifyRefChanged consumes. A parameter that
    // needs work after a change must both carry this accessor and have a case here.
    void Set(PB2Value&, ReferenceMaker* owner, ParamID id, int, TimeValue t) override {
        Scatter* scatter = scatterOf(owner);
        if (!scatter || !scatter->pblock) {
            return;
        }
        // The block stores the value after this hook; the work runs when the block reports the
        // change (NotifyRefChanged), so that it sees the new value.
        switch (id) {
        case C::DISTRIBUTION_DENSITY:
        case C::COUNT:
        case C::SEED:
        case C::RANDOM_TYPE:
        case C::SCATTER_TYPE:
        case C::COLLISION_DETECT:
        case C::ENABLE:
        case C::COLLISION_STRICTNESS:
        case C::DENSITY:
        case C::INSTANCES_MODE:
            scatter->m_pendingRegenerate = true;
            scatter->m_pendingTime = t;
            break;
        case C::DISTRIBUTION_OBJECTS:
        case C::SCATTERED_OBJECTS:
            // The host appends a table's entries empty, reports the change, then writes the nodes.
            scatter->m_pendingRegenerate = true;
            // Table edits use the current time, while the plain parameters above keep the time
            // they were set for.
            scatter->m_pendingTime = currentTime();
            scatter->m_pendingReferences = true;
            break;
        case C::DENSITY_MAP:
        case C::SCALE_MAP_X:
        case C::SCALE_MAP_Y:
        case C::SCALE_MAP_Z:
            // Choosing another map asks for new reference slots but not for a regeneration.
            scatter->m_pendingReferences = true;
            break;
        case C::ALIGN_NORMALS:
        case C::TRANSLATE_MIN:
        case C::TRANSLATE_MAX:
        case C::ROTATE_MIN:
        case C::ROTATE_MAX:
        case C::SCALE_MIN:
        case C::SCALE_MAX:
        case C::UNIFORM_SCALING:
            // Without collisions the transform applies these when it is read.
            if (scatter->pblock->GetInt(C::COLLISION_DETECT, 0) != 0) {
                // With collision detection on, a changed range alters which instances overlap and
                // get discarded, so the set of instances itself has to be made again.
                scatter->m_pendingRegenerate = true;
                scatter->m_pendingTime = t;
            }
            break;
        default:
            break;
        }
    }

    // Keeps the density or frequency table in step with its node table, entry for entry, because
    // regenerate looks both up by the same index. A change of one of the companion tables skips
    // that part. Unlike Set, this then regenerates and rebuilds the references at once, without
    // the pending flags.
    void TabChanged(tab_changes change, int, ReferenceMaker* owner, ParamID id, int tabIndex, int count) override {
        Scatter* scatter = scatterOf(owner);
        if (!scatter || !scatter->pblock) {
            return;
        }
        IParamBlock2* block = scatter->pblock;
        if (id == C::DISTRIBUTION_OBJECTS || id == C::SCATTERED_OBJECTS) {
            const ParamID companion = id == C::DISTRIBUTION_OBJECTS ? C::DISTRIBUTION_DENSITY : C::SCATTERED_FREQUENCY;
            const float one = 1.f;
            switch (change) {
            case tab_append:
                for (int i = 0; i < count; ++i) {
                    block->Append(companion, 1, &one);
                }
                break;
            case tab_insert:
                // The rollouts only append; an inserted node gets its own entry (1.0) at its place.
                block->Insert(companion, std::min(tabIndex, block->Count(companion)), count);
                break;
            case tab_delete:
                if (tabIndex < block->Count(companion)) {
                    // Deletes no further than the companion's end. With 3 entries, removing 2 from
                    // index 2 takes min(2, 3 - 2) = 1 entry.
                    block->Delete(companion, tabIndex, std::min(count, block->Count(companion) - tabIndex));
                }
                break;
            case tab_setcount:
                // Growing by Append gives the new entries the weight 1; the SetCount that follows
                // then cuts a companion that was too long. After both steps the two tables have
                // equal counts, whichever was longer.
                while (block->Count(companion) < block->Count(id)) {
                    block->Append(companion, 1, &one);
                }
                block->SetCount(companion, block->Count(id));
                break;
            case tab_ref_deleted:
                break;
            }
        }
        if (change == tab_ref_deleted) {
            // A node of the table is being deleted: its entry may still point at it, so the
            // next use regenerates instead.
            scatter->m_dirty = true;
            return;
        }
        scatter->regenerate(currentTime());
        scatter->rebuildReferences();
    }
};

namespace {

// One accessor serves all scatter objects, so it must hold no state of its own; what it notes goes
// into the Scatter that owns the block.
ScatterAccessor g_accessor;

/// Takes a node whose object converts to a triangle mesh; the plug-in's proxies and lights as
/// they are.
class TriMeshNodeValidator : public PBValidator {
public:
    // Rejects null and whatever is not a scene node, then judges the node by its evaluated object,
    // that is by the result of its modifiers at the current time rather than by its base object.
    BOOL Validate(PB2Value& value) override {
        ReferenceTarget* target = value.r;
        if (!target || target->SuperClassID() != BASENODE_CLASS_ID) {
            return 0;
        }
        auto* node = static_cast<INode*>(target);
        Host::Object* object = node->EvalWorldState(currentTime()).obj;
        if (!object) {
            return 0;
        }
        const Class_ID id = object->ClassID();
        // These two kinds are accepted before the conversion test, so they pass even if they offer
        // no triangle mesh.
        if (id == Contract::utilityClassId(u"VxProxy") || id == Contract::LIGHT_CLASS_ID) {
            return 1;
        }
        return object->CanConvertToType(TRIOBJ_CID);
    }
};

TriMeshNodeValidator g_validator;

PB2Value pointValue(float x, float y, float z) {
    PB2Value v;
    v.p = Point3(x, y, z);
    return v;
}

// Takes and returns the definition by value, so it can be nested with inMap around a definition
// without changing the caller's copy.
ParamDef withAccessor(ParamDef d) {
    d.accessor = &g_accessor;
    return d;
}

// Assigns the parameter to the rollout with this Map value, which must be one that addRollouts has
// added.
ParamDef inMap(ParamDef d, MapID map) {
    d.mapId = map;
    return d;
}

/// A point parameter (type TYPE_WORLD: in world units) with three spinners whose ids run edit, spinner, edit, spinner, ... from first.
ParamDef pointSpinners(ParamID id, const MCHAR* name, int type, float def, int first, ParamDimension* dim) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    ParamDef d = MakeParam(id, name, TYPE_POINT3, pointValue(def, def, def), P_ANIMATABLE);
    d.local_name = name;
    d.ctrlType = TYPE_SPINNER;
    d.editType = type == TYPE_WORLD ? EDITTYPE_UNIVERSE : EDITTYPE_FLOAT;
    d.ctrlIds = {first, first + 1, first + 2, first + 3, first + 4, first + 5};
    d.hasRange = true;
    d.range_low = pointValue(-inf, -inf, -inf);
    // The range is unbounded, so negative offsets, angles and scales are accepted, and nothing
    // here forces a minimum below its maximum.
    d.range_high = pointValue(inf, inf, inf);
    d.dim = dim;
    return d;
}

// Keeps a retired id declared with its type. The retired parameters share one name, so the id
// alone tells them apart.
ParamDef obsolete(ParamID id, int type) {
    ParamDef d = MakeParam(id, u"removedParam", type, PB2Value(), P_OBSOLETE | P_INVISIBLE);
    d.local_name = u"removedParam";
    return d;
}

using MtlParams::intSpinner;

// These values link the two sides of the descriptor: AddRollout registers them and inMap refers to
// them, so both must use the same enumerator.
enum Map : MapID { OBJECTS = 0, SCATTERING = 1, TRANSFORMATIONS = 2, DISPLAY = 3 };

// Builds the complete parameter description in its constructor. It is meant to exist once, through
// scatterBlock().
struct ScatterBlock {
    ParamBlockDesc2 desc{0,
                         u"VelmixScatterPb",
                         u"Paramblock for VelmixScatter",
                         &scatterCd(),
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION,
                         C::BLOCK_VERSION,
                         0};
    ScatterBlock() {
        // The rollouts come before the parameters, whose mapId refers to them.
        addRollouts();
        addObjectParams();
        addScatteringParams();
        addTransformAndDisplayParams();
        addMapAndCollisionParams();
        addModeParams();
        registerScatterTemplates();
    }

private:
    static constexpr float inf = std::numeric_limits<float>::infinity();

    /// The four rollouts of the block.
    void addRollouts() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{OBJECTS, C::TEMPLATE_OBJECTS, u"Objects", 0, 0, scatterObjectsDlgProc()});
        desc.AddRollout(
            ParamRollout{SCATTERING, C::TEMPLATE_SCATTERING, u"Scattering", 0, 1, scatterDistributionDlgProc()});
        desc.AddRollout(ParamRollout{TRANSFORMATIONS, C::TEMPLATE_TRANSFORMATIONS, u"Transformations", 0, 2,
                                     scatterTransformDlgProc()});
        desc.AddRollout(ParamRollout{DISPLAY, C::TEMPLATE_DISPLAY, u"Display", 0, 3, scatterVizDlgProc()});
    }

    /// The distribution and scattered objects with their densities and frequencies.
    void addObjectParams() {
        using namespace MtlParams;
        // The list box is driven by three controls in fixed order: list, add button, delete
        // button. The validator decides which nodes the list takes.
        ParamDef d =
            MakeParam(C::DISTRIBUTION_OBJECTS, u"distributionObjects", TYPE_INODE_TAB, PB2Value(), P_VARIABLE_SIZE);
        d.local_name = u"distributionObjects";
        d.ctrlType = TYPE_NODELISTBOX;
        d.ctrlIds = {C::IDC_DISTRIBUTION_LIST, C::IDC_DISTRIBUTION_ADD, C::IDC_DISTRIBUTION_DELETE};
        d.validator = &g_validator;
        desc.AddParam(inMap(withAccessor(d), OBJECTS));

        // Assigning a fresh definition drops the control, validator and range of the one before,
        // so each parameter has to set its own. This table has no control ids; its length is
        // maintained by TabChanged.
        d = MakeParam(C::DISTRIBUTION_DENSITY, u"distributionObjectsDensity", TYPE_FLOAT_TAB, FloatValue(1.f),
                      P_VARIABLE_SIZE | P_ANIMATABLE);
        d.local_name = u"distributionObjectsDensity";
        d.hasRange = true;
        d.range_low.f = 0.f;
        d.range_high.f = inf;
        desc.AddParam(inMap(withAccessor(d), OBJECTS));

        d = MakeParam(C::SCATTERED_OBJECTS, u"scatteredObjects", TYPE_INODE_TAB, PB2Value(), P_VARIABLE_SIZE);
        d.local_name = u"scatteredObjects";
        d.ctrlType = TYPE_NODELISTBOX;
        d.ctrlIds = {C::IDC_SCATTERED_LIST, C::IDC_SCATTERED_ADD, C::IDC_SCATTERED_DELETE};
        d.validator = &g_validator;
        desc.AddParam(inMap(withAccessor(d), OBJECTS));

        // Relative weight of each scattered node, 1 by default and not negative. Unlike the
        // density table it is not animatable.
        d = MakeParam(C::SCATTERED_FREQUENCY, u"scatteredObjectsFrequency", TYPE_FLOAT_TAB, FloatValue(1.f),
                      P_VARIABLE_SIZE);
        d.local_name = u"scatteredObjectsFrequency";
        d.hasRange = true;
        d.range_low.f = 0.f;
        d.range_high.f = inf;
        desc.AddParam(inMap(withAccessor(d), OBJECTS));
    }

    /// The random generator, count, seed, scatter type and the ids that are no longer used.
    void addScatteringParams() {
        using namespace MtlParams;
        // The default is 1, Halton, in a range of 0 to 1 that matches the two list entries.
        ParamDef d = comboBox(C::RANDOM_TYPE, u"randomType", 1, 0, 1, C::IDC_RANDOM_TYPE,
                              {{u"Congruent", 0}, {u"Halton", 1}}, u"randGenerator");
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        // The upper limit is what the user may ask for, not what is made: generation can clamp or
        // refuse a large request, and reportGeneration then logs it.
        d = intSpinner(C::COUNT, u"count", 10, 1, 1'000'000'000, C::IDC_COUNT_EDIT, C::IDC_COUNT_SPIN, u"scatterCount");
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        d = intSpinner(C::SEED, u"seed", 1, 1, 31337, C::IDC_SEED_EDIT, C::IDC_SEED_SPIN, u"randomSeed");
        d.tooltip = u"Determines the particular random distribution used. Changing the value makes random "
                    u"permutations of the scattered objects.";
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        d = comboBox(C::SCATTER_TYPE, u"scatterType", SCATTER_ON_SURFACES, SCATTER_ON_SURFACES,
                     SCATTER_IN_BOUNDING_BOX, C::IDC_SCATTER_TYPE,
                     {{u"On surfaces", SCATTER_ON_SURFACES}, {u"In bounding box", SCATTER_IN_BOUNDING_BOX}},
                     u"scatterType");
        d.tooltip = u"Whether to scatter objects on geometry surfaces, or freely in volumes.";
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        // The four loops declare the ids 301 to 320 without a gap, alternating runs of three world
        // distances and seven plain floats. The type belongs to the id and must stay with it.
        for (ParamID id : {301, 302, 303}) {
            desc.AddParam(obsolete(id, TYPE_WORLD));
        }
        for (ParamID id : {304, 305, 306, 307, 308, 309, 310}) {
            desc.AddParam(obsolete(id, TYPE_FLOAT));
        }
        for (ParamID id : {311, 312, 313}) {
            desc.AddParam(obsolete(id, TYPE_WORLD));
        }
        for (ParamID id : {314, 315, 316, 317, 318, 319, 320}) {
            desc.AddParam(obsolete(id, TYPE_FLOAT));
        }
    }

    /// Normal alignment, the viewport display and the transformation ranges.
    void addTransformAndDisplayParams() {
        using namespace MtlParams;
        ParamDef d = checkbox(C::ALIGN_NORMALS, u"alignNormals", true, C::IDC_ALIGN_NORMALS, u"alignFrameToNormal");
        d.tooltip = u"If true, each scattered object is rotated so that its Z axis matches the local normal on the "
                    u"distribution surface";
        desc.AddParam(inMap(withAccessor(d), TRANSFORMATIONS));

        d = comboBox(C::PREVIZ_TYPE, u"previzType", 3, 0, 5, C::IDC_PREVIZ,
                     {{u"None", 0}, {u"Dot", 1}, {u"Box", 2}, {u"Wire box", 3}, {u"Full", 4}, {u"Point cloud", 5}},
                     u"previzType");
        // The display parameters go in without the accessor, so changing them sets no pending
        // work: they affect how instances are shown, not which ones exist.
        desc.AddParam(inMap(d, DISPLAY));

        // Held as a percentage from 0 to 100; makeParamSnapshot multiplies it by 0.01, so 25
        // becomes 0.25.
        d = spinner(C::DISPLAYED_FRACTION, u"displayedFraction", TYPE_FLOAT, 100.f, 0.f, 100.f, C::IDC_DISPLAYED_EDIT,
                    C::IDC_DISPLAYED_SPIN, u"displayedFraction");
        d.tooltip = u"The fraction of scattered objects displayed in the viewport";
        desc.AddParam(inMap(d, DISPLAY));

        desc.AddParam(obsolete(C::OLD_403, TYPE_BOOL));

        // The lower limit of 0.0001 is the same one that the creation callback applies while
        // dragging.
        d = spinner(C::ICON_SIZE, u"iconSize", TYPE_FLOAT, 1.f, 0.0001f, inf, C::IDC_ICON_SIZE_EDIT,
                    C::IDC_ICON_SIZE_SPIN, u"iconSize");
        d.tooltip = u"Display size of the gizmo";
        desc.AddParam(inMap(d, DISPLAY));

        desc.AddParam(inMap(withAccessor(pointSpinners(C::TRANSLATE_MIN, u"translateMin", TYPE_WORLD, 0.f,
                                                       C::IDC_TRANSLATE_MIN_X, nullptr)),
                            TRANSFORMATIONS));
        desc.AddParam(inMap(withAccessor(pointSpinners(C::TRANSLATE_MAX, u"translateMax", TYPE_WORLD, 0.f,
                                                       C::IDC_TRANSLATE_MAX_X, nullptr)),
                            TRANSFORMATIONS));
        // The angle dimension shows degrees while the block holds radians, which is why
        // convertOldScatterBlock multiplies old angles by DEGREE.
        desc.AddParam(inMap(withAccessor(pointSpinners(C::ROTATE_MIN, u"rotateMin", TYPE_POINT3, 0.f,
                                                       C::IDC_ROTATE_MIN_X, stdAngleDim)),
                            TRANSFORMATIONS));
        desc.AddParam(inMap(withAccessor(pointSpinners(C::ROTATE_MAX, u"rotateMax", TYPE_POINT3, 0.f,
                                                       C::IDC_ROTATE_MAX_X, stdAngleDim)),
                            TRANSFORMATIONS));
        // The block holds a factor and the percent dimension shows it times 100: the default 1
        // appears as 100.
        desc.AddParam(inMap(withAccessor(pointSpinners(C::SCALE_MIN, u"scaleMin", TYPE_POINT3, 1.f,
                                                       C::IDC_SCALE_MIN_X, stdPercentDim)),
                            TRANSFORMATIONS));
        desc.AddParam(inMap(withAccessor(pointSpinners(C::SCALE_MAX, u"scaleMax", TYPE_POINT3, 1.f,
                                                       C::IDC_SCALE_MAX_X, stdPercentDim)),
                            TRANSFORMATIONS));

        // On by default; makeParamSnapshot then ignores the Y and Z values of both scale limits.
        d = checkbox(C::UNIFORM_SCALING, u"Uniform Scaling", true, C::IDC_UNIFORM, u"uniformScale", 0);
        d.tooltip = u"When enabled, all 3 axes are scaled using the values for X axis. When disabled, each axis "
                    u"uses independent values.";
        desc.AddParam(inMap(withAccessor(d), TRANSFORMATIONS));
    }

    /// The density and scale maps, collisions, the last render camera and the switch.
    void addMapAndCollisionParams() {
        using namespace MtlParams;
        // The four maps are read elsewhere as DENSITY_MAP + k for k from 0 to 3, so density, X, Y
        // and Z must keep consecutive ids in this order.
        desc.AddParam(inMap(withAccessor(mapButton(C::DENSITY_MAP, u"distributionObjectDensityMap", 0,
                                                   C::IDC_DENSITY_MAP, u"distributionDensity")),
                            SCATTERING));
        desc.AddParam(
            inMap(withAccessor(mapButton(C::SCALE_MAP_X, u"Scale Map X", 1, C::IDC_SCALE_MAP_X, u"scaleMapX")),
                  TRANSFORMATIONS));
        desc.AddParam(
            inMap(withAccessor(mapButton(C::SCALE_MAP_Y, u"Scale Map Y", 2, C::IDC_SCALE_MAP_Y, u"scaleMapY")),
                  TRANSFORMATIONS));
        desc.AddParam(
            inMap(withAccessor(mapButton(C::SCALE_MAP_Z, u"Scale Map Z", 3, C::IDC_SCALE_MAP_Z, u"scaleMapZ")),
                  TRANSFORMATIONS));

        ParamDef d =
            checkbox(C::COLLISION_DETECT, u"Collision Detect", false, C::IDC_COLLISION_DETECT, u"collisionDetect");
        d.tooltip = u"When enabled, instances that would collide with others will be discarded. This results in no "
                    u"overlaps between instances. Note that when using this feature, real number of created "
                    u"instances is lower than the number specified in settings.";
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        // NaN marks a camera that no render has set yet. A default of zero would be mistaken for a
        // real camera standing at the origin, and the first render from there would not count as a
        // move.
        const float nan = std::bit_cast<float>(0x7fc00001u);
        d = MakeParam(C::LAST_RENDER_CAMERA, u"lastRenderCamera", TYPE_POINT3, pointValue(nan, nan, nan), P_ANIMATABLE);
        d.local_name = u"lastRenderCamera";
        // Added without accessor or rollout: updateForRender writes this value itself, and that
        // write must not ask for a regeneration.
        desc.AddParam(d);

        d = checkbox(C::ENABLE, u"enable", true, C::IDC_ENABLE, u"enable");
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        // A multiplier on the bounding boxes used for the collision test, stored as a factor and
        // shown as a percentage. The smallest value is 1, the boxes' own size.
        d = spinner(C::COLLISION_STRICTNESS, u"collisionStrictness", TYPE_PCNT_FRAC, 1.f, 1.f, 10000.f,
                    C::IDC_SPACING_EDIT, C::IDC_SPACING_SPIN, u"collisionStrictness");
        d.dim = stdPercentDim;
        d.tooltip = u"This value is a multiplier enlarging/shrinking the bounding boxes used to detect and remove "
                    u"collisions of scattered objects. Use lower values to achieve higher density of scattered "
                    u"objects at cost of some minor collisions. Use higher values to keep scattered objects further "
                    u"apart from each other.";
        desc.AddParam(inMap(withAccessor(d), SCATTERING));
    }

    /// Automatic updates, density, the instances mode and the point cloud fraction.
    void addModeParams() {
        using namespace MtlParams;
        ParamDef d =
            checkbox(C::AUTOMATIC_UPDATES, u"automaticUpdates", true, C::IDC_AUTOMATIC_UPDATES, u"Automatic updates");
        desc.AddParam(inMap(d, DISPLAY));

        d = spinner(C::DENSITY, u"density", TYPE_FLOAT, 0.01f, 0.0001f, 100000.f, C::IDC_DENSITY_EDIT,
                    C::IDC_DENSITY_SPIN, u"scatterDensity");
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        // 0 takes the number of instances from COUNT, 1 derives it from DENSITY. The order of the
        // radio buttons must match radioValues.
        d = MakeParam(C::INSTANCES_MODE, u"instancesMode", TYPE_INT, IntValue(0), P_ANIMATABLE);
        d.local_name = u"instancesMode";
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 1;
        d.ctrlType = TYPE_RADIO;
        d.ctrlIds = {C::IDC_MODE_COUNT, C::IDC_MODE_DENSITY};
        d.radioValues = {0, 1};
        d.tooltip = u"Different ways to specify the number of scattered instances.\r\n-\"Count\" directly specifies "
                    u"the number of instances.\r\n-\"Density\" specifies the number of instances per area/volume unit.";
        desc.AddParam(inMap(withAccessor(d), SCATTERING));

        // Stored as a fraction and shown as a percentage, unlike displayedFraction, so
        // makeParamSnapshot passes it on without the factor 0.01.
        d = spinner(C::POINT_CLOUD_FRACTION, u"pointCloudFraction", TYPE_PCNT_FRAC, 1.f, 0.f, 100.f, C::IDC_POINTS_EDIT,
                    C::IDC_POINTS_SPIN, u"pointCloudFraction");
        d.dim = stdPercentDim;
        d.tooltip = u"The fraction of points from a point cloud representation of each instance displayed in the "
                    u"viewport";
        desc.AddParam(inMap(d, DISPLAY));
    }
};

// Built at the first call, which getScatterCd makes, and kept until the program ends.
ScatterBlock& scatterBlock() {
    static ScatterBlock block;
    return block;
}

/// Converts the transformation parameters of blocks saved by older versions, once after the
/// scene has loaded; then the references follow the loaded tables.
class ScatterPostLoad : public PostLoadCallback {
public:
    explicit ScatterPostLoad(Scatter* scatter) : m_scatter(scatter) {}
    void proc(ILoad*) override {
        IParamBlock2* block = m_scatter->pblock;
        auto* info =
            block ? static_cast<IParamBlock2PostLoadInfo*>(block->GetInterface(IParamBlock2PostLoadInfo::ID)) : nullptr;
        if (info) {
            // The conversion runs before the references are rebuilt, and is skipped when the block
            // offers no post-load information to read a version from.
            convertOldScatterBlock(block, info->GetVersion());
        }
        m_scatter->rebuildReferences();
        delete this;
    }

private:
    Scatter* m_scatter;
};

/// Creation in a viewport: the first press places the pivot, dragging sizes the icon.
class ScatterCreateMouseCallBack : public CreateMouseCallBack {
public:
    // The point index counts the clicks so far: at 0 the pivot is set, at 1 the icon is sized
    // until the button press or release reported as MOUSE_POINT ends the creation. Other messages
    // leave the matrix alone.
    int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
        if (msg == MOUSE_ABORT) {
            return CREATE_ABORT;
        }
        if (msg == MOUSE_FREEMOVE || (msg != MOUSE_POINT && msg != MOUSE_MOVE) || !vpt) {
            return CREATE_CONTINUE;
        }
        IPoint2 snapped;
        const Point3 p = vpt->SnapPoint(m, snapped, nullptr, SNAP_IN_3D);
        if (point == 0) {
            origin = p;
            mat = Matrix3::Translation(origin);
            for (int i = 0; i < 3; ++i) {
                // Shrinks the three axis rows to a hundredth so that the icon is tiny before the
                // drag. Row 3, the translation, is not scaled and keeps the pivot in place.
                mat.SetRow(i, mat.GetRow(i) * 0.01f);
            }
            return CREATE_CONTINUE;
        }
        if (point == 1) {
            // Returns the matrix to unit scale; from here the size lives in ICON_SIZE alone.
            // Dragging from (0,0,0) to (3,4,0) gives a size of 5, and a click without movement
            // gives 0.0001.
            mat = Matrix3::Translation(origin);
            if (scatter && scatter->pblock) {
                scatter->pblock->SetValue(C::ICON_SIZE, 0, std::max((p - origin).Length(), 0.0001f));
            }
            return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
        }
        return CREATE_CONTINUE;
    }

    Scatter* scatter = nullptr;
    Point3 origin;
};

// Shared by all scatter objects; GetCreateMouseCallBack points it at the one being created.
ScatterCreateMouseCallBack g_createCallBack;

// Accepts either the scatter object itself or a node. For a node it goes to the base object, so a
// scatter beneath modifiers is found too. A missing, null or unrelated argument gives null.
Scatter* scatterArgument(const FPParams& p, std::size_t i) {
    if (i >= p.size() || !p[i].r) {
        return nullptr;
    }
    ReferenceTarget* r = p[i].r;
    if (r->SuperClassID() == BASENODE_CLASS_ID) {
        Host::Object* object = static_cast<INode*>(r)->GetObjectRef();
        return object ? dynamic_cast<Scatter*>(object->FindBaseObject()) : nullptr;
    }
    return dynamic_cast<Scatter*>(r);
}

/// ScatterOps: the renderer calls the functions directly; scripts reach them by name with the
/// scatter's node in place of the object.
class ScatterFpImp : public Contract::ScatterFpOps {
public:
    // The ids tie the descriptor's entries to the cases in Invoke.
    enum : FunctionID { UPDATE = 0, CONVERT = 1, NUM_INSTANCES = 2, INSTANCE_OBJECT = 3, INSTANCE_TM = 4 };

    // The parameter order declared here is the order in which Invoke reads p[0], p[1] and p[2];
    // change both together.
    ScatterFpImp() : m_desc(Contract::ScatterFpOps::ID, u"ScatterOps") {
        const FPParamDef scatter{u"scatter", TYPE_INODE};
        m_desc.AppendFunction(FPFunctionDef{
            UPDATE, u"update", TYPE_INT, {scatter, {u"renderCameraPos", TYPE_POINT3}, {u"time", TYPE_INT}}});
        m_desc.AppendFunction(FPFunctionDef{CONVERT, u"convertToGeometry", TYPE_INT, {scatter, {u"time", TYPE_INT}}});
        m_desc.AppendFunction(FPFunctionDef{NUM_INSTANCES, u"getNumInstances", TYPE_INT, {scatter}});
        m_desc.AppendFunction(
            FPFunctionDef{INSTANCE_OBJECT, u"getInstanceObject", TYPE_INODE, {scatter, {u"instanceId", TYPE_INT}}});
        m_desc.AppendFunction(
            FPFunctionDef{INSTANCE_TM, u"getInstanceTm", TYPE_STRING, {scatter, {u"instanceId", TYPE_INT}}});
    }
    FPInterfaceDesc* GetDesc() override { return &m_desc; }

    // Returns 0 on success and 1 if the object is not a scatter. This is the call that brings the
    // instances up to date for a render, ahead of the queries below.
    int update(Host::Object* object, const Point3& camera, TimeValue t) override {
        Scatter* scatter = dynamic_cast<Scatter*>(object);
        if (!scatter) {
            return 1;
        }
        scatter->updateForRender(t, camera);
        return 0;
    }
    int convertToGeometry(Host::Object* object, TimeValue t) override {
        Scatter* scatter = dynamic_cast<Scatter*>(object);
        if (!scatter) {
            return 1;
        }
        scatter->convertToGeometry(t);
        return 0;
    }
    // -1 means that the object is not a scatter, which keeps it apart from a scatter with 0
    // instances.
    int getNumInstances(Host::Object* object) override {
        Scatter* scatter = dynamic_cast<Scatter*>(object);
        return scatter ? scatter->instanceCount() : -1;
    }
    INode* getInstanceObject(Host::Object* object, int id) override {
        Scatter* scatter = dynamic_cast<Scatter*>(object);
        return scatter ? scatter->instanceNode(id) : nullptr;
    }
    Matrix3 getInstanceTm(Host::Object* object, int id) override {
        Scatter* scatter = dynamic_cast<Scatter*>(object);
        return scatter ? scatter->instanceTm(id) : Matrix3();
    }

    // Unpacks script arguments and forwards to the typed methods above. A null argument list
    // counts as empty, an unknown id returns a status, and too few arguments throw.
    FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* params) override {
        static const FPParams none;
        const FPParams& p = params ? *params : none;
        // The count includes the scatter node itself, so update needs 3. It must run before p[1]
        // or p[2] is read.
        auto need = [&p](std::size_t n) {
            if (p.size() < n) {
                throw Exception("ScatterOps: the function takes " + toString(int(n)) + " arguments, " +
                                toString(int(p.size())) + " given");
            }
        };
        // May run ahead of the count check because it tests the index itself; a null result then
        // leads to the error value of the method called.
        Scatter* scatter = scatterArgument(p, 0);
        switch (fid) {
        case UPDATE:
            need(3);
            result = FPValue::Int(update(scatter, p[1].p, p[2].i));
            return FPS_OK;
        case CONVERT:
            need(2);
            result = FPValue::Int(convertToGeometry(scatter, p[1].i));
            return FPS_OK;
        case NUM_INSTANCES:
            need(1);
            result = FPValue::Int(getNumInstances(scatter));
            return FPS_OK;
        case INSTANCE_OBJECT:
            need(2);
            result = FPValue::Node(getInstanceObject(scatter, p[1].i));
            return FPS_OK;
        case INSTANCE_TM:
            need(2);
            // Scripts get the matrix as text, since the function is declared with a string result.
            result = FPValue::String(formatScatterMatrix(getInstanceTm(scatter, p[1].i)));
            return FPS_OK;
        default:
            return FPS_NO_SUCH_FUNCTION;
        }
    }

private:
    FPInterfaceDesc m_desc;
};

ScatterFpImp& scatterFp() {
    static ScatterFpImp fp;
    return fp;
}

// %g keeps six significant digits and drops trailing zeros: 1.0 becomes "1" and 0.1234567 becomes
// "0.123457".
String matrixNumber(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return String(text);
}

} // namespace

// Versions 1235 to 1336 stay as they are. For version 1234 the point parameters are kept and just
// multiplied by the old scale multipliers; older blocks first have their single floats gathered
// into points. Reads and writes are at time 0. Running it twice on a block would multiply the
// scales twice.
void convertOldScatterBlock(IParamBlock2* block, int version) {
    if (version >= 1235 && version <= 1336) {
        return;
    }
    // Reads X, Y and Z from three consecutive ids, so each OLD_..._X constant must be followed
    // directly by its Y and Z.
    auto triple = [block](ParamID first) {
        return Point3(block->GetFloat(first, 0), block->GetFloat(first + 1, 0), block->GetFloat(first + 2, 0));
    };
    float d = block->GetFloat(C::OLD_SCALE_MIN_MULTIPLIER, 0);
    float e = block->GetFloat(C::OLD_SCALE_MAX_MULTIPLIER, 0);
    if (version != 1234) {
        block->SetValue(C::TRANSLATE_MIN, 0, triple(C::OLD_TRANSLATE_MIN_X));
        block->SetValue(C::TRANSLATE_MAX, 0, triple(C::OLD_TRANSLATE_MAX_X));
        block->SetValue(C::ROTATE_MIN, 0, triple(C::OLD_ROTATE_MIN_X) * DEGREE);
        block->SetValue(C::ROTATE_MAX, 0, triple(C::OLD_ROTATE_MAX_X) * DEGREE);
        // Old scales and multipliers were percentages. A minimum of 50 with a multiplier of 200
        // becomes 0.5 here and d becomes 2, so the product below stores 1.0.
        block->SetValue(C::SCALE_MIN, 0, triple(C::OLD_SCALE_MIN_X) * 0.01f);
        block->SetValue(C::SCALE_MAX, 0, triple(C::OLD_SCALE_MAX_X) * 0.01f);
        d *= 0.01f;
        e *= 0.01f;
    }
    // The scale is read back from the block so that this step serves both cases: values written
    // just above, and those that a version 1234 block already held.
    block->SetValue(C::SCALE_MIN, 0, block->GetPoint3(C::SCALE_MIN, 0) * d);
    block->SetValue(C::SCALE_MAX, 0, block->GetPoint3(C::SCALE_MAX, 0) * e);
    // Must be off, or makeParamSnapshot would replace the converted Y and Z scales with X.
    block->SetValue(C::UNIFORM_SCALING, 0, 0);
}

// The static initialiser runs once: it builds the block descriptor, then attaches ScatterOps to
// the class descriptor. Later calls just return the descriptor, so the interface is not added
// twice.
ClassDescCommon* getScatterCd() {
    static const bool made = (scatterBlock(), scatterCd().AddInterface(&scatterFp()), true);
    (void)made;
    return &scatterCd();
}

// Points of a unit circle in the XY plane, 11.25 degrees apart: entry 0 is (1,0) and entry 8 is
// about (0,1). The start point is not repeated at the end, so a closed outline has to join entry
// 31 to entry 0.
Array<Float4> scatterCircleTable() {
    Array<Float4> table(32, Float4());
    for (int i = 0; i < 32; ++i) {
        const float a = float(i) * 2.f * std::numbers::pi_v<float> / 32.f;
        table[i] = Float4(std::cos(a), std::sin(a), 0.f, 0.f);
    }
    return table;
}

// Transposes between conventions: AffineTm has the translation in its fourth column, Matrix3 in
// its fourth row. So tm[0][3], the X translation, ends up as the x of the last row.
Matrix3 scatterToMatrix3(const AffineTm& tm) {
    return Matrix3(Point3(tm[0][0], tm[1][0], tm[2][0]), Point3(tm[0][1], tm[1][1], tm[2][1]),
                   Point3(tm[0][2], tm[1][2], tm[2][2]), Point3(tm[0][3], tm[1][3], tm[2][3]));
}

// The inverse rearrangement: a column of Matrix3 holds one coordinate of the three axes and of the
// translation, which is exactly a row of AffineTm.
AffineTm scatterToAffineTm(const Matrix3& m) {
    const Point4 c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2);
    return AffineTm(c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w);
}

// Writes the four rows as a script expression; the identity gives "(matrix3 [1,0,0] [0,1,0]
// [0,0,1] [0,0,0])".
MSTR formatScatterMatrix(const Matrix3& m) {
    String text = "(matrix3";
    for (int r = 0; r < 4; ++r) {
        const Point3 row = m.GetRow(r);
        text += " [" + matrixNumber(row.x) + "," + matrixNumber(row.y) + "," + matrixNumber(row.z) + "]";
    }
    text += ")";
    return MSTR(text.cStr());
}

// The mesh spans 0 to 1 on the three axes, not -0.5 to 0.5, so a box is obtained by scaling with
// its size and moving to its minimum corner.
Scatter::Scatter() : m_circleTable(scatterCircleTable()) {
    MeshBox unit;
    unit.min = Float4(0.f, 0.f, 0.f, 0.f);
    unit.max = Float4(1.f, 1.f, 1.f, 0.f);
    buildBoxMesh(m_unitBoxMesh, unit);
}

Scatter::~Scatter() {
    // Pairs with the startup in regenerate: an object that never started the library successfully
    // must not shut it down.
    if (m_servicesStarted) {
        Lib::shutdown();
    }
}

// Copies the block's values at time t into a plain structure, so that generation and the instance
// transforms work from one consistent set. Without a block the structure keeps its defaults.
ScatterParams Scatter::makeParamSnapshot(TimeValue t) {
    ScatterParams s;
    IParamBlock2* b = pblock;
    if (!b) {
        return s;
    }
    s.count = b->GetInt(COUNT, t);
    s.density = b->GetFloat(DENSITY, t);
    s.instancesMode = b->GetInt(INSTANCES_MODE, t);
    s.seed = b->GetInt(SEED, t);
    s.randomType = b->GetInt(RANDOM_TYPE, t);
    s.scatterType = b->GetInt(SCATTER_TYPE, t);
    s.displayedFraction = b->GetFloat(DISPLAYED_FRACTION, t) * 0.01f;
    s.previzType = b->GetInt(PREVIZ_TYPE, t);
    s.pointCloudFraction = b->GetFloat(POINT_CLOUD_FRACTION, t);
    s.translateMin = toFloat4(b->GetPoint3(TRANSLATE_MIN, t));
    s.rotateMin = toFloat4(b->GetPoint3(ROTATE_MIN, t));
    s.scaleMin = toFloat4(b->GetPoint3(SCALE_MIN, t));
    // Limits are kept as minimum and extent: from -5 to 10 gives a minimum of -5 and a range of
    // 15. A maximum below the minimum gives a negative range.
    s.translateRange = toFloat4(b->GetPoint3(TRANSLATE_MAX, t)) - s.translateMin;
    s.rotateRange = toFloat4(b->GetPoint3(ROTATE_MAX, t)) - s.rotateMin;
    s.scaleRange = toFloat4(b->GetPoint3(SCALE_MAX, t)) - s.scaleMin;
    s.uniformScaling = b->GetInt(UNIFORM_SCALING, t) != 0;
    s.alignNormals = b->GetInt(ALIGN_NORMALS, t) != 0;
    s.collisionDetect = b->GetInt(COLLISION_DETECT, t) != 0;
    s.collisionStrictness = b->GetFloat(COLLISION_STRICTNESS, t);
    if (s.uniformScaling) {
        // Minimum and range must both take X on the three axes; copying just one of them would
        // still let the axes end at different sizes.
        s.scaleMin = Float4(s.scaleMin[0], s.scaleMin[0], s.scaleMin[0], 0.f);
        s.scaleRange = Float4(s.scaleRange[0], s.scaleRange[0], s.scaleRange[0], 0.f);
    }
    s.lastRenderCamera = toFloat4(b->GetPoint3(LAST_RENDER_CAMERA, t));
    return s;
}

// Uses the first node that carries this object, and a fixed text if there is none; the log
// messages rely on it.
MSTR Scatter::displayName() {
    const Array<INode*> nodes = getNodesOfObject(this);
    return nodes.size() > 0 && nodes[0] ? MSTR(nodes[0]->GetName()) : MSTR(u"Velmix Scatter");
}

// Rebuilds everything for time t. The old data and display state are dropped first, so a return
// halfway leaves an empty scatter rather than instances of earlier settings.
void Scatter::regenerate(TimeValue t) {
    ++m_generations;
    m_previewStale = true;
    m_lastGenerationTime = t;
    m_displayedInstances = Stack<int>();
    m_displayedCount = 0;
    m_displayedPerObject.clear();
    m_displayedForFraction = 0.f;
    m_params = makeParamSnapshot(t);
    m_data.clear();
    IParamBlock2* b = pblock;
    const int nd = b ? b->Count(DISTRIBUTION_OBJECTS) : 0;
    const int ns = b ? b->Count(SCATTERED_OBJECTS) : 0;
    // A null block gives nd = 0 and stops here at the first test, which is why the code below uses
    // b without checking it.
    if (nd == 0 || ns == 0 || b->GetInt(ENABLE, 0) == 0) {
        return;
    }
    Texmap* maps[4] = {b->GetTexmap(DENSITY_MAP, t), b->GetTexmap(SCALE_MAP_X, t), b->GetTexmap(SCALE_MAP_Y, t),
                       b->GetTexmap(SCALE_MAP_Z, t)};
    for (int i = 0; i < nd; ++i) {
        INode* node = b->GetINode(DISTRIBUTION_OBJECTS, t, i);
        if (!node) {
            continue;
        }
        // Set if the conversion made a temporary mesh object, which then belongs to this loop and
        // is deleted once addDistributionMesh has had its mesh.
        bool mustDelete = false;
        TriObject* tri = getTriObjectFromNode(node, t, mustDelete);
        if (!tri) {
            continue;
        }
        // A companion table shorter than the node table is tolerated: the missing entries count as
        // 1.
        const float density = i < b->Count(DISTRIBUTION_DENSITY) ? b->GetFloat(DISTRIBUTION_DENSITY, t, i) : 1.f;
        m_data.addDistributionMesh(tri->GetMesh(), scatterToAffineTm(node->GetObjTMAfterWSM(t)), maps[0], maps[1],
                                   maps[2], maps[3], density);
        if (mustDelete) {
            tri->DeleteThis();
        }
    }
    Interface* ip = GetCOREInterface();
    ViewExp* view = ip ? ip->GetActiveViewExp() : nullptr;
    for (int i = 0; i < ns; ++i) {
        INode* node = b->GetINode(SCATTERED_OBJECTS, t, i);
        // Skipped nodes add nothing to m_data, so an object's index there can differ from its
        // position in the parameter table.
        if (!node) {
            continue;
        }
        Host::Object* object = node->EvalWorldState(t).obj;
        if (!object || object->ClassID() == DUMMY_OBJECT_CLASS_ID) {
            continue;
        }
        const float frequency = i < b->Count(SCATTERED_FREQUENCY) ? b->GetFloat(SCATTERED_FREQUENCY, t, i) : 1.f;
        Box3 box;
        object->GetLocalBoundBox(t, node, view, box);
        // Sorts the corners per axis, so that lo is never above hi: x values of 5 and -5 give lo.x
        // = -5 and hi.x = 5.
        const Point3 lo(std::min(box.pmin.x, box.pmax.x), std::min(box.pmin.y, box.pmax.y),
                        std::min(box.pmin.z, box.pmax.z));
        const Point3 hi(std::max(box.pmin.x, box.pmax.x), std::max(box.pmin.y, box.pmax.y),
                        std::max(box.pmin.z, box.pmax.z));
        const Matrix3 nodeTm = node->GetNodeTM(t);
        // Distance from the node's pivot to its object, in world axes. A pivot at (10,0,0) with
        // the object at (10,0,5) gives (0,0,5).
        const Point3 offset = node->GetObjectTM(t).GetTrans() - nodeTm.GetTrans();
        m_data.addScatteredObject(node, scatterToAffineTm(nodeTm), toFloat4(offset), toFloat4(lo), toFloat4(hi),
                                  frequency);
    }
    // Cleared before generating, so a failed generation is not repeated by regenerateIfStale until
    // something changes or another time is asked for.
    m_dirty = false;
    const TimeValue now = currentTime();
    for (int k = 0; k < 4; ++k) {
        if (Texmap* map = b->GetTexmap(ParamID(DENSITY_MAP + k), 0)) {
            Interval valid = FOREVER;
            // The maps are prepared here, with their files loaded, before the generation that uses
            // them.
            map->Update(now, valid);
            map->LoadMapFiles(now);
        }
    }
    // Generation runs on the library's scheduler, which the host's process may not have started.
    if (!m_servicesStarted) {
        // Remembers whether the startup succeeded: a failure is tried again at the next
        // regeneration, and a success is matched by the destructor.
        m_servicesStarted = Lib::startup();
    }
    try {
        m_data.generateInstances(m_params);
    } catch (const std::exception& e) {
            // Drops a partly filled list, so that an exception leaves no instances instead of an
            // incomplete set. The exception ends here and is logged, if there is a log.
            m_data.instances.clear();
        if (ip && ip->Log()) {
            const String text = "Velmix Scatter \"" + String(displayName().c_str()) +
                                "\": generating the instances failed: " + String(e.what());
            ip->Log()->LogEntry(SYSLOG_ERROR, 0, u"Velmix", u"%s", MSTR(text.cStr()).c_str());
        }
    }
    reportGeneration();
    rebuildDisplayedInstances();
}

// Logs one message when the last generation clamped or refused the request, and is silent
// otherwise. Refused is an error with no instances made; clamped is a warning, with the first
// MAX_SCATTER_INSTANCES made.
void Scatter::reportGeneration() {
    const ScatterGenerationReport& report = m_data.lastReport();
    Interface* ip = GetCOREInterface();
    if (!ip || !ip->Log() || (!report.clamped && !report.refused)) {
        return;
    }
    // Names the setting that determined the number: mode 1 is density, the others count.
    const String parameter = m_params.instancesMode == 1 ? "density" : "count";
    const String asked = toString(static_cast<long long>(report.requested));
    const String prefix = "Velmix Scatter \"" + String(displayName().c_str()) + "\": parameter " + parameter;
    if (report.refused) {
        const String text = prefix + " asks for " + asked +
                            " instances, more than this computer's memory can hold; no instances were made";
        ip->Log()->LogEntry(SYSLOG_ERROR, 0, u"Velmix", u"%s", MSTR(text.cStr()).c_str());
    } else {
        const String text = prefix + " asks for " + asked + " instances; only the first " +
                            toString(static_cast<long long>(MAX_SCATTER_INSTANCES)) + " are made";
        ip->Log()->LogEntry(SYSLOG_WARN, 0, u"Velmix", u"%s", MSTR(text.cStr()).c_str());
    }
}

void Scatter::regenerateIfStale(TimeValue t) {
    // The result belongs to a single time, so moving to another frame regenerates even when
    // nothing was marked dirty.
    if (m_dirty || t != m_lastGenerationTime) {
        regenerate(t);
    }
}

// Brings the scatter up to date for a render at time t with the given camera position,
// regenerating only when the existing instances cannot be reused.
void Scatter::updateForRender(TimeValue t, const Point3& camera) {
    IParamBlock2* b = pblock;
    if (!b) {
        return;
    }
    // Has to be read before the next line overwrites it, or the camera would never seem to have
    // moved.
    const Point3 old = b->GetPoint3(LAST_RENDER_CAMERA, t);
    b->SetValue(LAST_RENDER_CAMERA, 0, camera);
    // Refreshed even when no regeneration follows, because instanceTm applies the current
    // transformation ranges from m_params.
    m_params = makeParamSnapshot(t);
    bool mapSet = false;
    for (int k = 0; k < 4; ++k) {
        mapSet |= b->GetTexmap(ParamID(DENSITY_MAP + k), 0) != nullptr;
    }
    // A NaN component (the unset default) always differs.
    const bool moved = !(camera.x == old.x) || !(camera.y == old.y) || !(camera.z == old.z);
    // Camera movement matters only together with a density or scale map; without one, the
    // instances are kept for a moving camera.
    if (m_dirty || t != m_lastGenerationTime || (moved && mapSet)) {
        regenerate(t);
    } else {
        rebuildDisplayedInstances();
    }
}

// Mirrors the block's maps and nodes as references of this object, so that NotifyRefChanged hears
// of their changes. Slots 1 to 4 are the maps, followed by the distribution nodes and then the
// scattered nodes. Old references are released first, since the positions shift with the table
// lengths.
void Scatter::rebuildReferences() {
    for (int i = 0; i < m_extraReferences.size(); ++i) {
        if (m_extraReferences[i]) {
            ReplaceReference(i + 1, nullptr, false);
        }
    }
    m_extraReferences.clear();
    IParamBlock2* b = pblock;
    if (!b) {
        return;
    }
    std::vector<ReferenceTarget*> targets;
    for (int k = 0; k < 4; ++k) {
        // A missing map is pushed as null and keeps its slot, so the later slots do not move.
        targets.push_back(b->GetTexmap(ParamID(DENSITY_MAP + k), 0));
    }
    for (ParamID table : {DISTRIBUTION_OBJECTS, SCATTERED_OBJECTS}) {
        for (int i = 0; i < b->Count(table); ++i) {
            targets.push_back(b->GetINode(table, 0, i));
        }
    }
    // The list reaches its full size before the first reference is made, so NumRefs already covers
    // the highest index used below.
    while (m_extraReferences.size() < int(targets.size())) {
        m_extraReferences.push(nullptr);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i]) {
            ReplaceReference(int(i) + 1, targets[i], false);
        }
    }
}

// One for the parameter block plus the larger of the list and what the tables call for, as the
// list can lag behind. With 2 distribution and 3 scattered nodes this is 5 + 4 + 1 = 10.
int Scatter::NumRefs() {
    const int tables = pblock ? pblock->Count(DISTRIBUTION_OBJECTS) + pblock->Count(SCATTERED_OBJECTS) : 0;
    return std::max(int(m_extraReferences.size()), tables + 4) + 1;
}

// The index is 1-based, because reference 0 is the parameter block; i must be at least 1. Asking
// for a slot beyond the end extends the list with nulls.
RefTargetHandle Scatter::getExtraReference(int i) {
    while (m_extraReferences.size() < i) {
        m_extraReferences.push(nullptr);
    }
    return m_extraReferences[i - 1];
}

void Scatter::setExtraReference(int i, RefTargetHandle target) {
    while (m_extraReferences.size() < i) {
        m_extraReferences.push(nullptr);
    }
    // Only stores the pointer; rebuildReferences changes references through ReplaceReference.
    m_extraReferences[i - 1] = target;
}

MSTR Scatter::getExtraReferenceName(int i) {
    static const MCHAR* const maps[4] = {u"Density map", u"Scale map X", u"Scale map Y", u"Scale map Z"};
    return i >= 1 && i <= 4 ? MSTR(maps[i - 1]) : MSTR(u"Node");
}

// Handles two sources: the object's own block, where the pending work noted by the accessor is
// done, and the referenced maps and nodes, where the scatter is only marked dirty and regenerates
// at its next use.
RefResult Scatter::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message, BOOL) {
    if (target && target == pblock) {
        // Work the set hook asked for, now that the block holds the new value.
        if (message == REFMSG_CHANGE) {
            const bool references = m_pendingReferences;
            const bool regenerateNow = m_pendingRegenerate;
            // The flags are copied and cleared before the work starts, so a change reported while
            // it runs does not start the same work again.
            m_pendingReferences = m_pendingRegenerate = false;
            if (references) {
                rebuildReferences();
            }
            if (regenerateNow) {
                regenerate(m_pendingTime);
            }
        }
        return REF_SUCCEED;
    }
    if (message == REFMSG_TARGET_DELETED) {
        // Runs through the whole list, since the same node may occur in both tables and one map
        // may fill several slots.
        for (int i = 0; i < m_extraReferences.size(); ++i) {
            if (m_extraReferences[i] == target) {
                m_extraReferences[i] = nullptr;
            }
        }
        m_dirty = true;
    } else if (message == REFMSG_CHANGE) {
        // With automatic updates off, changes of the scene nodes and maps leave the existing
        // instances in use.
        if (pblock && pblock->GetInt(AUTOMATIC_UPDATES, 0) != 0) {
            m_dirty = true;
        }
    }
    return REF_SUCCEED;
}

// Intersects the object's own validity with that of each listed node's geometry and transform.
// Intervals of 0 to 10 and 5 to 20 leave 5 to 10, so one moving node limits how long the result
// can be cached.
Interval Scatter::Validity(TimeValue t) {
    Interval valid = PluginTemplate<ScatterTraits>::Validity(t);
    IParamBlock2* b = pblock;
    if (!b) {
        return valid;
    }
    for (ParamID table : {DISTRIBUTION_OBJECTS, SCATTERED_OBJECTS}) {
        for (int i = 0; i < b->Count(table); ++i) {
            if (INode* node = b->GetINode(table, t, i)) {
                valid &= node->EvalWorldState(t).validity;
                Interval tmValid = FOREVER;
                node->GetObjectTM(t, &tmValid);
                valid &= tmValid;
            }
        }
    }
    return valid;
}

// The references and instances cannot be rebuilt yet, as the tables point to nodes that may still
// be loading. The callback does it after the scene has loaded, and m_dirty makes the next use
// regenerate.
IOResult Scatter::Load(ILoad* iload) {
    m_dirty = true;
    iload->RegisterPostLoadCallback(new ScatterPostLoad(this));
    return PluginTemplate<ScatterTraits>::Load(iload);
}

// The copy takes its references from its own block, and starts dirty because the instances are to
// be generated anew for it.
ReferenceTarget* Scatter::Clone(RemapDir& remap) {
    auto* clone = static_cast<Scatter*>(PluginTemplate<ScatterTraits>::Clone(remap));
    clone->rebuildReferences();
    clone->m_dirty = true;
    return clone;
}

CreateMouseCallBack* Scatter::GetCreateMouseCallBack() {
    g_createCallBack.scatter = this;
    return &g_createCallBack;
}

// The cast selects the display base class explicitly, as the object has more than one base that
// can answer for an interface.
BaseInterface* Scatter::GetInterface(Interface_ID id) {
    if (id == IOBJECT_DISPLAY2_INTERFACE_ID) {
        return static_cast<IObjectDisplay2*>(this);
    }
    return PluginTemplate<ScatterTraits>::GetInterface(id);
}

// Looks up the instance, then the scattered object it was made from; an index out of range at
// either step gives null. The unsigned comparison covers negative values too: -1 turns into
// 4294967295 and fails it.
Host::INode* Scatter::instanceNode(int i) const {
    if (unsigned(i) >= unsigned(m_data.instances.size())) {
        return nullptr;
    }
    const int object = m_data.instances[i].objectIndex;
    return unsigned(object) < unsigned(m_data.objects.size()) ? m_data.objects[object].node : nullptr;
}

Matrix3 Scatter::instanceTm(int i) const {
    if (unsigned(i) >= unsigned(m_data.instances.size())) {
        return Matrix3();
    }
    // The transform is computed at each call from the instance and m_params rather than stored, so
    // a refreshed snapshot takes effect without regenerating.
    return scatterToMatrix3(instanceTransform(m_data, m_data.instances[i], m_params));
}

} // namespace Velmix
