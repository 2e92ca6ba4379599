#include "standalone/parsers/MtlParserXml.h"

#include "standalone/maps/TextMap.h"
#include "standalone/parsers/MaterialDumpTesting.h"
#include "standalone/parsers/ParserState.h"

#include "core/api/IGeometryGroup.h"
#include "core/api/RaySwitcherMap.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/materials/NativeMtl.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"
#include "base/io/TestDirectory.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Velmix {
namespace {

const std::string DATA = std::string(VELMIX_TEST_DATA_DIR) + "/standalone";

SharedPtr<Io::Abstract::VirtualFileSystem> dataFiles() {
    return SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::DirectoryVfs>(FilePath(String::fromUtf8(DATA))));
}

/// Reads library files of the test data (paths relative to it) into one pair of tables.
class Libraries {
public:
    void read(const char* path) {
        ParserState state(ParserStateBase::KIND_MTL, FilePath(String::fromUtf8(path)), nullptr, dataFiles());
        state.namedMaps = &maps;
        state.namedMaterials = &materials;
        state.instanceNames = &names;
        MtlParserXml::parseFile(state);
        EXPECT_FALSE(state.deferTextureLoads);
    }

    /// The message of the read's exception; empty when the text was read.
    std::string error(const char* text, const char* path = "library/inline.mtl") {
        ParserState state(ParserStateBase::KIND_MTL, FilePath(String::fromUtf8(path)), nullptr, dataFiles());
        state.namedMaps = &maps;
        state.namedMaterials = &materials;
        try {
            MtlParserXml::parse(state, String::fromUtf8(text));
        } catch (const Exception& e) {
            EXPECT_FALSE(state.deferTextureLoads);
            return e.getMessage().toUtf8();
        }
        return std::string();
    }

    const Abstract::Material* material(const char* name, int slot = 0) const {
        const auto found = materials.find(String::fromUtf8(name));
        EXPECT_NE(found, materials.end()) << name;
        return found == materials.end() ? nullptr
                                        : dynamic_cast<const Abstract::Material*>(found->second.materials[slot].get());
    }

