#include "standalone/parsers/MtlParserXml.h"

#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/EnumTables.h"
#include "standalone/maps/UvMapperReader.h"
#include "standalone/maps/ValueConversion.h"
#include "standalone/parsers/ExcludedNodesReader.h"
#include "standalone/parsers/ParserState.h"

#include "core/api/LayeredMtlData.h"
#include "core/api/NativeMtlData.h"
#include "core/api/RaySwitcherMap.h"
#include "core/api/ShadowCatcherMtlData.h"

#include "base/common/Exception.h"
#include "base/image/ies/IesParser.h"
#include "base/io/TextInputStream.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

const char16_t MtlParserXml::VALIDATOR_KIND[] = u"XML mtl lib";

namespace {

using F = XmlValidatorFlags;

const Flags<F> SLOT = F::COMPOUND;
const Flags<F> LEAF_TEXT = F::LEAF | F::TEXT;
const Flags<F> LEAF_BOOL = F::LEAF | F::BOOL;
const Flags<F> LEAF_FLOAT = F::LEAF | F::FLOAT;
const Flags<F> LEAF_UINT = F::LEAF | F::UINT;
constexpr int ANY = XmlValidator::UNLIMITED;

/// Sets pending back to false however the read is left.
class DeferGuard {
public:
    explicit DeferGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~DeferGuard() { m_flag = false; }
    DeferGuard(const DeferGuard&) = delete;
    DeferGuard& operator=(const DeferGuard&) = delete;

private:
    bool& m_flag;
};

/// What one "material" element is read with: the state, the validator and the default mapper
/// made for that element, which every colour/map slot of it shares.
struct MaterialReader {
    ParserState& state;
    const XmlValidator& validator;
    SharedPtr<UvMapper> mapper;
    /// The definition's name; empty for a material outside a definition.
    String definitionName;

    ColorOrMap colorOrMap(const XmlReaderNode& node) const { return parseColorOrMap(state, validator, node, mapper); }

    /// Replaces target with the child's colour/map when the child is present.
    void colorOrMap(const XmlReaderNode& parent, const char16_t* name, ColorOrMap& target) const {
        if (const XmlReaderNode* child = parent.getChild(name)) {
            target = colorOrMap(*child);
        }
    }

    /// The map of the child's colour/map (empty for a plain colour) when the child is present.
    void map(const XmlReaderNode& parent, const char16_t* name, SharedPtr<Abstract::Map>& target) const {
        if (const XmlReaderNode* child = parent.getChild(name)) {
            target = colorOrMap(*child).getMap();
        }
    }

    /// The child's name looked up in the table of E; a name not in it fails on the child with
    /// message (followed by the table's names when listNames is set).
    template <typename E, typename T>
    void enumeration(const XmlReaderNode& parent, const char16_t* name, T& target, const char16_t* message,
                     bool listNames = false) const {
        const XmlReaderNode* child = parent.getChild(name);
        if (child == nullptr) {
            return;
        }
        const int value = enumFromString<E>(child->getValue());
        if (value == ENUM_NO_MATCH) {
            validator.fail(*child, listNames ? String(message) + joinAllowedValues(enumNames<E>()) : String(message));
        }
        target = T(value);
    }

