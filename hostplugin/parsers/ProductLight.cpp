/*
 * Turns a light node of the product into core geometry with an emitting material. The light's
 * parameter block is read at the render time, and lights that are switched off or have no usable
 * size are dropped. The shape is either the core's exact sphere or the light's own shape mesh, and
 * that choice also gives the emitting area in the world. Emission is evaluated from this area, so
 * geometry comes before colour, and colour before the material is created. The IES profile gets a
 * separate frame without scale, which may be sampled over the shutter.
 */
#include "hostplugin/parsers/ProductLight.h"

#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/api/IScene.h"
#include "core/api/NativeMtlData.h"
#include "core/api/SphereData.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace E = LightEmission;

namespace {

/// Light warnings share the code of degenerate lights.
constexpr int LIGHT_WARNING = 17;

// The light's own mesh of its shape, or null when the light is null or does not offer the
// interface. The ID is compared again because the cast that follows is unchecked.
const Host::Mesh* shapeMesh(Host::Object* light, Host::TimeValue t) {
    Host::BaseInterface* found = light ? light->GetInterface(Contract::LightShapeInterface::ID) : nullptr;
    if (!found || found->GetID() != Contract::LightShapeInterface::ID) {
        return nullptr;
    }
    return static_cast<Contract::LightShapeInterface*>(found)->GetShapeMesh(t);
}

// Checks all twelve entries, the translation included.
bool finite(const AffineTm& tm) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(tm[r][c])) {
                return false;
            }
        }
    }
    return true;
}

// Determinant of the 3 x 3 part; the translation plays no part. Zero means the transform flattens
// the light: scales of 2, 3 and 0 give 0. A mirrored light gives a negative value, which is not
// zero and so passes.
float determinant(const AffineTm& tm) {
    return tm[0][0] * (tm[1][1] * tm[2][2] - tm[1][2] * tm[2][1]) -
           tm[0][1] * (tm[1][0] * tm[2][2] - tm[1][2] * tm[2][0]) +
           tm[0][2] * (tm[1][0] * tm[2][1] - tm[1][1] * tm[2][0]);
}

/// The product's solid-colour map: the light takes its colour as a constant.
bool isSolidColourMap(Host::Texmap* map) { return map && map->ClassID() == Contract::utilityClassId(u"VelmixColor"); }

/// A solid-colour map's colour at t (its cache after an update); false when it is not finite.
bool solidColour(Host::Texmap* map, Host::TimeValue t, Rgb& colour) {
    Host::Interval valid = Host::FOREVER;
    // The map is loaded and updated for t before it is evaluated.
    map->LoadMapFiles(t);
    map->Update(t, valid);
    UvwContext sc(t);
    const Host::AColor c = map->EvalColor(sc);
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) {
        // Leaves colour untouched, so the caller keeps the value it had put there.
        return false;
    }
    colour = Rgb(c.r, c.g, c.b, 1.f);
    return true;
}

// Blends entry by entry: w = 0 gives a. Halfway between two rotations the result is in general no
// longer a rotation, which is why sampleIesFrame passes it through orthonormalise.
AffineTm lerp(const AffineTm& a, const AffineTm& b, float w) {
    return AffineTm(a[0] + (b[0] - a[0]) * Float4(w), a[1] + (b[1] - a[1]) * Float4(w),
                    a[2] + (b[2] - a[2]) * Float4(w));
}

} // namespace

// Sums the triangle areas after the vertices are placed by tm, so an uneven scale is measured
// correctly, which a factor on the local area could not do. Without a shape mesh the area is 0.
float productLightArea(Host::Object* light, Host::TimeValue t, const AffineTm& tm) {
    const Host::Mesh* mesh = shapeMesh(light, t);
    if (!mesh) {
        return 0.f;
    }
    double area = 0.0;
    const auto place = [&tm](const Host::Point3& p) {
        const Dir d = tm * Dir(p.x, p.y, p.z);
        return Host::Point3(d.x(), d.y(), d.z());
    };
    for (const Host::Face& f : mesh->faces) {
        // A face that points past the vertices is left out instead of reading outside the array.
        if (f.v[0] >= mesh->verts.size() || f.v[1] >= mesh->verts.size() || f.v[2] >= mesh->verts.size()) {
            continue;
        }
        const Host::Point3 a = place(mesh->verts[f.v[0]]);
        const Host::Point3 b = place(mesh->verts[f.v[1]]);
        const Host::Point3 c = place(mesh->verts[f.v[2]]);
        // Half the cross product of two edges: legs of 2 and 3 at a right angle give 3. A
        // translation cancels in the differences. The sum is kept in double so that many small
        // faces still add up.
        area += 0.5 * double(Host::CrossProd(b - a, c - a).Length());
    }
    // Overflow or NaN in the vertices ends up as area 0 rather than spreading into the emission.
    return std::isfinite(area) ? float(area) : 0.f;
}

