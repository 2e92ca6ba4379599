/*
 * Prepares material-editor samples in two separate steps: one function overlays quick-render
 * values on a settings object, another has the core fill a scene with its preview studio. The
 * second measures the sample object and converts its node's materials, and both start from the
 * same depth-first mesh search, so size and materials belong to one object. Quality and light
 * values are read from the context's settings, so these must be in place before the studio is
 * built.
 */
#include "hostplugin/core/MaterialPreview.h"

#include "core/api/ICore.h"
#include "core/api/MaterialPreviewParams.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <algorithm>

namespace Velmix {

void copyPreviewSettingsFrom(MaxSettings& settings, const MaxSettings& source) {
    // Only these four values come from the source. What follows is constant, and a setting not
    // named in this function keeps the value the target already had.
    for (const int id : {int(RendererSetting::MTL_EDITOR_QUALITY), int(RendererSetting::MTL_EDITOR_CUSTOM),
                         int(RendererSetting::MTL_EDITOR_LIGHTS_INTENSITY), int(RendererSetting::MTL_EDITOR_LIGHTS_SIZE)}) {
        settings.set(id, source.get(id));
    }
    settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(2));
    settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(1));
    settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(1));
    settings.set(Setting::LIGHTS_SAMPLING_MODE, PropertyValue(1));
    // This is a starting value: with the custom scene and a quality of 30, the tests read a limit
    // of 30 after the render.
    settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
    // The sample ends with its passes: a time limit of the environment's settings plays no part.
    settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(0));
    settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(6));
    settings.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(100));
    settings.set(Setting::SHADING_EXIT_COLOR, PropertyValue(0.f, 0.f, 0.f));
    settings.set(RendererSetting::BG_COLOR, PropertyValue(0.25f, 0.25f, 0.25f));
    settings.set(Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(3.f));
    settings.set(Setting::LIGHTS_SAMPLES_MULT, PropertyValue(2.f));
    settings.set(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, PropertyValue(2.f));
    settings.set(Setting::SYSTEM_THREAD_PRIORITY, PropertyValue(-1));
    settings.set(Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(32));
    settings.set(Setting::IMAGE_PREFILTER_TYPE, PropertyValue(3));
    settings.set(Setting::IMAGE_PREFILTER_WIDTH, PropertyValue(1.5f));
}

Host::INode* findTriMeshNode(Host::INode* root) {
    if (!root) {
        return nullptr;
    }
    // Children go first, so a mesh below another mesh wins over its parent, and among siblings the
    // lowest index wins.
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        if (Host::INode* found = findTriMeshNode(root->GetChildNode(i))) {
            return found;
        }
    }
    // A node may carry no object, so the pointer is tested before the conversion is asked for.
    Host::Object* object = root->GetObjectRef();
    return object && object->CanConvertToType(Host::TRIOBJ_CID) ? root : nullptr;
}

float previewSampleSize(Host::INode* root) {
    Host::INode* node = findTriMeshNode(root);
    if (!node) {
        return 100.f;
    }
    Host::Object* object = node->GetObjectRef();
    Host::Interface* host = Host::GetCOREInterface();
    Host::Box3 box;
    object->GetWorldBoundBox(0, node, host ? host->GetActiveViewExp() : nullptr, box);
    // An empty box has no usable extent, so it gets the same fallback as a scene without a mesh.
    if (box.IsEmpty()) {
        return 100.f;
    }
    int faces = 0;
    if (Host::Object* converted = object->ConvertToType(0, Host::TRIOBJ_CID)) {
        faces = static_cast<Host::TriObject*>(converted)->mesh.getNumFaces();
        // The conversion may hand back the object itself, which still belongs to the node. Only a
        // separate copy is deleted here.
        if (converted != object) {
            converted->DeleteThis();
        }
    }
    const Host::Point3 extent = box.pmax - box.pmin;
    // The face count alone picks the formula: a box of side 20 gives 20 x 1.55 x 0.5 = 15.5.
    if (faces == 12) {
        return std::max({extent.x, extent.y, extent.z}) * 1.55f * 0.5f;
    }
    if (faces == 840) {
        // Only the lower end counts: a box from z = -12 to z = 30 gives 12.
        return -box.pmin.z;
    }
    // Also reached when the conversion gave nothing and the count stayed 0. A sphere of radius 10
    // is 20 high and gives 13.3.
    return extent.z * 1.33f * 0.5f;
}

void renderMaterialPreview(const TranslationContext& context, RenderParams& params, IScene* scene) {
    MaxSettings& settings = *context.settings;
    MaterialPreviewParams preview;
    // The host's sample object carries the materials; the core adds only the studio around it.
    preview.objectType = 0;
    preview.size = previewSampleSize(params.sceneRoot);
    preview.quality = settings.get(RendererSetting::MTL_EDITOR_QUALITY).getFloat();
    // Only the presence of an environment map matters here, not its content.
    preview.checkerBackground = params.envMap != nullptr;
    preview.lightsSize = settings.get(RendererSetting::MTL_EDITOR_LIGHTS_SIZE).getFloat();
    preview.lightsIntensity = settings.get(RendererSetting::MTL_EDITOR_LIGHTS_INTENSITY).getFloat();
    {
        // The parser and its stacks live only in this block, so the materials are copied into the
        // preview before it ends.
        SceneParser parser(context, params, nullptr);
        NodeEntry entry;
        Host::INode* sample = findTriMeshNode(params.sceneRoot);
        // Without a mesh the scene root stands in, matching the fallback size of 100.
        entry.node = sample ? sample : params.sceneRoot;
        entry.id = -1;
        Stack<IMaterialSet> materials;
        Stack<NodeRenderInfo> infos;
        Stack<DisplacementRecord> displacements;
        parser.convertNodeMaterials(entry, materials, infos, displacements);
        preview.materials.reallocate(materials.size(), false);
        for (int i = 0; i < materials.size(); ++i) {
            preview.materials[i] = materials[i];
        }
    }
    // The settings go in by pointer as well, because the core adjusts them along with the scene.
    MaxEnvironment::get()->mainCore()->setupMaterialPreview(preview, scene, &settings);
}

} // namespace Velmix