    IMaterialSet native(const XmlReaderNode& element) const;
    IMaterialSet rayswitcher(const XmlReaderNode& element) const;
    IMaterialSet shadowCatcher(const XmlReaderNode& element) const;
    IMaterialSet layered(const XmlReaderNode& element) const;
    void readReflect(const XmlReaderNode& reflect, NativeMtlData& data) const;
    void readRefract(const XmlReaderNode& refract, NativeMtlData& data) const;
    void readTranslucency(const XmlReaderNode& translucency, NativeMtlData& data) const;
    void readEmission(const XmlReaderNode& emission, NativeMtlData& data) const;
    void readIes(const XmlReaderNode& ies, NativeMtlData& data) const;
    void readVolume(const XmlReaderNode& volume, NativeMtlData& data) const;
};

IMaterialSet singleMaterial(const SharedPtr<IMaterial>& material) {
    IMaterialSet set;
    set.materials[0] = material;
    return set;
}

/// The rotation of m: repeatedly averaged with its inverse transpose until it stops changing
/// (scale and shear go, a mirror stays); the translation column shrinks to zero on the way.
/// False when the matrix is singular.
bool orthonormalize(AffineTm& m) {
    // The iteration converges for every invertible matrix; the cap only guards against rounding
    // keeping it just above the tolerance.
    constexpr int MAX_ITERATIONS = 10000;
    for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
        const float cof[3][3] = {
            {m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1), m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2),
             m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)},
            {m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2), m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0),
             m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)},
            {m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1), m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2),
             m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)},
        };
        const float det = m(0, 0) * cof[0][0] + m(0, 1) * cof[0][1] + m(0, 2) * cof[0][2];
        float change[3] = {0.f, 0.f, 0.f};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                const float inverseTransposed = column < 3 ? cof[row][column] / det : 0.f;
                const float next = 0.5f * m(row, column) + 0.5f * inverseTransposed;
                if (column < 3) {
                    change[column] += std::fabs(next - m(row, column));
                }
                m.set(row, column, next);
            }
        }
        const float largest = std::max(change[0], std::max(change[1], change[2]));
        if (std::isnan(change[0]) || std::isnan(change[1]) || std::isnan(change[2])) {
            break;
        }
        if (iteration >= 100 && !(largest > 0.001f)) {
            break;
        }
    }
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (!std::isfinite(m(row, column))) {
                return false;
            }
        }
    }
    return true;
}

void MaterialReader::readReflect(const XmlReaderNode& reflect, NativeMtlData& data) const {
    validator.validateChildren(reflect, {
                                            {u"color", 1, 1, SLOT},
                                            {u"ior", 1, 1, SLOT},
                                            {u"glossiness", 1, 1, SLOT},
                                            {u"anisotropy", 0, 1, SLOT},
                                            {u"anisoRotation", 0, 1, SLOT},
                                            {u"bsdfType", 0, 1, LEAF_TEXT},
                                            {u"anisotropyOrientationMode", 0, 1, LEAF_TEXT},
                                            {u"anisotropyOrientationMappingChannel", 0, 1, LEAF_UINT},
                                        });
    validator.validateNode(reflect, SLOT);
    colorOrMap(reflect, u"color", data.reflect.color);
    colorOrMap(reflect, u"ior", data.reflect.ior);
    colorOrMap(reflect, u"glossiness", data.reflect.glossiness);
    colorOrMap(reflect, u"anisotropy", data.reflect.anisotropy);
    colorOrMap(reflect, u"anisoRotation", data.reflect.anisoRotation);
    enumeration<BsdfType>(reflect, u"bsdfType", data.reflect.bsdfType,
                          u"Invalid BSDF type. Allowed values are: 'Phong', 'Ward', 'Ashikhmin', 'Ggx'.");
    enumeration<AnisotropyOrientationMode>(reflect, u"anisotropyOrientationMode",
                                           data.reflect.anisotropyOrientationMode,
                                           u"Invalid anisotropy rotation mode. Allowed values are: 'Object', 'UVW'.");
    readChild(reflect, u"anisotropyOrientationMappingChannel", data.reflect.anisotropyOrientationMappingChannel);
}

void MaterialReader::readRefract(const XmlReaderNode& refract, NativeMtlData& data) const {
    validator.validateChildren(refract, {
                                            {u"color", 1, 1, SLOT},
                                            {u"ior", 1, 1, SLOT},
                                            {u"glossiness", 1, 1, SLOT},
                                            {u"glassMode", 0, 1, LEAF_TEXT},
                                        });
    validator.validateNode(refract, SLOT);
    colorOrMap(refract, u"color", data.refract.color);
    colorOrMap(refract, u"ior", data.refract.ior);
    colorOrMap(refract, u"glossiness", data.refract.glossiness);
    enumeration<GlassMode>(refract, u"glassMode", data.refract.glassMode,
                           u"Invalid glass mode. Allowed values are: 'Caustics', 'Thin', 'Hybrid'.");
}

void MaterialReader::readTranslucency(const XmlReaderNode& translucency, NativeMtlData& data) const {
    validator.validateChildren(translucency, {{u"color", 1, 1, SLOT}, {u"level", 1, 1, SLOT}});
    validator.validateNode(translucency, SLOT);
    colorOrMap(translucency, u"color", data.translucency.color);
    colorOrMap(translucency, u"level", data.translucency.level);
}