E::Emission productLightEmission(Host::Object* light, Host::TimeValue t, const AffineTm& tm, float& area) {
    // Measured first, because the evaluation below takes the area as input; the caller gets it
    // back as well.
    area = productLightArea(light, t, tm);
    Host::Interval valid = Host::FOREVER;
    return E::evaluateEmission(light ? light->GetParamBlock(0) : nullptr, t, area, valid);
}

// Finds the nearest matrix with orthonormal axes by averaging the matrix with its inverse
// transpose again and again. A scale of 2 goes to 1.25, then 1.025, and on towards 1, while a pure
// rotation stays as it is. The translation is dropped, and a mirrored input stays mirrored.
AffineTm orthonormalise(const AffineTm& tm) {
    AffineTm m(tm[0] & xyzMask(), tm[1] & xyzMask(), tm[2] & xyzMask());
    for (int i = 0; i < 1000; ++i) {
        const AffineTm inverse = m.inverse();
        // The inverse transpose of the 3 x 3 part.
        AffineTm t;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Swapped indices make the transpose; the fourth column is cleared so that no
                // translation enters the average.
                t.set(r, c, inverse(c, r));
            }
            t.set(r, 3, 0.f);
        }
        // The largest column sum of absolute differences between the matrix and its inverse
        // transpose. The two are equal exactly when the axes are orthonormal, so d measures how
        // far there is still to go.
        float d = 0.f;
        for (int c = 0; c < 3; ++c) {
            float sum = 0.f;
            for (int r = 0; r < 3; ++r) {
                sum += std::fabs(m(r, c) - t(r, c));
            }
            d = std::max(d, sum);
        }
        m = AffineTm(m[0] * Float4(0.5f) + t[0] * Float4(0.5f), m[1] * Float4(0.5f) + t[1] * Float4(0.5f),
                     m[2] * Float4(0.5f) + t[2] * Float4(0.5f));
        // At least 101 rounds run before the distance can end the loop, and 1000 is the upper
        // limit.
        if (i >= 100 && !(d > 0.001f)) {
            break;
        }
    }
    return m;
}