    NamedMaps maps;
    NamedMaterials materials;
    InstanceNameRegistry names;
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MtlParserXmlTest, EveryMaterialKindMatchesTheGoldenDump) {
    Libraries libraries;
    libraries.read("library/maps.mtl");
    libraries.read("library/materials.mtl");
    const std::string dump = Testing::MaterialDump().dump(libraries.maps, libraries.materials);
    const std::string golden = DATA + "/library/all_kinds.golden.txt";
    if (const char* update = std::getenv("VELMIX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary) << dump;
    }
    EXPECT_EQ(dump, readText(golden)) << "set VELMIX_UPDATE_GOLDEN=1 to rewrite " << golden;
}

/// Every error text of the library, material, colour/map, UV mapper and list readers, with the
/// validator's element path where the validator reports it.
TEST(MtlParserXmlTest, MalformedLibrariesFailWithTheirMessages) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"alpha_mode",
         "ERROR in XML mtl lib file: Invalid Alpha interaction declaration. Allowed values: 'Default', 'Solid', 'Transparent'.\n"
         "File name: errors/alpha_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <alphaMode>"},
        {"attenuation_point",
         "ERROR in XML mtl lib file: Element value mismatch. Expected decimal number, got: '.5'\n"
         "File name: errors/attenuation_point.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <volume>\n"
         "            <attenuationDist>"},
        {"bg_override_colour",
         "ERROR in XML mtl lib file: Background override map must of 'Rayswitcher' class\n"
         "File name: errors/bg_override_colour.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <bgOverride>"},
        {"bg_override_text",
         "ERROR in XML mtl lib file: Background override map must of 'Rayswitcher' class\n"
         "File name: errors/bg_override_text.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <bgOverride>"},
        {"bsdf_type",
         "ERROR in XML mtl lib file: Invalid BSDF type. Allowed values are: 'Phong', 'Ward', 'Ashikhmin', 'Ggx'.\n"
         "File name: errors/bsdf_type.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <reflect>\n"
         "            <bsdfType>"},
        {"catcher_without_emission",
         "ERROR in XML mtl lib file: Missing mandatory child element(s) 'emission': required at least 1 element, but only 0 are present\n"
         "File name: errors/catcher_without_emission.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"ShadowCatcher\">"},
        {"glass_mode",
         "ERROR in XML mtl lib file: Invalid glass mode. Allowed values are: 'Caustics', 'Thin', 'Hybrid'.\n"
         "File name: errors/glass_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <refract>\n"
         "            <glassMode>"},
        {"ies_missing",
         "Cannot open/read/write file '@DATA@/errors/../ies/missing.ies'"},
        // The profile reader's reason, with the profile's file and where the library names it.
        {"ies_unreadable",
         "ERROR in XML mtl lib file: IES file 'errors/../ies/no_tilt.ies': Error in IES file: missing TILT "
         "line\n"
         "File name: errors/ies_unreadable.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <emission>\n"
         "            <ies>\n"
         "               <file>"},
        {"ies_singular",
         "ERROR in XML mtl lib file: Transformation matrix is singular\n"
         "File name: errors/ies_singular.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <emission>\n"
         "            <ies>\n"
         "               <tm>"},
        {"ies_tm",
         "ERROR in XML mtl lib file: Cannot read transformation matrix\n"
         "File name: errors/ies_tm.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <emission>\n"
         "            <ies>\n"
         "               <tm>"},
        {"include_exclude_both",
         "ERROR in XML mtl lib file: Must have either 'included' or 'excluded' nodes - but not both at the same time or neither.\n"
         "File name: errors/include_exclude_both.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <emission>\n"
         "            <includeExclude>"},
        {"include_exclude_neither",
         "ERROR in XML mtl lib file: Must have either 'included' or 'excluded' nodes - but not both at the same time or neither.\n"
         "File name: errors/include_exclude_neither.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <emission>\n"
         "            <includeExclude>"},
        {"map_empty_class",
         "ERROR in XML mtl lib file: Unrecognized map class ''\n"
         "File name: errors/map_empty_class.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"\">"},
        {"map_two_maps",
         "ERROR in XML mtl lib file: Too many child elements of type 'map': required at most 1 element, but 2 are present\n"
         "File name: errors/map_two_maps.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">"},
        {"map_two_names",
         "ERROR in XML mtl lib file: There is more than 1 attribute of type 'name': 2 are present\n"
         "File name: errors/map_two_names.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\" NAME=\"b\">"},
        {"map_unknown_class",
         "ERROR in XML mtl lib file: Unrecognized map class 'marble'\n"
         "File name: errors/map_unknown_class.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"marble\">"},
        {"map_without_class",
         "ERROR in XML mtl lib file: XML map definition is missing a class\n"
         "File name: errors/map_without_class.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map>"},
        {"map_without_name",
         "ERROR in XML mtl lib file: Missing mandatory attribute: 'name'\n"
         "File name: errors/map_without_name.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition>"},
        {"material_missing",
         "ERROR in XML mtl lib file: Missing mandatory child element(s) 'material': required at least 1 element, but only 0 are present\n"
         "File name: errors/material_missing.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">"},
        {"material_two_materials",
         "ERROR in XML mtl lib file: Too many child elements of type 'material': required at most 1 element, but 2 are present\n"
         "File name: errors/material_two_materials.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">"},
        {"material_unknown_class",
         "ERROR in XML mtl lib file: Unrecognized material class 'Glass'\n"
         "File name: errors/material_unknown_class.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"Glass\">"},
        {"material_without_class",
         "ERROR in XML mtl lib file: XML material definition is missing a class\n"
         "File name: errors/material_without_class.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material>"},
        {"node_empty",
         "ERROR in XML mtl lib file: Empty color/map node\n"
         "File name: errors/node_empty.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <diffuse>"},
        {"closing_tag_mismatch",
         "Fatal error in mtl-XML file: 'errors/closing_tag_mismatch.mtl': Input XML is not well formed (line 5, column "
         "10: invalid closing tag name)"},
        {"node_words",
         "ERROR in XML mtl lib file: Node can only have single or three floats in it\n"
         "File name: errors/node_words.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">"},
        {"not_well_formed",
         "Fatal error in mtl-XML file: 'errors/not_well_formed.mtl': Input XML is not well formed (line 1, column 42: "
         "invalid closing tag name)"},
        {"orientation_mode",
         "ERROR in XML mtl lib file: Invalid anisotropy rotation mode. Allowed values are: 'Object', 'UVW'.\n"
         "File name: errors/orientation_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <reflect>\n"
         "            <anisotropyOrientationMode>"},
        {"portal_word",
         "ERROR in XML mtl lib file: Element value mismatch. Expected boolean, got: 'yes'\n"
         "File name: errors/portal_word.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <portal>"},
        {"projection_mode",
         "ERROR in XML mtl lib file: Invalid projection mode. Allowed values are: 'Backplate', 'Environment', 'None', \n"
         "File name: errors/projection_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"ShadowCatcher\">\n"
         "         <projectionMode>"},
        {"rayswitcher_empty_slot",
         "ERROR in XML mtl lib file: XML material definition is empty\n"
         "File name: errors/rayswitcher_empty_slot.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"Rayswitcher\">\n"
         "         <refract>"},
        {"redefine_map",
         "ERROR in XML mtl lib file: Attempting to redefine map: wood_GRAIN\n"
         "File name: errors/redefine_map.mtl\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"wood_GRAIN\">[2]"},
        {"redefine_material",
         "Fatal error in mtl-XML file: 'errors/redefine_material.mtl': Attempting to redefine material: PAINT"},
        {"reference_later_map",
         "ERROR in XML mtl lib file: Reference to undefined map: 'second'\n"
         "File name: errors/reference_later_map.mtl\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"first\">\n"
         "      <map class=\"reference\">"},
        {"reference_later_material",
         "ERROR in XML mtl lib file: Reference to undefined material: 'second'\n"
         "File name: errors/reference_later_material.mtl\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"first\">\n"
         "      <material class=\"reference\">"},
        {"reference_self",
         "ERROR in XML mtl lib file: Reference to undefined map: 'self'\n"
         "File name: errors/reference_self.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"self\">\n"
         "      <map class=\"reference\">"},
        {"reflect_without_ior",
         "ERROR in XML mtl lib file: Missing mandatory child element(s) 'ior': required at least 1 element, but only 0 are present\n"
         "File name: errors/reflect_without_ior.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"native\">\n"
         "         <reflect>"},
        {"root_attribute",
         "ERROR in XML mtl lib file: Element cannot have attributes, instead it has 1\n"
         "File name: errors/root_attribute.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib version=\"2\">"},
        {"shading_mode",
         "ERROR in XML mtl lib file: Invalid shading mode. Allowed values are: 'Final', 'Composite', 'FinalNoAlpha', \n"
         "File name: errors/shading_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"ShadowCatcher\">\n"
         "         <shadingMode>"},
        {"solid_with_uvmap",
         "ERROR in XML mtl lib file: Element expected to be leaf, instead it has 1 children\n"
         "File name: errors/solid_with_uvmap.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"solid\">"},
        {"solid_words",
         "ERROR in XML mtl lib file: Invalid 'Solid' color declaration - must have value of either RGB or float\n"
         "File name: errors/solid_words.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"solid\">"},
        {"switcher_without_base",
         "ERROR in XML mtl lib file: Missing mandatory child element(s) 'base': required at least 1 element, but only 0 are present\n"
         "File name: errors/switcher_without_base.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"raySwitcher\">"},
        {"texture_broken",
         "Fatal error in mtl-XML file: 'errors/texture_broken.mtl': Texture with file name: 'errors/broken.png' could not be read: Failed to load image: its PNG data is damaged or cut short"},
        {"texture_missing",
         "Fatal error in mtl-XML file: 'errors/texture_missing.mtl': Texture with file name: 'errors/a.png' not found/not accesible"},
        {"two_roots",
         "Fatal error in mtl-XML file: 'errors/two_roots.mtl': Input XML must contain a single root element called 'mtlLib'"},
        {"unknown_definition",
         "ERROR in XML mtl lib file: Unknown child element: 'textureDefinition', allowed children: 'mapDefinition', 'materialDefinition'\n"
         "File name: errors/unknown_definition.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>"},
        {"uvmap_attribute",
         "ERROR in XML mtl lib file: Element cannot have attributes, instead it has 1\n"
         "File name: errors/uvmap_attribute.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"text\">\n"
         "         <uvMap id=\"1\">"},
        {"uvmap_blur_point",
         "ERROR in XML mtl lib file: Element value mismatch. Expected decimal number, got: '.5'\n"
         "File name: errors/uvmap_blur_point.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"text\">\n"
         "         <uvMap>\n"
         "            <blur>"},
        {"uvmap_enviro_mode",
         "ERROR in XML mtl lib file: Unknown enviro mapping mode. Allowed values are: 'Spherical', 'Screen', \n"
         "File name: errors/uvmap_enviro_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"text\">\n"
         "         <uvMap>\n"
         "            <enviroMode>"},
        {"uvmap_mode",
         "ERROR in XML mtl lib file: Unknown mapping mode. Allowed values are: 'uvw', 'world', 'local', 'forceEnviro', \n"
         "File name: errors/uvmap_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"text\">\n"
         "         <uvMap>\n"
         "            <mode>"},
        {"uvmap_without_mode",
         "ERROR in XML mtl lib file: Missing mandatory child element(s) 'mode': required at least 1 element, but only 0 are present\n"
         "File name: errors/uvmap_without_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"raySwitcher\">\n"
         "         <uvMap>"},
        {"uvmap_wrap_u",
         "ERROR in XML mtl lib file: Unknown U wrap mode. Allowed values are: 'Clamp', 'Repeat', 'Mirror', \n"
         "File name: errors/uvmap_wrap_u.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"text\">\n"
         "         <uvMap>\n"
         "            <wrapModeU>"},
        {"uvmap_wrap_v",
         "ERROR in XML mtl lib file: Unknown V wrap mode. Allowed values are: 'Clamp', 'Repeat', 'Mirror', \n"
         "File name: errors/uvmap_wrap_v.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"text\">\n"
         "         <uvMap>\n"
         "            <wrapModeV>"},
        {"layered_layer_attribute",
         "ERROR in XML mtl lib file: Element cannot have attributes, instead it has 1\n"
         "File name: errors/layered_layer_attribute.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"a\">\n"
         "      <material class=\"layered\">\n"
         "         <layer id=\"1\">"},
        {"layered_without_base", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'base': "
                                 "required at least 1 element, but only 0 are present\n"
                                 "File name: errors/layered_without_base.mtl\n"
                                 "Line: 1\n"
                                 "XML tree path:\n"
                                 "<mtlLib>\n"
                                 "   <materialDefinition name=\"a\">\n"
                                 "      <material class=\"Layered\">"},
        {"layered_empty_base", "ERROR in XML mtl lib file: Layered material: the base has no material\n"
                               "File name: errors/layered_empty_base.mtl\n"
                               "Line: 1\n"
                               "XML tree path:\n"
                               "<mtlLib>\n"
                               "   <materialDefinition name=\"a\">\n"
                               "      <material class=\"Layered\">"},
        {"wire_without_base", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'base': "
                              "required at least 1 element, but only 0 are present\n"
                              "File name: errors/wire_without_base.mtl\n"
                              "Line: 1\n"
                              "XML tree path:\n"
                              "<mtlLib>\n"
                              "   <mapDefinition name=\"a\">\n"
                              "      <map class=\"Wire\">"},
        {"ao_exclude_mode",
         "ERROR in XML mtl lib file: Invalid exclude mode - allowed values are: 'List', 'Same', 'Other', \n"
         "File name: errors/ao_exclude_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"ao\">\n"
         "         <excludeMode>"},
        {"ao_without_distance", "ERROR in XML mtl lib file: Missing mandatory child element(s) "
                                "'maxDistance': required at least 1 element, but only 0 are present\n"
                                "File name: errors/ao_without_distance.mtl\n"
                                "Line: 1\n"
                                "XML tree path:\n"
                                "<mtlLib>\n"
                                "   <mapDefinition name=\"a\">\n"
                                "      <map class=\"AO\">"},
        {"round_edges_samples",
         "ERROR in XML mtl lib file: Element value mismatch. Expected unsigned integer, got: '-3'\n"
         "File name: errors/round_edges_samples.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"roundEdges\">\n"
         "         <samples>"},
        {"fresnel_without_ior", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'ior': "
                                "required at least 1 element, but only 0 are present\n"
                                "File name: errors/fresnel_without_ior.mtl\n"
                                "Line: 1\n"
                                "XML tree path:\n"
                                "<mtlLib>\n"
                                "   <mapDefinition name=\"a\">\n"
                                "      <map class=\"fresnel\">"},
        {"checker_with_phase",
         "ERROR in XML mtl lib file: Unknown child element: 'phase', allowed children: 'size', 'uvMap'\n"
         "File name: errors/checker_with_phase.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"checker\">"},
        {"gradient_mode",
         "ERROR in XML mtl lib file: Unknown mode: 'w'. Allowed values are: 'u', 'v', 'radial', \n"
         "File name: errors/gradient_mode.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"gradient\">\n"
         "         <mode>"},
        {"noise_type",
         "ERROR in XML mtl lib file: Unknown mode: 'worley'. Allowed values are: 'perlin', 'cellular', \n"
         "File name: errors/noise_type.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"noise\">\n"
         "         <type>"},
        {"sky_without_ground", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'groundColor': "
                               "required at least 1 element, but only 0 are present\n"
                               "File name: errors/sky_without_ground.mtl\n"
                               "Line: 1\n"
                               "XML tree path:\n"
                               "<mtlLib>\n"
                               "   <mapDefinition name=\"a\">\n"
                               "      <map class=\"sky\">"},
        {"data_mode", "ERROR in XML mtl lib file: Unknown mode: 'depth'. Allowed values are: 'uvw', "
                      "'shadingNormal', 'geometryNormal', 'dotProduct', 'zDepth', 'dUvw', \n"
                      "File name: errors/data_mode.mtl\n"
                      "Line: 1\n"
                      "XML tree path:\n"
                      "<mtlLib>\n"
                      "   <mapDefinition name=\"a\">\n"
                      "      <map class=\"data\">\n"
                      "         <mode>"},
        {"falloff_without_axis", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'axis': "
                                 "required at least 1 element, but only 0 are present\n"
                                 "File name: errors/falloff_without_axis.mtl\n"
                                 "Line: 1\n"
                                 "XML tree path:\n"
                                 "<mtlLib>\n"
                                 "   <mapDefinition name=\"a\">\n"
                                 "      <map class=\"falloff\">"},
        {"mix_operation", "ERROR in XML mtl lib file: Unknown operation: 'blend'mix', 'add', 'sub', 'mul', \n"
                          "File name: errors/mix_operation.mtl\n"
                          "Line: 1\n"
                          "XML tree path:\n"
                          "<mtlLib>\n"
                          "   <mapDefinition name=\"a\">\n"
                          "      <map class=\"mix\">\n"
                          "         <operation>"},
        {"mix_without_amount", "ERROR in XML mtl lib file: amountB node is required with mix operation\n"
                               "File name: errors/mix_without_amount.mtl\n"
                               "Line: 1\n"
                               "XML tree path:\n"
                               "<mtlLib>\n"
                               "   <mapDefinition name=\"a\">\n"
                               "      <map class=\"mix\">"},
        {"channel_source", "ERROR in XML mtl lib file: Unknown channel source: 'Red'. Allowed values are: "
                           "'R', 'G', 'B', 'A', 'RgbIntensity', 'One', \n"
                           "File name: errors/channel_source.mtl\n"
                           "Line: 1\n"
                           "XML tree path:\n"
                           "<mtlLib>\n"
                           "   <mapDefinition name=\"a\">\n"
                           "      <map class=\"channel\">\n"
                           "         <gSource>"},
        {"curve_point_attribute",
         "ERROR in XML mtl lib file: Unknown atrribute: 'at', allowed attributes: 'position'\n"
         "File name: errors/curve_point_attribute.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"curve\">\n"
         "         <point position=\"1\" at=\"2\">[2]"},
        {"curve_one_point", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'point': required "
                            "at least 2 elements, but only 1 are present\n"
                            "File name: errors/curve_one_point.mtl\n"
                            "Line: 1\n"
                            "XML tree path:\n"
                            "<mtlLib>\n"
                            "   <mapDefinition name=\"a\">\n"
                            "      <map class=\"curve\">"},
        {"interpolation_position", "ERROR in XML mtl lib file: Missing required float attribute: 'position'\n"
                                   "File name: errors/interpolation_position.mtl\n"
                                   "Line: 1\n"
                                   "XML tree path:\n"
                                   "<mtlLib>\n"
                                   "   <mapDefinition name=\"a\">\n"
                                   "      <map class=\"interpolation\">\n"
                                   "         <point position=\"abc\">[2]"},
        {"tone_multiplier_one_number",
         "ERROR in XML mtl lib file: Element value mismatch. Expected three numbers, got: '2'\n"
         "File name: errors/tone_multiplier_one_number.mtl\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <mapDefinition name=\"a\">\n"
         "      <map class=\"toneMap\">\n"
         "         <multiplier>"},
        {"front_back_without_back", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'back': "
                                    "required at least 1 element, but only 0 are present\n"
                                    "File name: errors/front_back_without_back.mtl\n"
                                    "Line: 1\n"
                                    "XML tree path:\n"
                                    "<mtlLib>\n"
                                    "   <mapDefinition name=\"a\">\n"
                                    "      <map class=\"frontBack\">"},
        {"normal_without_child", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'child': "
                                 "required at least 1 element, but only 0 are present\n"
                                 "File name: errors/normal_without_child.mtl\n"
                                 "Line: 1\n"
                                 "XML tree path:\n"
                                 "<mtlLib>\n"
                                 "   <mapDefinition name=\"a\">\n"
                                 "      <map class=\"normal\">"},
        {"select_mode", "ERROR in XML mtl lib file: Invalid mode. Allowed values:'Material', 'Instance', "
                        "'MaterialId', 'Primitive', \n"
                        "File name: errors/select_mode.mtl\n"
                        "Line: 1\n"
                        "XML tree path:\n"
                        "<mtlLib>\n"
                        "   <mapDefinition name=\"a\">\n"
                        "      <map class=\"select\">\n"
                        "         <mode>"},
        {"select_one_item", "ERROR in XML mtl lib file: Missing mandatory child element(s) 'item': required "
                            "at least 2 elements, but only 1 are present\n"
                            "File name: errors/select_one_item.mtl\n"
                            "Line: 1\n"
                            "XML tree path:\n"
                            "<mtlLib>\n"
                            "   <mapDefinition name=\"a\">\n"
                            "      <map class=\"select\">"},
        {"wrong_root",
         "Fatal error in mtl-XML file: 'errors/wrong_root.mtl': Input XML must contain a single root element called 'mtlLib'"},
    };
    for (const Case& c : cases) {
        Libraries libraries;
        const std::string path = std::string("errors/") + c.file + ".mtl";
        const std::string text = readText(DATA + "/" + path);
        ASSERT_FALSE(text.empty()) << path;
        std::string expected = c.message;
        if (const std::size_t at = expected.find("@DATA@"); at != std::string::npos) {
            expected.replace(at, 6, DATA);
        }
        EXPECT_EQ(libraries.error(text.c_str(), path.c_str()), expected) << path;
    }
}


TEST(MtlParserXmlTest, LibrariesShareTheSceneTablesInReadingOrder) {
    Libraries libraries;
    EXPECT_EQ(libraries.error("<mtlLib><!-- nothing --></mtlLib>"), "");
    EXPECT_TRUE(libraries.maps.empty());
    EXPECT_TRUE(libraries.materials.empty());

    // A map definition after a material definition is still read first; a MTLLIB root is mtlLib.
    EXPECT_EQ(libraries.error("<MTLLIB>"
                              "<materialDefinition name='a'><material class='native'><diffuse>"
                              "<map class='reference'>later</map></diffuse></material></materialDefinition>"
                              "<mapDefinition name='later'>0.25</mapDefinition></MTLLIB>"),
              "");
    // A later library uses what earlier ones defined and redefines none of it.
    EXPECT_EQ(libraries.error("<mtlLib><materialDefinition name='b'><material class='reference'>A</material>"
                              "</materialDefinition></mtlLib>"),
              "");
    EXPECT_EQ(libraries.material("b"), libraries.material("a"));
    EXPECT_EQ(libraries.error("<mtlLib><mapDefinition name='c'>1</mapDefinition>"
                              "<materialDefinition name='A'><material class='native'/></materialDefinition></mtlLib>"),
              "Fatal error in mtl-XML file: 'library/inline.mtl': Attempting to redefine material: A");
    // The definitions read before the failure stay.
    EXPECT_EQ(libraries.maps.count(u"c"), 1u);
    EXPECT_EQ(libraries.error("<mtlLib><mapDefinition name='LATER'>1</mapDefinition></mtlLib>").substr(0, 65),
              "ERROR in XML mtl lib file: Attempting to redefine map: LATER\nFile");
}

TEST(MtlParserXmlTest, MissingLibraryFile) {
    Libraries libraries;
    ParserState state(ParserStateBase::KIND_MTL, FilePath(u"library/none.mtl"), nullptr, dataFiles());
    try {
        MtlParserXml::parseFile(state);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), u"Fatal error in mtl-XML file: 'library/none.mtl': File does not exist/is not accessible");
    }
}