void MaterialReader::readEmission(const XmlReaderNode& emission, NativeMtlData& data) const {
    validator.validateChildren(emission, {
                                             {u"color", 1, 1, SLOT},
                                             {u"glossiness", 0, 1, LEAF_TEXT},
                                             {u"twosided", 0, 1, LEAF_BOOL},
                                             {u"shadowcatcherIlluminator", 0, 1, LEAF_BOOL},
                                             {u"disableSampling", 0, 1, LEAF_BOOL},
                                             {u"includeExclude", 0, 1, SLOT},
                                             {u"ies", 0, 1, SLOT},
                                         });
    validator.validateNode(emission, SLOT);
    colorOrMap(emission, u"color", data.emission.color);
    readChild(emission, u"glossiness", data.emission.glossiness);
    readChild(emission, u"twosided", data.emission.twosided);
    readChild(emission, u"shadowcatcherIlluminator", data.emission.shadowcatcherIlluminator);
    readChild(emission, u"disableSampling", data.emission.disableSampling);
    if (const XmlReaderNode* list = emission.getChild(u"includeExclude")) {
        data.emission.includeExclude = readExcludedNodes(validator, *list, *state.instanceNames);
    }
    if (const XmlReaderNode* ies = emission.getChild(u"ies")) {
        readIes(*ies, data);
    }
}

void MaterialReader::readIes(const XmlReaderNode& ies, NativeMtlData& data) const {
    validator.validateChildren(ies, {
                                        {u"file", 1, 1, LEAF_TEXT},
                                        {u"tm", 1, 1, LEAF_TEXT},
                                        {u"sharpnessFake", 0, 1, LEAF_BOOL},
                                    });
    validator.validateNode(ies, SLOT);
    const XmlReaderNode& fileNode = *ies.getChild(u"file");
    String file = fileNode.getValue();
    file.trim();
    const FilePath resolved = state.resolve(file);
    Io::TextInputStream text(AutoPtr<Io::BinaryInputStream>(state.openResolved(resolved)), Io::TextEncoding::DETECT);
    try {
        data.emission.ies = IesParser().parseIesLight(text).distribution;
    } catch (const Exception& e) {
        // The profile's own reason, with the file it is about and where the library names it.
        validator.fail(fileNode, u"IES file '" + resolved.genericStr() + u"': " + e.getMessage());
    }
    // Kept so that a scene export of this scene copies the profile.
    data.emission.iesFile = state.diskPath(resolved).str();
    readChild(ies, u"sharpnessFake", data.emission.sharpnessFake);

    const XmlReaderNode& tmNode = *ies.getChild(u"tm");
    AffineTm tm;
    if (!fromString(tmNode.getValue(), tm)) {
        validator.fail(tmNode, u"Cannot read transformation matrix");
    }
    data.emission.iesPosition = AnimatedType<Pos>(Pos(tm(0, 3), tm(1, 3), tm(2, 3)));
    // A singular matrix has no rotation; it would reach the light as NaN.
    if (!orthonormalize(tm)) {
        validator.fail(tmNode, u"Transformation matrix is singular");
    }
    data.emission.iesOrientation = AnimatedType<AffineTm>(tm);
}

void MaterialReader::readVolume(const XmlReaderNode& volume, NativeMtlData& data) const {
    validator.validateChildren(volume, {
                                           {u"attenuationColor", 1, 1, SLOT},
                                           {u"attenuationDist", 1, 1, LEAF_FLOAT},
                                           {u"emissionColor", 0, 1, F::LEAF | F::COLOR},
                                           {u"emissionDist", 0, 1, LEAF_FLOAT},
                                           {u"scatteringAlbedo", 0, 1, SLOT},
                                           {u"meanCosine", 0, 1, LEAF_FLOAT},
                                           {u"sssMode", 0, 1, LEAF_BOOL},
                                           {u"singleScatteringOnly", 0, 1, LEAF_BOOL},
                                       });
    validator.validateNode(volume, SLOT);
    colorOrMap(volume, u"attenuationColor", data.volume.attenuationColor);
    readChild(volume, u"attenuationDist", data.volume.attenuationDist);
    readChild(volume, u"emissionColor", data.volume.emissionColor);
    readChild(volume, u"emissionDist", data.volume.emissionDist);
    colorOrMap(volume, u"scatteringAlbedo", data.volume.scatteringAlbedo);
    readChild(volume, u"meanCosine", data.volume.meanCosine);
    readChild(volume, u"sssMode", data.volume.sssMode);
    readChild(volume, u"singleScatteringOnly", data.volume.singleScatteringOnly);
}