namespace {

/// The light's frame over the shutter (sampled when the light moves within it), for the IES profile.
void sampleIesFrame(NativeMtlData& data, const AnimatedType<AffineTm>& transform, const RenderParams& params,
                    const Host::Interval& validity) {
    const int samples = transform.getSamplesCount();
    // Several frames are needed only if the transform has samples, geometry blur is on and the
    // light is not valid at both ends of the shutter. Otherwise one frame is stored.
    const bool sampled = samples >= 2 && params.geometryMotionBlur && params.geometrySegments > 0 &&
                         !(validity.InInterval(params.shutterOpen) && validity.InInterval(params.shutterClose));
    // The number of frames follows the geometry segments, not the number of transform samples; the
    // loop below resamples from one to the other.
    const int n = sampled ? params.geometrySegments : 0;
    if (n > 0) {
        data.emission.iesOrientation.setSamplesCount(n + 1);
        data.emission.iesPosition.setSamplesCount(n + 1);
    }
    for (int i = 0; i <= n; ++i) {
        // The value for an animated transform that needs no resampling: its first sample. A still
        // transform is read from its inline value instead.
        AffineTm tm = transform.getSample(0);
        if (sampled) {
            // Kept just below 1 so that the last frame falls inside the last interval. With 3
            // transform samples and 4 segments, frame 3 has f = 0.75 and x = 1.5, halfway between
            // samples 1 and 2; frame 4 lands almost on sample 2.
            const float f = std::min(float(i) / float(n), 0.9999999f);
            const float x = f * float(samples - 1);
            const int k = std::min(int(std::floor(x)), samples - 2);
            tm = lerp(transform.getSample(k), transform.getSample(k + 1), x - float(k));
        } else if (!transform.isAnimated()) {
            tm = transform.getInlineValue();
        }
        // The profile needs directions only, so the scale is removed here; the position comes from
        // the unchanged transform.
        data.emission.iesOrientation.setSample(i, orthonormalise(tm));
        data.emission.iesPosition.setSample(i, Pos(tm[0][3], tm[1][3], tm[2][3]));
    }
}

/// An IES file that cannot be read warns, and the light renders without its profile.
void loadIesProfile(NativeMtlData& data, Host::IParamBlock2* block, const RenderParams& params, Host::INode* node,
                    const String& nodeName) {
    // Loaded, missing and invalid are handled below; another status leaves the material without a
    // profile and says nothing. In the material editor the two failures are silent as well.
    const E::IesProfile ies = E::loadIes(block, false);
    if (ies.status == E::IES_LOADED) {
        data.emission.ies = ies.profile;
        // The file found (beside the scene when the name no longer leads there), so that an export
        // of the scene carries the profile.
        data.emission.iesFile = ies.path.str();
        data.emission.sharpnessFake = block->GetInt(E::IES_SHARPNESS, params.time) != 0;
    } else if (ies.status == E::IES_MISSING && !params.inMtlEdit) {
        logObjectWarning(node, LIGHT_WARNING,
                         "The IES file \"" + getParamBlockString(block, E::IES_FILE, 0) +
                             "\" of the light was not found; the light renders without its profile.\nOffending scene "
                             "node: " + nodeName,
                         "Select light");
    } else if (ies.status == E::IES_INVALID && !params.inMtlEdit) {
        // A file that is there but is no profile is an error, as the other unreadable inputs are.
        logObjectError(node, LIGHT_WARNING,
                       "The IES file \"" + getParamBlockString(block, E::IES_FILE, 0) + "\" of the light cannot be read (" +
                           ies.info + "); the light renders without its profile.\nOffending scene node: " + nodeName,
                       "Select light");
    }
}

/// True when every sample of the transform scales its three axes alike.
bool scalesUniformly(const AnimatedType<AffineTm>& transform) {
    bool uniform = true;
    // A still transform is tested once, whatever sample count it reports.
    for (int i = 0; i < std::max(transform.getSamplesCount(), 1); ++i) {
        const AffineTm& tm = transform.isAnimated() ? transform.getSample(i) : transform.getInlineValue();
        const float l0 = Dir(tm[0] & xyzMask()).length(), l1 = Dir(tm[1] & xyzMask()).length(),
                    l2 = Dir(tm[2] & xyzMask()).length();
        // The tolerance is relative for lengths above 1 and absolute below: at length 50, a
        // difference of less than 0.005 still counts as equal.
        uniform = uniform && std::fabs(l0 - l1) < 1e-4f * std::max(1.f, l0) && std::fabs(l0 - l2) < 1e-4f * std::max(1.f, l0);
    }
    return uniform;
}

/// The core's exact sphere: the node's transforms scaled by the light's radius (its value at each
/// shutter sample); the sphere's emission over its surface in the world (the node's scale
/// included) into area and the answer.
E::Emission placeSphere(Host::IParamBlock2* block, const RenderParams& params, const AnimatedType<AffineTm>& transform,
                        const AffineTm& middle, float width, IGeometryGroup* group, AnimatedType<AffineTm>& placed,
                        float& area) {
    const auto scaled = [](const AffineTm& tm, float r) {
        // The factor 1 in the fourth place leaves the translation alone: the sphere grows around
        // its own centre and does not move away from the origin.
        const Float4 s(r, r, r, 1.f);
        return AffineTm(tm[0] * s, tm[1] * s, tm[2] * s);
    };
    const int samples = transform.getSamplesCount();
    if (transform.isAnimated()) {
        for (int j = 0; j < samples; ++j) {
            // Sample j belongs to the time at the same fraction of the shutter, so an animated
            // radius is read at the moment the transform was sampled for.
            const double w = double(j) / double(samples - 1);
            const Host::TimeValue at =
                Host::TimeValue(double(params.shutterOpen) * (1.0 - w) + double(params.shutterClose) * w);
            // Writes into samples that must exist already: placed has to come in as a copy of
            // transform, with the same sample count. A negative radius becomes 0.
            placed.setSample(j, scaled(transform.getSample(j), std::max(block->GetFloat(E::WIDTH, at), 0.f)));
        }
    } else {
        placed.setValue(scaled(transform.getInlineValue(), std::max(width, 0.f)));
    }
    SphereData sphere;
    sphere.materialId = 0;
    group->addPrimitive(sphere);
    // One row is enough, because only transforms that passed scalesUniformly come here.
    const float scale = Dir(middle[0] & xyzMask()).length();
    // Surface of the sphere in the world: radius 2 under scale 3 gives 4 pi x 4 x 9, about 452.4.
    area = 4.f * float(M_PI) * width * width * scale * scale;
    Host::Interval valid = Host::FOREVER;
    return E::evaluateEmission(block, params.time, area, valid);
}

/// The emitting material of the light, its colour aside: occlusion, the IES frame and profile,
/// directionality of the flat shapes and the include/exclude list.
NativeMtlData lightMaterialData(Host::IParamBlock2* block, const RenderParams& params, Host::INode* node,
                                const String& nodeName, const AnimatedType<AffineTm>& transform,
                                const Host::Interval& validity, bool flat) {
    const Host::TimeValue t = params.time;
    NativeMtlData data;
    const bool occlude = block->GetInt(E::OCCLUDE_OTHER_LIGHTS, t) != 0;
    data.name = "light_" + nodeName;
    // A light that does not occlude others gets both settings: it casts no shadows and its opacity
    // is zero.
    data.castsShadows = occlude;
    if (!occlude) {
        data.opacity = ColorOrMap(Rgb(0.f, 0.f, 0.f, 0.f), nullptr);
    }
    data.emission.shadowcatcherIlluminator = block->GetInt(E::SHADOWCATCHER_ILLUMINATOR, t) != 0;

    sampleIesFrame(data, transform, params, validity);
    if (flat) {
        // Directionality and two-sidedness are read only for rectangles and disks; other shapes
        // keep the defaults of the material data.
        data.emission.glossiness = std::clamp(block->GetFloat(E::DIRECTIONALITY, t), 0.f, 1.f);
        data.emission.twosided = block->GetInt(E::TWOSIDED, t) != 0;
    }

    loadIesProfile(data, block, params, node, nodeName);
    loadNodeListFromParamBlock(block, E::EXCLUDE_LIST, E::EXCLUDE_INCLUDE, data.emission.includeExclude);
    return data;
}

} // namespace