TEST(MtlParserXmlTest, FilesResolveAgainstTheLibraryFolderWhateverTheWorkingDirectory) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path("/");
    Libraries libraries;
    EXPECT_NO_THROW(libraries.read("library/maps.mtl"));
    EXPECT_NO_THROW(libraries.read("library/materials.mtl"));
    std::filesystem::current_path(before);
    const auto* full = dynamic_cast<const NativeMtl*>(libraries.material("full"));
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->data.emission.ies);

    // A mirror stays a reflection.
    EXPECT_EQ(libraries.error("<mtlLib><materialDefinition name='mirrored'><material class='native'><emission>"
                              "<color>1</color><ies><file>../ies/spot.ies</file><tm>-1 0 0 0 0 1 0 0 0 0 1 0</tm>"
                              "</ies></emission></material></materialDefinition></mtlLib>"),
              "");
    const auto* mirrored = dynamic_cast<const NativeMtl*>(libraries.material("mirrored"));
    ASSERT_NE(mirrored, nullptr);
    EXPECT_TRUE(mirrored->data.emission.ies);
    EXPECT_EQ(mirrored->data.emission.iesOrientation.getValue(0.5f)(0, 0), -1.f);
}

TEST(MtlParserXmlTest, ByteOrderMarksAreDetected) {
    TestDirectory folder;
    const std::u16string text = u"\uFEFF<mtlLib><mapDefinition name='grey'>0.5</mapDefinition></mtlLib>";
    std::ofstream(folder.native() / "utf16.mtl", std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
    ParserState state(ParserStateBase::KIND_MTL, FilePath(u"utf16.mtl"), nullptr,
                      SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::DirectoryVfs>(folder.path())));
    MtlParserXml::parseFile(state);
    ASSERT_EQ(state.namedMaps->count(u"GREY"), 1u);
    EXPECT_EQ(state.namedMaps->at(u"grey").getColor().g(), 0.5f);
}

