// Geometry groups of the scene file: objects (spheres, volume fractals, OBJ and mesh files) and
// instances (material lists and transforms, each transform one instance with an optional name).
//
//   <geometryGroup>
//     <object class="sphere"><materialId>0</materialId></object>
//     <object class="volumeFractal"><materialId>1</materialId><type>Mandelbox</type>
//       <mandelBox><r>0.5</r><s>2</s><f>1</f></mandelBox></object>
//     <object class="file">geometry/group0.obj</object>
//     <instance><material class="reference">paint</material><material>...</material>
//       <transform name="lamp">1 0 0 0 0 1 0 0 0 0 1 0</transform></instance>
//   </geometryGroup>
//
// A group may take triangles from several files; each file's indices count from its own first
// element. With more than one file, each is read into a stage of its own and their triangles are
// added once all are read, with one mapping layout for the group (GeometryFileStage.h). The
// group's "displacement" elements (DisplacementReader.h) queue the files' triangles for
// displacement.

#include "standalone/parsers/SceneParserXml.h"

#include "standalone/SceneJob.h"
#include "standalone/maps/EnumTables.h"
#include "standalone/maps/ValueConversion.h"
#include "standalone/parsers/AnimatedValueReader.h"
#include "standalone/parsers/DisplacementReader.h"
#include "standalone/parsers/GeometryFileStage.h"
#include "standalone/parsers/MtlParserXml.h"
#include "standalone/parsers/ParserState.h"

#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/api/IScene.h"
#include "core/api/SphereData.h"
#include "core/api/VolumeFractalData.h"

#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <memory>
#include <vector>

namespace Velmix {

namespace {

using F = XmlValidatorFlags;

constexpr EnumEntry FRACTAL_TYPES[] = {{u"Mandelbulb", VolumeFractalData::MANDELBULB},
                                       {u"Mandelbox", VolumeFractalData::MANDELBOX},
                                       {u"Texmap", VolumeFractalData::DENSITY_MAP}};

} // namespace

void SceneParserXml::readGeometryGroup(const XmlValidator& validator, const XmlReaderNode& node, int id) {
    constexpr int ANY = XmlValidator::UNLIMITED;
    validator.validateChildren(node, {{u"instance", 1, ANY, F::COMPOUND},
                                      {u"object", 1, ANY, {}},
                                      {u"displacement", 0, ANY, F::COMPOUND}});
    validator.validateNode(node, F::NO_ATTRIBUTES | F::COMPOUND);

    IGeometryGroup& group = *job->scene->createGeometryGroup(id);
    ParserState materials(KIND_MTL, path, logger, fileSystem);
    prepareMaterialState(materials);
    const std::vector<DisplacementEntry> displacements = readDisplacements(materials, validator, node);

    DisplacingGroup target(group, displacements);
    int fileCount = 0;
    for (const XmlReaderNode& object : node.getAllChildren(u"object")) {
        String className;
        object.tryGetAttribute(u"class", className);
        fileCount += className.equalsIgnoreCase(u"file") ? 1 : 0;
    }
    // One file fills the group directly; several go through stages.
    std::vector<std::unique_ptr<GeometryFileStage>> stages;
    for (const XmlReaderNode& object : node.getAllChildren(u"object")) {
        String className;
        object.tryGetAttribute(u"class", className);
        if (className.equalsIgnoreCase(u"sphere")) {
            validator.validateChildren(object, {{u"materialId", 1, 1, F::UINT}});
            validator.validateNode(object, F::COMPOUND);
            SphereData sphere;
            readChild(object, u"materialId", sphere.materialId);
            group.addPrimitive(sphere);
        } else if (className.equalsIgnoreCase(u"volumeFractal")) {
            validator.validateChildren(object, {
                                                   {u"materialId", 1, 1, F::LEAF | F::UINT},
                                                   {u"type", 1, 1, F::LEAF | F::TEXT},
                                                   {u"iterations", 0, 1, F::LEAF | F::UINT},
                                                   {u"rayMarchingSteps", 0, 1, F::LEAF | F::UINT},
                                                   {u"mandelBox", 0, 1, {}},
                                                   {u"mandelBulb", 0, 1, {}},
                                               });
            validator.validateNode(object, F::COMPOUND);
            VolumeFractalData fractal;
            readChild(object, u"materialId", fractal.materialId);
            readChild(object, u"iterations", fractal.iterations);
            readChild(object, u"rayMarchingSteps", fractal.rayMarchingSteps);
            const XmlReaderNode* type = object.getChild(u"type");
            const int value = Detail::enumFromString(FRACTAL_TYPES, type->getValue());
            if (value == ENUM_NO_MATCH) {
                validator.fail(*type, u"Unknown fractal type");
            }
            fractal.type = value;
            for (const XmlReaderNode& bulb : object.getAllChildren(u"mandelBulb")) {
                readChild(bulb, u"powFactor", fractal.power);
            }
            for (const XmlReaderNode& box : object.getAllChildren(u"mandelBox")) {
                readChild(box, u"r", fractal.r);
                readChild(box, u"s", fractal.s);
                readChild(box, u"f", fractal.f);
            }
            group.addPrimitive(fractal);
        } else if (className.equalsIgnoreCase(u"file")) {
            validator.validateNode(object, F::LEAF | F::TEXT);
            const FilePath file = resolve(object.getValue());
            IGeometryGroup* into = &target;
            if (fileCount > 1) {
                stages.push_back(std::make_unique<GeometryFileStage>(target));
                into = stages.back().get();
            }
            if (file.extension().toLower() == String(u"obj")) {
                ParserStateBase(KIND_OBJ, file, logger, fileSystem).loadObj(*into);
            } else {
                ParserStateBase(KIND_MESH, file, logger, fileSystem).loadMeshFile(*into);
            }
        } else {
            validator.fail(object, u"Invalid object type: '" + className + u"'");
        }
    }
    if (!stages.empty()) {
        std::vector<const GeometryFileStage*> read;
        for (const std::unique_ptr<GeometryFileStage>& stage : stages) {
            read.push_back(stage.get());
        }
        addStagedTriangles(target, read);
    }

    for (const XmlReaderNode& instance : node.getAllChildren(u"instance")) {
        validator.validateChildren(instance, {{u"transform", 1, ANY, {}}, {u"material", 1, ANY, {}}});
        validator.validateNode(instance, F::COMPOUND);
        std::vector<IMaterialSet> sets;
        for (const XmlReaderNode& material : instance.getAllChildren(u"material")) {
            sets.push_back(MtlParserXml::parseMaterial(materials, validator, &material, instance));
        }
        for (const XmlReaderNode& transform : instance.getAllChildren(u"transform")) {
            AnimatedType<AffineTm> tm;
            if (!readAnimatedTm(transform, tm)) {
                validator.fail(transform, u"Incorrect TM declaration in an instance");
            }
            String name;
            const std::uint64_t instanceId = transform.tryGetAttribute(u"name", name) ? job->instanceNames.getId(name) : 0;
            IInstance* placed = group.addInstance(tm, instanceId, nullptr);
            for (const IMaterialSet& set : sets) {
                placed->addMaterial(set);
            }
        }
    }
}

} // namespace Velmix