IMaterialSet MaterialReader::native(const XmlReaderNode& element) const {
    validator.validateChildren(element, {
                                            {u"diffuse", 0, 1, SLOT},
                                            {u"reflect", 0, 1, SLOT},
                                            {u"refract", 0, 1, SLOT},
                                            {u"translucency", 0, 1, SLOT},
                                            {u"emission", 0, 1, SLOT},
                                            {u"volume", 0, 1, SLOT},
                                            {u"opacity", 0, 1, SLOT},
                                            {u"alphaMode", 0, 1, LEAF_TEXT},
                                            {u"bump", 0, 1, SLOT},
                                            {u"bgOverride", 0, 1, SLOT},
                                            {u"portal", 0, 1, LEAF_BOOL},
                                            {u"castsShadows", 0, 1, LEAF_BOOL},
                                            {u"bsdfFlags", 0, 1, LEAF_UINT},
                                            {u"visibleInMasks", 0, 1, LEAF_BOOL},
                                            {u"gBufferId", 0, 1, LEAF_UINT},
                                        });
    validator.validateNode(element, SLOT);
    NativeMtlData data;
    if (!definitionName.isEmpty()) {
        data.name = definitionName;
    }
    colorOrMap(element, u"diffuse", data.diffuse);
    if (const XmlReaderNode* reflect = element.getChild(u"reflect")) {
        readReflect(*reflect, data);
    }
    if (const XmlReaderNode* refract = element.getChild(u"refract")) {
        readRefract(*refract, data);
    }
    if (const XmlReaderNode* translucency = element.getChild(u"translucency")) {
        readTranslucency(*translucency, data);
    }
    if (const XmlReaderNode* emission = element.getChild(u"emission")) {
        readEmission(*emission, data);
    }
    if (const XmlReaderNode* volume = element.getChild(u"volume")) {
        readVolume(*volume, data);
    }
    colorOrMap(element, u"opacity", data.opacity);
    enumeration<AlphaMode>(element, u"alphaMode", data.alphaMode,
                           u"Invalid Alpha interaction declaration. Allowed values: 'Default', 'Solid', 'Transparent'.");
    map(element, u"bump", data.bump);
    if (const XmlReaderNode* bgOverride = element.getChild(u"bgOverride")) {
        const SharedPtr<Abstract::Map> switcher = colorOrMap(*bgOverride).getMap();
        if (!switcher.dynamicCast<RaySwitcherMap>()) {
            validator.fail(*bgOverride, u"Background override map must of 'Rayswitcher' class");
        }
        data.bgOverride = switcher;
    }
    readChild(element, u"portal", data.portal);
    readChild(element, u"castsShadows", data.castsShadows);
    readChild(element, u"bsdfFlags", data.bsdfFlags);
    readChild(element, u"visibleInMasks", data.visibleInMasks);
    readChild(element, u"gBufferId", data.gBufferId);
    return singleMaterial(data.createMaterial());
}

IMaterialSet MaterialReader::rayswitcher(const XmlReaderNode& element) const {
    validator.validateChildren(element, {
                                            {u"normal", 0, 1, SLOT},
                                            {u"direct", 0, 1, SLOT},
                                            {u"reflect", 0, 1, SLOT},
                                            {u"refract", 0, 1, SLOT},
                                        });
    validator.validateNode(element, SLOT);
    // A ray type without its element sees the base material (an empty slot stands for slot 0),
    // as the scene export writes an ordinary material set with only "normal"; one whose material
    // is of class "None" does not see the surface.
    IMaterialSet set;
    for (const RayswitcherSlot& slot : RAYSWITCHER_SLOTS) {
        if (const XmlReaderNode* child = element.getChild(slot.element)) {
            const IMaterialSet sub = MtlParserXml::parseMaterial(state, validator, child->getChild(u"material"), *child);
            set.materials[int(slot.type)] = sub.materials[0];
            set.visible[int(slot.type)] = sub.visible[0];
        }
    }
    return set;
}