/// What the scene's instances make of a material set: the material each ray type sees.
std::vector<const Abstract::Material*> seenByRayTypes(const IMaterialSet& set) {
    Scene scene;
    IGeometryGroup* group = scene.createGeometryGroup(1);
    auto* instance = static_cast<SceneInstance*>(group->addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 0, nullptr));
    instance->addMaterial(set);
    std::vector<const Abstract::Material*> seen;
    for (int k = 0; k < RAY_TYPE_COUNT; ++k) {
        seen.push_back(instance->getMaterial(0, k));
    }
    return seen;
}

TEST(MtlParserXmlTest, RaySwitchingSetsStayVisibleWhereAnElementIsAbsent) {
    Libraries libraries;
    libraries.read("library/maps.mtl");
    libraries.read("library/materials.mtl");
    const Abstract::Material* plain = libraries.material("plain");
    const Abstract::Material* full = libraries.material("full");
    // The exported form of an ordinary single-material set: only "normal".
    using Seen = std::vector<const Abstract::Material*>;
    EXPECT_EQ(seenByRayTypes(libraries.materials.at(u"only_normal")), Seen(4, plain));
    // Base, reflect, refract, direct: refract falls back to the base material.
    const Seen switched = seenByRayTypes(libraries.materials.at(u"switched"));
    EXPECT_EQ(switched[0], full);
    EXPECT_EQ(switched[1], plain);
    EXPECT_EQ(switched[2], full);
    EXPECT_NE(switched[3], nullptr);
    EXPECT_NE(switched[3], full);
    // Nothing to stand for: invisible to every ray type.
    EXPECT_EQ(libraries.error("<mtlLib><materialDefinition name='none'><material class='Rayswitcher'/>"
                              "</materialDefinition><materialDefinition name='nested'><material class='RaySwitcher'>"
                              "<reflect><material class='reference'>switched</material></reflect></material>"
                              "</materialDefinition></mtlLib>"),
              "");
    EXPECT_EQ(seenByRayTypes(libraries.materials.at(u"none")), Seen(4, nullptr));
    // A sub-material gives its base slot only.
    EXPECT_EQ(seenByRayTypes(libraries.materials.at(u"nested")), (Seen{nullptr, full, nullptr, nullptr}));
}

