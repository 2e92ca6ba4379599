// Writes small host scenes that hold the physical material as earlier versions of the plug-in
// saved it: one box whose material's block carries the version of the file's name and the values
// such a block held (removed parameters included). The layer's own scene writer writes them; only
// the block's version is the earlier one. The upgrade tests load them
// (scripts/make-legacy-mtl-scenes.sh writes them into a folder to look at).
//
//   velmix-legacy-mtl-scenes FOLDER

#include "host/app/HostApplication.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/Primitives.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/Mtl/Mtl.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace Velmix;
using namespace Velmix::MtlPb;

namespace {

struct Scene {
    const char* name;
    int version;
    /// The plug-in's normal map in the bump slot instead of a Checker.
    bool normalBump;
    /// The former built-in rounded edges' radius (0: none).
    float roundEdges;
};

const Scene SCENES[] = {
    {"unversioned", 0, false, 0.f},        {"v1983712", 1983712, false, 0.f}, {"v1983713", 1983713, false, 0.f},
    {"v1983714", 1983714, false, 0.f},     {"v1983715", 1983715, false, 0.f}, {"v1983716", 1983716, false, 0.f},
    {"v1983716-normal", 1983716, true, 0.f}, {"v1983717", 1983717, false, 0.f}, {"v1983718", 1983718, false, 0.25f},
    {"v1983719", 1983719, false, 0.f},     {"v1983900", 1983900, false, 0.f},
};

bool write(Host::HostApplication& host, const Scene& scene, const std::filesystem::path& folder) {
    host.resetScene();
    Host::TriObject* box = Host::CreateNewTriObject();
    Host::BuildBoxMesh(box->mesh, 10.f);
    Host::INode* node = host.CreateObjectNode(box, u"Box");
    auto* material = static_cast<Mtl*>(static_cast<Host::Animatable*>(getMtlCd()->Create(0)));
    material->SetName(Host::toHost(String::fromUtf8(scene.name)));
    node->SetMtl(material);
    Host::IParamBlock2* b = material->pblock;
    b->SetValue(ABSORPTION_DISTANCE, 0, 2.f);
    b->SetValue(REMOVED_INVISIBLE_IN_MASKS, 0, 1);
    // A switch off without a map, and one off with a map.
    b->SetValue(TEXMAP_ON_DIFFUSE, 0, 0);
    b->SetValue(TEXMAP_REFLECT, 0, static_cast<Host::Texmap*>(new Host::CheckerTex()));
    b->SetValue(TEXMAP_ON_REFLECT, 0, 0);
    Host::Texmap* bump = scene.normalBump
                             ? static_cast<Host::Texmap*>(static_cast<Host::Animatable*>(getNormalTexCd()->Create(0)))
                             : new Host::CheckerTex();
    b->SetValue(TEXMAP_BUMP, 0, bump);
    b->SetValue(MAPAMOUNT_BUMP, 0, 0.5f);
    b->SetValue(BSDF, 0, BSDF_WARD);
    if (scene.roundEdges > 0.f) {
        b->SetValue(REMOVED_ROUND_EDGES_RADIUS, 0, scene.roundEdges);
        b->SetValue(REMOVED_ROUND_EDGES_SAMPLES, 0, 6);
        b->SetValue(REMOVED_ROUND_EDGES_RADIUS_MAP_ON, 0, 1);
    }
    Host::ParamBlockDesc2* desc = mtlBlockDesc();
    const int current = desc->version;
    desc->version = scene.version;
    const std::filesystem::path path = folder / (std::string(scene.name) + ".vxs");
    const bool saved = host.SaveToFile(Host::toHost(String::fromUtf8(path.string())).c_str());
    desc->version = current;
    if (!saved) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.string().c_str(),
                     Host::fromHost(host.GetLastFileError()).toUtf8().c_str());
    }
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmix-legacy-mtl-scenes FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    Host::HostApplication::Options options;
    options.configDirectory = FilePath(String::fromUtf8((folder / "plugcfg").string()));
    options.output = nullptr;
    int written = 0;
    {
        Host::HostApplication host(options);
        for (int i = 0; i < 30; ++i) {
            Host::GetClassDirectory().AddClass(static_cast<Host::ClassDesc2*>(utilityClassDesc(i)), u"utilities");
        }
        for (const Scene& scene : SCENES) {
            written += write(host, scene, folder) ? 1 : 0;
        }
        host.resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
    }
    std::printf("%d scenes written to %s\n", written, folder.string().c_str());
    return written == int(std::size(SCENES)) ? 0 : 1;
}
