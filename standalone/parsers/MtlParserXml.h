#pragma once
// Reader of material libraries: an XML document whose root "mtlLib" holds named map definitions
// and named material definitions. The definitions go into the scene's shared tables of the
// parser state, so a library can use what libraries read before it defined and can redefine
// none of it. Every error ends the read with an Exception; definitions entered before it stay.
//
//   <mtlLib>
//     <mapDefinition name="red">1 0 0</mapDefinition>
//     <materialDefinition name="paint">
//       <material class="native"><diffuse><map class="reference">red</map></diffuse></material>
//     </materialDefinition>
//   </mtlLib>
//
// All map definitions of a file are read before its material definitions, each in document
// order; a definition is entered after it has been read, so references reach only definitions
// before them.
//
// Material classes: "reference" (a named material), "native" (NativeMtlData), "Rayswitcher"
// (one material per ray type), "Layered" (LayeredMtlData: a <base> material and one or more
// <layer>s, each a <material> with its <weight>), "ShadowCatcher" (ShadowCatcherMtlData), "None"
// (no material: a Rayswitcher slot of class None does not see the surface). A native material's
// "visibleInMasks" and "gBufferId" are what the render elements see of it.

#include "standalone/parsers/NamedTables.h"

#include "core/api/IMaterialSet.h"
#include "core/api/TextureShader.h"

#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <vector>

namespace Velmix {

namespace Io::Abstract {
class VirtualFileSystem;
}

class ParserStateBase;
class ParserState;
class XmlReaderNode;
class XmlValidator;

class MtlParserXml {
public:
    /// The kind named by the validator's messages.
    static const char16_t VALIDATOR_KIND[]; ///< "XML mtl lib"

    MtlParserXml() = delete;

    /// A texture map's shader waiting for its image, with the configuration prepared for it.
    struct TextureTarget {
        /// Not owned: the map owns it and outlives the read.
        TextureShader* shader;
        /// Its image is set at the load.
        TextureShader::Config config;
    };

    /// The loads of one texture file of a library.
    struct TextureLoadRequest {
        FilePath file;
        std::vector<TextureTarget> targets;

        /// Gets the (cached) image of the file and configures every target with it; an image
        /// that is missing or cannot be decoded is a fatal error of the state.
        void load(const ParserStateBase& state, const Io::Abstract::VirtualFileSystem& fileSystem) const;
    };

    /// Reads one library text into the state's tables, then loads the textures its maps asked
    /// for, each file once. Throws Exception on every error: fatal reports of the state for the
    /// document as a whole, a redefined material and a missing texture, validator failures for
    /// everything inside.
    static void parse(ParserState& state, const String& text);

    /// Reads the state's file through its file system (byte-order mark detected) and parses it.
    /// A file that cannot be opened is the fatal error "File does not exist/is not accessible".
    static void parseFile(ParserState& state);

    /// Reads a "material" element into a material set. element may be null: then the failure
    /// "XML material definition is empty" names holder, the element that should have held it.
    /// A native or shadow-catcher material takes name (the definition's) when it is not empty,
    /// else the default name "Material".
    static IMaterialSet parseMaterial(ParserState& state, const XmlValidator& validator, const XmlReaderNode* element,
                                      const XmlReaderNode& holder, const String& name = String());
};

} // namespace Velmix