IMaterialSet MaterialReader::shadowCatcher(const XmlReaderNode& element) const {
    validator.validateChildren(element, {
                                            {u"shadingMode", 1, 1, LEAF_TEXT},
                                            {u"projectionMode", 0, 1, LEAF_TEXT},
                                            {u"projectAllMaps", 0, 1, LEAF_BOOL},
                                            {u"emission", 1, 1, SLOT},
                                            {u"shadowAmount", 0, 1, LEAF_FLOAT},
                                            {u"reflect", 0, 1, SLOT},
                                            {u"bump", 0, 1, SLOT},
                                            {u"offscreenOverride", 0, 1, SLOT},
                                        });
    validator.validateNode(element, SLOT);
    ShadowCatcherMtlData data;
    if (!definitionName.isEmpty()) {
        data.name = definitionName;
    }
    data.projectAllMaps = true;
    enumeration<ShadowCatcherMtlData::ShadingMode>(element, u"shadingMode", data.shadingMode,
                                                   u"Invalid shading mode. Allowed values are: ", true);
    enumeration<ShadowCatcherMtlData::ProjectionMode>(element, u"projectionMode", data.projectionMode,
                                                      u"Invalid projection mode. Allowed values are: ", true);
    readChild(element, u"shadowAmount", data.shadowAmount);
    readChild(element, u"projectAllMaps", data.projectAllMaps);
    colorOrMap(element, u"emission", data.emission);
    map(element, u"bump", data.bump);
    if (const XmlReaderNode* offscreen = element.getChild(u"offscreenOverride")) {
        data.offscreenOverride = colorOrMap(*offscreen);
        data.offscreenOverrideEnabled = true;
    }
    if (const XmlReaderNode* reflect = element.getChild(u"reflect")) {
        validator.validateChildren(*reflect, {
                                                 {u"color", 1, 1, SLOT},
                                                 {u"ior", 1, 1, SLOT},
                                                 {u"glossiness", 1, 1, SLOT},
                                             });
        validator.validateNode(*reflect, SLOT);
        colorOrMap(*reflect, u"color", data.reflectColor);
        colorOrMap(*reflect, u"ior", data.reflectIor);
        colorOrMap(*reflect, u"glossiness", data.reflectGlossiness);
    }
    return singleMaterial(data.createMaterial());
}

IMaterialSet MaterialReader::layered(const XmlReaderNode& element) const {
    validator.validateChildren(element, {
                                            {u"base", 1, 1, SLOT},
                                            {u"layer", 1, ANY, SLOT},
                                        });
    validator.validateNode(element, SLOT);
    LayeredMtlData data;
    const XmlReaderNode& base = *element.getChild(u"base");
    data.base = MtlParserXml::parseMaterial(state, validator, base.getChild(u"material"), base).materials[0];
    for (const XmlReaderNode& layer : element.getAllChildren(u"layer")) {
        validator.validateChildren(layer, {
                                              {u"material", 1, 1, SLOT},
                                              {u"weight", 1, 1, SLOT},
                                          });
        validator.validateNode(layer, SLOT | F::NO_ATTRIBUTES);
        LayeredMtlData::Layer entry;
        entry.amount = colorOrMap(*layer.getChild(u"weight"));
        entry.material = MtlParserXml::parseMaterial(state, validator, layer.getChild(u"material"), layer).materials[0];
        data.layers.push(entry);
    }
    try {
        return singleMaterial(data.createMaterial());
    } catch (const Exception& e) {
        // A base or layer whose material set leaves the base ray type empty.
        validator.fail(element, e.getMessage());
    }
}

} // namespace

IMaterialSet MtlParserXml::parseMaterial(ParserState& state, const XmlValidator& validator,
                                         const XmlReaderNode* element, const XmlReaderNode& holder, const String& name) {
    if (element == nullptr) {
        validator.fail(holder, u"XML material definition is empty");
    }
    if (!element->getName().equalsIgnoreCase(u"material")) {
        validator.fail(*element, String(u"expected 'material' element, got: '") + element->getName() + u"'");
    }
    String className;
    if (!element->tryGetAttribute(u"class", className)) {
        validator.fail(*element, u"XML material definition is missing a class");
    }
    const MaterialReader reader{state, validator, makeDefaultUvMapper(), name};
    if (className.equalsIgnoreCase(u"reference")) {
        validator.validateNode(*element, F::LEAF);
        String name = element->getValue();
        name.toIdentifier();
        const auto found = state.namedMaterials->find(name);
        if (found == state.namedMaterials->end()) {
            validator.fail(*element, String(u"Reference to undefined material: '") + name + u"'");
        }
        return found->second;
    }
    if (className.equalsIgnoreCase(u"native")) {
        return reader.native(*element);
    }
    if (className.equalsIgnoreCase(u"Rayswitcher")) {
        return reader.rayswitcher(*element);
    }
    if (className.equalsIgnoreCase(u"Layered")) {
        return reader.layered(*element);
    }
    if (className.equalsIgnoreCase(u"ShadowCatcher")) {
        return reader.shadowCatcher(*element);
    }
    if (className.equalsIgnoreCase(u"None")) {
        // No material: what stands for a ray type that does not see the surface.
        validator.validateNode(*element, F::LEAF);
        IMaterialSet nothing;
        for (bool& visible : nothing.visible) {
            visible = false;
        }
        return nothing;
    }
    validator.fail(*element, String(u"Unrecognized material class '") + className + u"'");
}

