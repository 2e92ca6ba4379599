#include "standalone/parsers/ParserState.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"
#include "base/system/Lib.h"

#include <gtest/gtest.h>

#include <string>

namespace Velmix {
namespace {

/// A library state over the standalone test data; the library sits in "library/", its
/// textures in the sibling folder "textures/".
class ParserStateTest : public ::testing::Test {
protected:
    // Loads of several files run on the library's global workers.
    static void SetUpTestSuite() { Lib::startup(); }
    static void TearDownTestSuite() { Lib::shutdown(); }

    ParserState state{ParserStateBase::KIND_MTL, FilePath(u"library/lib.mtl"), nullptr,
                      SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::DirectoryVfs>(
                          FilePath(String::fromUtf8(std::string(VELMIX_TEST_DATA_DIR) + "/standalone"))))};
    TextureShader::Config config;
};

TEST_F(ParserStateTest, TexturesOfALibraryLoadOncePerFileAtTheEnd) {
    TextureShader first;
    TextureShader second;
    TextureShader third;
    TextureShader other;
    config.bumpStrength = 3.f;
    state.deferTextureLoads = true;
    state.addTextureRequest(state.resolve(u"../textures/wood.tga"), config, &first);
    state.addTextureRequest(state.resolve(u"..\\textures\\wood.tga"), config, &second);
    state.addTextureRequest(state.resolve(u"../textures/stone.tga"), config, &other);
    state.addTextureRequest(state.resolve(u"../textures/wood.tga"), config, &third);
    // The key is the generic path: both separators name one file; letter case is kept.
    state.addTextureRequest(state.resolve(u"../textures/WOOD.tga"), config, &third);
    ASSERT_EQ(state.textureRequests.size(), 3u);
    EXPECT_EQ(state.textureRequests[0].targets.size(), 3u);
    EXPECT_EQ(state.textureRequests[1].file, FilePath(u"library/../textures/stone.tga"));
    EXPECT_FALSE(first.getConfig().image);

    state.textureRequests.pop_back(); // the other-case file does not exist on this file system
    state.textureRequestIndex.erase(u"library/../textures/WOOD.tga");
    state.loadTextureRequests();
    EXPECT_TRUE(state.textureRequests.empty());
    ASSERT_TRUE(first.getConfig().image);
    EXPECT_TRUE(first.getConfig().image->isValid());
    EXPECT_EQ(first.getConfig().image.get(), second.getConfig().image.get());
    EXPECT_EQ(first.getConfig().image.get(), third.getConfig().image.get());
    EXPECT_NE(first.getConfig().image.get(), other.getConfig().image.get());
    EXPECT_EQ(second.getConfig().bumpStrength, 3.f);
}

TEST_F(ParserStateTest, AMissingTextureEndsTheLoadsWithItsName) {
    TextureShader found;
    TextureShader missing;
    state.deferTextureLoads = true;
    state.addTextureRequest(state.resolve(u"../textures/wood.tga"), config, &found);
    state.addTextureRequest(state.resolve(u"../textures/none.tga"), config, &missing);
    try {
        state.loadTextureRequests();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), u"Fatal error in mtl-XML file: 'library/lib.mtl': Texture with file name: "
                                  u"'library/../textures/none.tga' not found/not accesible");
    }
    // The other load still ran.
    EXPECT_TRUE(found.getConfig().image);
}

TEST_F(ParserStateTest, OutsideALibraryTexturesLoadAtOnce) {
    TextureShader shader;
    state.addTextureRequest(state.resolve(u"../textures/stone.tga"), config, &shader);
    EXPECT_TRUE(state.textureRequests.empty());
    ASSERT_TRUE(shader.getConfig().image);
    EXPECT_TRUE(shader.getConfig().image->isValid());
    EXPECT_THROW(state.addTextureRequest(state.resolve(u"stone.tga"), config, &shader), Exception);
}

} // namespace
} // namespace Velmix
