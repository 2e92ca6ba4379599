#include "standalone/MaterialPreview.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"
#include "core/api/FrameShape.h"
#include "core/api/HostRenderInfo.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IRenderElement.h"
#include "core/api/IScene.h"
#include "core/api/MaterialPreviewParams.h"
#include "core/api/PixelRect.h"
#include "core/api/SettingIds.h"
#include "standalone/NullLogger.h"
#include "standalone/OutputSaving.h"
#include "standalone/StandaloneSettings.h"
#include "standalone/parsers/MtlParserXml.h"
#include "standalone/parsers/ParserState.h"

#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

namespace Velmix::MaterialPreview {

namespace {

/// The core, its logger and frame buffer for the whole loop, gone on every way out.
struct PreviewCore {
    ICore* core = ICore::createInstance(u"MtlPreview");
    NullLogger logger{core->getStats()};
    IFrameBuffer* frameBuffer = nullptr;

    PreviewCore() {
        try {
            frameBuffer = core->createFrameBuffer();
        } catch (...) {
            ICore::destroyInstance(core);
            throw;
        }
    }
    ~PreviewCore() {
        core->destroyFrameBuffer(frameBuffer);
        ICore::destroyInstance(core);
    }
    PreviewCore(const PreviewCore&) = delete;
    PreviewCore& operator=(const PreviewCore&) = delete;
};

/// Renders the scene once on this thread; the session ends and the scene goes on every way out.
void render(PreviewCore& preview, IScene* scene, StandaloneSettings& settings) {
    struct Cleanup {
        PreviewCore& preview;
        IScene* scene;
        bool session = false;
        ~Cleanup() {
            try {
                if (session) {
                    preview.core->endSession();
                }
            } catch (...) {
                // The render's own error, if any, is the one that matters.
            }
            preview.core->destroyScene(scene);
        }
    } cleanup{preview, scene};
    preview.core->beginSession(scene, &settings, preview.frameBuffer, &preview.logger, HostRenderInfo());
    cleanup.session = true;
    preview.core->renderFrame();
    cleanup.session = false;
    preview.core->endSession();
}

} // namespace

void run(std::istream& in, std::ostream& out, const FilePath& root) {
    in.imbue(std::locale::classic());
    StandaloneSettings settings;
    PreviewCore preview;
    MaterialPreviewParams params;
    params.objectType = 1;
    params.size = 100.f;
    params.lightsSize = 1.f;
    params.lightsIntensity = 1.f;
    params.checkerBackground = true;
    const SharedPtr<Io::Abstract::VirtualFileSystem> files(new Io::DirectoryVfs(root));

    while (in.good()) {
        // Nothing but white space before the end: the caller is done.
        in >> std::ws;
        if (in.eof()) {
            break;
        }
        float quality = 0.f;
        int width = 0;
        int height = 0;
        std::string fileName;
        in >> quality >> width >> height >> fileName;
        if (!in.good()) {
            throw Exception(u"Wrong stdin input");
        }
        // The quality a host can ask for (its setting's range): beyond it a preview would never end.
        if (!(quality >= MIN_QUALITY && quality <= MAX_QUALITY)) {
            std::ostringstream text;
            text.imbue(std::locale::classic());
            text << quality;
            throw Exception(u"Illegal value of the preview quality: '" + String::fromUtf8(text.str()) +
                            u"'; required: Between 0.01 and 99");
        }
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(width));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(height));

        std::string definition;
        for (int c = in.get(); c != std::char_traits<char>::eof() && c != 0; c = in.get()) {
            if (definition.size() == MAX_DEFINITION_BYTES) {
                throw Exception(u"The material definition is longer than " +
                                toString(std::int64_t(MAX_DEFINITION_BYTES >> 20)) + u" MiB");
            }
            definition.push_back(char(c));
        }

        // An image file that cannot be written fails before the render, not after it.
        const FilePath imageFile(String::fromUtf8(fileName));
        OutputSaving::checkOutput(imageFile);

        ParserState state(ParserStateBase::KIND_MTL, FilePath(u"STDIN"), &preview.logger, files);
        state.sceneSettings = &settings;
        // Positions in messages count in the definition as the caller sent it.
        const String open(u"<mtlLib>");
        const String close(u"</mtlLib>");
        state.leadingColumns = open.length();
        state.trailingCharacters = close.length();
        MtlParserXml::parse(state, open + String::fromUtf8(definition) + close);
        const auto found = state.namedMaterials->find(String(u"0"));
        if (found == state.namedMaterials->end()) {
            throw Exception(u"Material '0' not found in preview definition");
        }
        params.quality = quality;
        params.materials = Array<IMaterialSet>{found->second};

        IScene* scene = preview.core->createScene();
        try {
            preview.core->setupMaterialPreview(params, scene, &settings);
        } catch (...) {
            preview.core->destroyScene(scene);
            throw;
        }
        FrameShape frame;
        try {
            // Refuses a frame too large for the memory before anything is allocated for it.
            frame = preview.core->setupFrame(&settings, preview.frameBuffer, Array<SharedPtr<IRenderElement>>(),
                                             &preview.logger);
        } catch (...) {
            preview.core->destroyScene(scene);
            throw;
        }
        render(preview, scene, settings);

        const int flags =
            IFrameBuffer::READ_PARALLEL | IFrameBuffer::READ_COLOR_MAPPED | IFrameBuffer::READ_FLIP_ROWS;
        OutputSaving::writeImage(
            FilePath(String::fromUtf8(fileName)),
            preview.frameBuffer->getBitmap(IFrameBuffer::ELEMENT_BEAUTY, flags, PixelRect()), false);
        out << '.';
        out.flush();

        preview.frameBuffer->clearRegion(frame.region, true);
    }
}

} // namespace Velmix::MaterialPreview