TEST(MtlParserXmlTest, ScalarsAndFlags) {
    Libraries libraries;
    EXPECT_EQ(libraries.error("<mtlLib><materialDefinition name='a'><material CLASS='NATIVE'>"
                              "<portal>\n  TRUE\n</portal><castsShadows> 0 </castsShadows>"
                              "<emission><color>1</color><glossiness>sharp</glossiness></emission>"
                              "</material></materialDefinition></mtlLib>"),
              "");
    const auto* material = dynamic_cast<const NativeMtl*>(libraries.material("a"));
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->data.portal);
    EXPECT_FALSE(material->data.castsShadows);
    // Not a number, not checked: the reader's result is kept.
    EXPECT_EQ(material->data.emission.glossiness, 0.f);
    const IMaterialSet& set = libraries.materials.at(u"a");
    for (int k = 0; k < RAY_TYPE_COUNT; ++k) {
        EXPECT_TRUE(set.visible[k]);
        EXPECT_EQ(bool(set.materials[k]), k == 0);
    }
}

TEST(MtlParserXmlTest, AMaterialElementOfAnotherName) {
    ParserState state(ParserStateBase::KIND_SCENE, FilePath(u"scene.scn"), nullptr, dataFiles());
    const XmlReaderNode document(u"<scene><globalMedium><mtl class='native'/></globalMedium></scene>");
    const XmlReaderNode& medium = *document.getChild(u"scene")->getChild(u"globalMedium");
    const XmlValidator validator(u"XML Scene", state.path);
    try {
        MtlParserXml::parseMaterial(state, validator, medium.getChild(u"mtl"), medium);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), u"ERROR in XML Scene file: expected 'material' element, got: 'mtl'\nFile name: scene.scn\nLine: 1\n"
                                  u"XML tree path:\n<scene>\n   <globalMedium>\n      <mtl class=\"native\">");
    }
    try {
        MtlParserXml::parseMaterial(state, validator, nullptr, medium);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), u"ERROR in XML Scene file: XML material definition is empty\nFile name: scene.scn\nLine: 1\n"
                                  u"XML tree path:\n<scene>\n   <globalMedium>");
    }
}

} // namespace
} // namespace Velmix
