#pragma once
// Everything a host hands over to be rendered. Made by ICore::createScene, destroyed by
// ICore::destroyScene. The group, light-shader and volume-shader operations may be called from
// several threads at once (each family under its own lock); the camera, sun, environment,
// medium and exclude list are set from one thread while no frame renders.

#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "core/api/ColorOrMap.h"

#include <cstdint>

namespace Velmix {

class CameraData;
struct ExcludedNodes;
class Sun;
class IGeometryGroup;
class IMaterial;

namespace Abstract {
class LightShader;
class Material;
class VolumeShader;
} // namespace Abstract

class IScene : public Polymorphic {
public:
    /// The camera description, for the host to fill.
    virtual CameraData& getCamera() = 0;
    /// The sun record, for the host to fill.
    virtual Sun& getOptions() = 0;
    /// The same sun record as getOptions.
    virtual Sun& getSun() = 0;
    /// A new empty group with the given id; a negative id takes the next automatic id
    /// (-3, -4, ...). Ids need not be unique.
    virtual IGeometryGroup* createGeometryGroup(std::int32_t id) = 0;
    virtual bool hasGeometryGroup(IGeometryGroup* group) = 0;
    /// Deletes a group of this scene; other pointers (null, groups of other scenes) are ignored.
    virtual void destroyGeometryGroup(IGeometryGroup* group) = 0;
    virtual std::int32_t geometryGroupCount() = 0;
    /// The scene takes ownership; adding a shader twice keeps it once.
    virtual void addLightShader(Abstract::LightShader* shader) = 0;
    /// Deletes a shader of this scene; a shader the scene does not hold is left alone.
    virtual void removeLightShader(Abstract::LightShader* shader) = 0;
    virtual bool hasLightShader(Abstract::LightShader* shader) = 0;
    virtual std::int32_t lightShaderCount() = 0;
    /// Deletes every light shader.
    virtual void clearLightShaders() = 0;
    virtual void addVolumeShader(Abstract::VolumeShader* shader) = 0;
    virtual void removeVolumeShader(Abstract::VolumeShader* shader) = 0;
    virtual bool hasVolumeShader(Abstract::VolumeShader* shader) = 0;
    virtual std::int32_t volumeShaderCount() = 0;
    virtual void clearVolumeShaders() = 0;
    /// Shares the map; marks the environment changed when the map or the colour differs.
    virtual void setEnvironment(const ColorOrMap& environment) = 0;
    virtual ColorOrMap getEnvironment() = 0;
    /// The scene-wide volume material, or null.
    virtual Abstract::Material* getGlobalMedium() = 0;
    /// An empty pointer, or a material that is not one of the core's, clears the medium.
    virtual void setGlobalMedium(const SharedPtr<IMaterial>& medium) = 0;
    /// The render-selected nodes (only these, or all but these) and whether the frame buffer is
    /// cleared between renders while a selection is in force.
    virtual void setGlobalExcludeList(const ExcludedNodes& nodes, bool clearBetweenRenders) = 0;
};

} // namespace Velmix
