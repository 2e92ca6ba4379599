#include "standalone/parsers/SceneParserXml.h"

#include "standalone/SceneJob.h"
#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/SkyMap.h"
#include "standalone/maps/ValueConversion.h"
#include "standalone/parsers/ExcludedNodesReader.h"
#include "standalone/parsers/MtlParserXml.h"
#include "standalone/parsers/ParserState.h"

#include "core/api/ConfParser.h"
#include "core/api/IScene.h"
#include "core/api/SkyShader.h"
#include "core/api/Sun.h"

#include "base/common/Exception.h"
#include "base/io/TextInputStream.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace Velmix {

const char16_t SceneParserXml::VALIDATOR_KIND[] = u"XML Scene";

namespace {

using F = XmlValidatorFlags;

} // namespace

void SceneParserXml::prepareMaterialState(ParserState& state) const {
    state.namedMaps = &job->namedMaps;
    state.namedMaterials = &job->namedMaterials;
    state.instanceNames = &job->instanceNames;
    state.sceneSettings = job->settings;
    state.sceneJob = job;
}

void SceneParserXml::loadMaterialLibrary(ParserState& state, SceneJob& sceneJob) {
    state.sceneJob = &sceneJob;
    MtlParserXml::parseFile(state);
}

void SceneParserXml::parse(SceneJob& sceneJob) {
    job = &sceneJob;
    String text;
    try {
        Io::TextInputStream in(AutoPtr<Io::BinaryInputStream>(openResolved(path)), Io::TextEncoding::DETECT);
        text = in.readAll();
    } catch (const Exception&) {
        fatal(u"File does not exist/is not accessible");
    }
    const XmlReaderNode document(text);
    if (!document.isValid()) {
        fatalNotWellFormed(text);
    }
    const XmlReaderNode* root = document.getChild(u"scene");
    if (document.getNumChildren() != 1 || root == nullptr) {
        fatal(u"Input XML must contain a single root element called 'scene'");
    }

    const XmlValidator validator(VALIDATOR_KIND, path);
    constexpr int ANY = XmlValidator::UNLIMITED;
    validator.validateChildren(*root, {
                                          {u"confFile", 0, ANY, F::LEAF | F::TEXT},
                                          {u"mtlLib", 0, ANY, F::LEAF | F::TEXT},
                                          {u"sun", 0, 1, F::COMPOUND},
                                          {u"environment", 0, 1, {}},
                                          {u"globalMedium", 0, 1, {}},
                                          {u"camera", 1, 1, F::COMPOUND},
                                          {u"geometryGroup", 0, ANY, F::COMPOUND},
                                          {u"renderElement", 0, ANY, {}},
                                          {u"renderSelected", 0, 1, F::COMPOUND},
                                      });
    validator.validateNode(*root, F::NO_ATTRIBUTES | F::COMPOUND);

    // Settings files in document order: a later file overrides an earlier one.
    for (const XmlReaderNode& conf : root->getAllChildren(u"confFile")) {
        const FilePath confPath = resolve(conf.getValue());
        Io::TextInputStream in(AutoPtr<Io::BinaryInputStream>(openResolved(confPath)), Io::TextEncoding::DETECT);
        ConfParser().parseInputStream(in, job->settings, ConfParserFlag::LOG_ERRORS_AND_CONTINUE, job->logger,
                                      confPath);
    }

    // Libraries in document order: a library may use what the earlier ones defined.
    for (const XmlReaderNode& library : root->getAllChildren(u"mtlLib")) {
        ParserState state(KIND_MTL, resolve(library.getValue()), logger, fileSystem);
        prepareMaterialState(state);
        loadMaterialLibrary(state, *job);
    }

    if (const XmlReaderNode* environment = root->getChild(u"environment")) {
        ParserState state(KIND_MTL, path, logger, fileSystem);
        prepareMaterialState(state);
        job->scene->setEnvironment(parseColorOrMap(state, validator, *environment, SharedPtr<UvMapper>()));
    }

    if (const XmlReaderNode* sun = root->getChild(u"sun")) {
        readSun(validator, *sun);
    }

    if (const XmlReaderNode* medium = root->getChild(u"globalMedium")) {
        ParserState state(KIND_MTL, path, logger, fileSystem);
        prepareMaterialState(state);
        const IMaterialSet set = MtlParserXml::parseMaterial(state, validator, medium->getChild(u"material"), *medium);
        job->scene->setGlobalMedium(set.materials[0]);
    }

    // The scene's own settings files are applied, so the camera sees their image size.
    readCamera(validator, root->getChild(u"camera"));

    for (const XmlReaderNode& element : root->getAllChildren(u"renderElement")) {
        readRenderElement(validator, element);
    }

    readGeometryGroups(validator, *root);

    if (const XmlReaderNode* selection = root->getChild(u"renderSelected")) {
        job->scene->setGlobalExcludeList(readExcludedNodes(validator, *selection, job->instanceNames), true);
    }
}