void MtlParserXml::TextureLoadRequest::load(const ParserStateBase& state,
                                             const Io::Abstract::VirtualFileSystem& fileSystem) const {
    const SharedPtr<IImageTexture> image = TextureShader::getImageTexture(file, &fileSystem);
    if (!image->isValid()) {
        const String named = String(u"Texture with file name: '") + file.genericStr() + u"'";
        // A file that is there but does not decode is not "not found": say why it did not read.
        if (fileSystem.fileExists(file)) {
            state.fatal(named + u" could not be read: " + image->getErrorMessage());
        }
        state.fatal(named + u" not found/not accesible");
    }
    for (const TextureTarget& target : targets) {
        TextureShader::Config config = target.config;
        config.image = image;
        target.shader->configure(config);
    }
}

void MtlParserXml::parse(ParserState& state, const String& text) {
    const DeferGuard deferred(state.deferTextureLoads);
    state.textureRequests.clear();
    state.textureRequestIndex.clear();
    const XmlReaderNode document(text);
    if (!document.isValid()) {
        state.fatalNotWellFormed(text);
    }
    const XmlReaderNode* root = document.getChild(u"mtlLib");
    if (document.getNumChildren() != 1 || root == nullptr) {
        state.fatal(u"Input XML must contain a single root element called 'mtlLib'");
    }
    const XmlValidator validator(VALIDATOR_KIND, state.path);
    validator.validateNode(*root, F::NO_ATTRIBUTES);
    validator.validateChildren(*root, {
                                          {u"mapDefinition", 0, ANY, F::TEXT},
                                          {u"materialDefinition", 0, ANY, F::TEXT},
                                      });

    const SharedPtr<UvMapper> mapper = makeDefaultUvMapper();
    for (const XmlReaderNode& definition : root->getAllChildren(u"mapDefinition")) {
        validator.validateChildren(definition, {{u"map", 0, 1, SLOT}});
        validator.validateAttributes(definition, {{u"name", F::MANDATORY}});
        String name;
        definition.tryGetAttribute(u"name", name);
        name.toIdentifier();
        if (state.namedMaps->find(name) != state.namedMaps->end()) {
            validator.fail(definition, u"Attempting to redefine map: " + name);
        }
        const ColorOrMap value = parseColorOrMap(state, validator, definition, mapper);
        state.namedMaps->emplace(name, value);
    }

    for (const XmlReaderNode& definition : root->getAllChildren(u"materialDefinition")) {
        validator.validateNode(definition, SLOT);
        validator.validateChildren(definition, {{u"material", 1, 1, SLOT}});
        validator.validateAttributes(definition, {{u"name", F::MANDATORY}});
        String written;
        definition.tryGetAttribute(u"name", written);
        String name = written;
        name.toIdentifier();
        if (state.namedMaterials->find(name) != state.namedMaterials->end()) {
            state.fatal(u"Attempting to redefine material: " + name);
        }
        // The material keeps its definition's name (an export writes it again).
        const IMaterialSet set = parseMaterial(state, validator, definition.getChild(u"material"), definition, written);
        state.namedMaterials->emplace(name, set);
    }

    state.loadTextureRequests();
}

void MtlParserXml::parseFile(ParserState& state) {
    String text;
    try {
        Io::TextInputStream input(AutoPtr<Io::BinaryInputStream>(state.openResolved(state.path)),
                                  Io::TextEncoding::DETECT);
        text = input.readAll();
    } catch (const Exception&) {
        state.fatal(u"File does not exist/is not accessible");
    }
    parse(state, text);
}

} // namespace Velmix