// Translates one light node, or returns without adding anything when the node holds no light of
// this class, the light is off, its size is unusable or its shape has no mesh.
void SceneParser::translateProductLight(const NodeEntry& entry) {
    RenderParams& params = *m_params;
    const Host::TimeValue t = params.time;
    Host::INode* node = entry.node;
    Host::Object* light = getBaseObject(node, t);
    if (!light || light->ClassID() != Contract::LIGHT_CLASS_ID) {
        return;
    }
    auto* general = dynamic_cast<Host::GenLight*>(light);
    Host::IParamBlock2* block = light->GetParamBlock(0);
    if (!general || !block || !general->GetUseLight()) {
        return;
    }
    const String nodeName = Host::fromHost(node->GetName());
    const int shape = block->GetInt(E::SHAPE, t);
    const float width = block->GetFloat(E::WIDTH, t);
    const float height = block->GetFloat(E::HEIGHT, t);
    const bool flat = shape == E::RECTANGLE || shape == E::DISK;
    // Written as a negated comparison so that NaN is refused too; infinity needs the separate
    // test. Height matters only for rectangles and cylinders, so a sphere or disk may hold any
    // height.
    if (!(width > E::MIN_SIZE) || !std::isfinite(width) ||
        ((shape == E::RECTANGLE || shape == E::CYLINDER) && (!(height > E::MIN_SIZE) || !std::isfinite(height)))) {
        return;
    }
    const AnimatedType<AffineTm>& transform = entry.transform;
    if (!transform.isAnimated()) {
        const AffineTm& tm = transform.getInlineValue();
        // Tests still transforms only. Finiteness comes first, since a determinant of NaN would
        // not compare equal to zero.
        if (!finite(tm) || determinant(tm) == 0.f) {
            logObjectWarning(node, LIGHT_WARNING,
                             "Velmix Light with zero scale will be ignored.\nOffending scene node: " + nodeName,
                             "Select light");
            return;
        }
    }
    // Without the template interface the light counts as valid for all time, and sampleIesFrame
    // then stores a single frame.
    Host::Interval validity = Host::FOREVER;
    if (Host::BaseInterface* found = light->GetInterface(Contract::TemplateInterface::ID)) {
        validity = static_cast<Contract::TemplateInterface*>(found)->Validity(t);
    }

    NativeMtlData data = lightMaterialData(block, params, node, nodeName, transform, validity, flat);

    // A sphere of uniform scale is the core's exact sphere (unless a map shapes its emission);
    // the other shapes, and spheres scaled unevenly, are their shape mesh.
    Host::Texmap* const colourMap = block->GetInt(E::COLOR_MODE, t) == E::TEXMAP_MODE ? block->GetTexmap(E::TEXMAP, t)
                                                                                    : nullptr;
    // A solid-colour map does not vary over the surface, so it does not rule out the exact sphere.
    const bool mapped = colourMap && !isSolidColourMap(colourMap);
    const bool analytic = shape == E::SPHERE && scalesUniformly(transform) && !mapped;

    IScene& scene = *m_context.scene;
    IGeometryGroup* group = scene.createGeometryGroup(entry.id);
    // Starts as a copy with the same samples. placeSphere works the radius into it; a shape mesh
    // has its size already and uses it unchanged.
    AnimatedType<AffineTm> placed = transform;
    // The scale at the middle of the shutter stands for the whole frame when the area is computed:
    // with 5 samples it is sample 2.
    const AffineTm middle =
        transform.isAnimated() ? transform.getSample(transform.getSamplesCount() / 2) : transform.getInlineValue();
    float area = 0.f;
    E::Emission emission;
    if (analytic) {
        emission = placeSphere(block, params, transform, middle, width, group, placed, area);
    } else {
        Stack<DisplacementRecord> displacements;
        displacements.push(DisplacementRecord());
        if (!sampleObjectMeshes(node, light, displacements, group)) {
            // The group already exists in the scene, so it has to be removed again before giving
            // up.
            scene.destroyGeometryGroup(group);
            return;
        }
        // The emitting area in the world (the node's scale included), so that photometric units
        // give the light they name whatever the node's scale.
        emission = productLightEmission(light, t, middle, area);
    }
    const float intensity = block->GetFloat(E::INTENSITY, t);
    // Only a warning: the light is still translated.
    if ((!std::isfinite(intensity) || intensity < 0.f) && !params.inMtlEdit) {
        logObjectWarning(node, LIGHT_WARNING,
                         "The light has a negative or invalid intensity (" + toString(intensity) +
                             ") and emits no light.\nOffending scene node: " + nodeName,
                         "Select light");
    }
    // The colour from the emission is the fallback; a solid-colour map replaces it when its value
    // is finite.
    Rgb colour(emission.colour[0], emission.colour[1], emission.colour[2], 1.f);
    if (isSolidColourMap(emission.map) && solidColour(emission.map, t, colour)) {
        // Cleared so that the map's colour is passed on as a constant and not applied a second
        // time as a map.
        emission.map = nullptr;
    }
    // Has to be set before createMaterial below, as that call builds the material from data.
    data.emission.color =
        createMapFromTexmap(params, node, emission.map, colour * emission.intensity, 0, emission.intensity, 1.f).value;

    MaxInstanceData* instanceData = createInstanceData(entry, Stack<NodeRenderInfo>());
    IInstance* instance = addIndexedInstance(entry, group, placed, instanceData);
    IMaterialSet set;
    set.materials[0] = data.createMaterial();
    // The first entry is always on; the other three follow the light's own visibility switches at
    // the render time.
    set.visible[0] = true;
    set.visible[1] = block->GetInt(E::VISIBLE_REFL, t) != 0;
    set.visible[2] = block->GetInt(E::VISIBLE_REFR, t) != 0;
    set.visible[3] = block->GetInt(E::VISIBLE_DIRECTLY, t) != 0;
    instance->addMaterial(set);
}

} // namespace Velmix