void SceneParserXml::readSun(const XmlValidator& validator, const XmlReaderNode& node) {
    validator.validateChildren(node, {
                                         {u"sizeMult", 0, 1, F::LEAF | F::FLOAT},
                                         {u"color", 1, 1, F::LEAF | F::COLOR},
                                         {u"dirTo", 1, 1, F::LEAF | F::VEC3},
                                         {u"visibleDirect", 0, 1, F::LEAF | F::BOOL},
                                         {u"visibleReflect", 0, 1, F::LEAF | F::BOOL},
                                         {u"visibleRefract", 0, 1, F::LEAF | F::BOOL},
                                         {u"textured", 0, 1, F::LEAF | F::BOOL},
                                     });
    validator.validateNode(node, F::NO_ATTRIBUTES | F::COMPOUND);

    Sun sun;
    sun.dirTo = Dir(0.f, 0.f, 1.f);
    sun.color = Rgb(0.f, 0.f, 0.f);
    sun.sizeMult = 1.f;
    sun.active = true;
    sun.enabled = true;
    if (const XmlReaderNode* size = node.getChild(u"sizeMult")) {
        fromString(size->getValue(), sun.sizeMult);
    }
    fromString(node.getChild(u"color")->getValue(), sun.color);
    const XmlReaderNode* dirTo = node.getChild(u"dirTo");
    Dir direction(0.f, 0.f, 1.f);
    fromString(dirTo->getValue(), direction);
    const float length = direction.length();
    if (!(length > 0.f) || !std::isfinite(length)) {
        validator.fail(*dirTo, u"The direction to the sun must be a vector of finite, non-zero length");
    }
    sun.dirTo = Dir(direction.x() / length, direction.y() / length, direction.z() / length);
    readChild(node, u"visibleDirect", sun.visibleDirect);
    readChild(node, u"visibleReflect", sun.visibleReflect);
    readChild(node, u"visibleRefract", sun.visibleRefract);
    readChild(node, u"textured", sun.textured);
    if (sun.textured) {
        if (!(sun.sizeMult > 0.f) || !std::isfinite(sun.sizeMult)) {
            validator.fail(*node.getChild(u"sizeMult"), u"A textured sun needs a size multiplier above 0");
        }
        bakeSunTexture(sun);
    }
    job->scene->getSun() = sun;
}

void SceneParserXml::bakeSunTexture(Sun& sun) const {
    constexpr int SIZE = 200;
    const float h = Sun::PROJECTED_HALF_ANGLE;
    const float factor = (1.f - std::cos(h)) / (1.f - std::cos(sun.sizeMult * h));
    sun.texture.resize(SIZE, SIZE);
    // The disc as the scene's sky sees it (the sky map's settings), else as the default sky.
    SkyShader shader;
    const ColorOrMap environment = job->scene->getEnvironment();
    const auto* sky = dynamic_cast<const SkyMap*>(environment.getMap().get());
    shader.init(sky != nullptr ? &sky->params : nullptr, &sun);
    shader.evalSunTexture(sun.texture);
    Rgb* texels = sun.texture.data();
    for (std::int64_t i = 0; i < sun.texture.getElementsCount(); ++i) {
        texels[i] = texels[i] * factor;
    }
}

void SceneParserXml::readGeometryGroups(const XmlValidator& validator, const XmlReaderNode& root) {
    std::vector<const XmlReaderNode*> groups;
    for (const XmlReaderNode& group : root.getAllChildren(u"geometryGroup")) {
        groups.push_back(&group);
    }
    // Groups not yet started when one has failed are skipped: the read ends with that failure.
    std::atomic<bool> failed{false};
    const auto body = [&](int i) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        try {
            readGeometryGroup(validator, *groups[std::size_t(i)], i);
        } catch (const Exception& e) {
            failed = true;
            // The validator's errors name the element by its path already; the other readers'
            // (mesh files) get the group's number as that path counts: 1 for the first.
            if (e.getMessage().contains(u"\nXML tree path:\n")) {
                throw;
            }
            throw Exception(e.getMessage() + u"\nGeometry group: " + toString(i + 1));
        } catch (...) {
            failed = true;
            throw;
        }
    };
    const int count = int(groups.size());
    if (count <= 1) {
        for (int i = 0; i < count; ++i) {
            body(i);
        }
        return;
    }
    parallelFor(0, count, 1, TASK_PRIORITY_DEFAULT, Scheduler::highPriorityInstance(), Optional<int>(), body);
}

} // namespace Velmix
