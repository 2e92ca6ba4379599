// The nine bake elements of texture baking, in class-list order: their rows (output size, file
// name and type, lighting, background colour; the AO element's distance), the host's bake
// operations over those rows, and what each tells the core about itself.

#include "hostplugin/renderElements/BakeElements.h"

#include "base/common/Exception.h"
#include "core/api/AoShader.h"
#include "core/api/RenderElementData.h"
#include "host/objects/BlockClass.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace Velmix {

namespace {

using Host::ParamID;
using Data = RenderElementData;

// Declares the bake element classes as a table of descriptors, each paired with the parameter
// block that holds its rows. The table is built once, on first use, and the two functions at the
// end give the host its size and its descriptors by index. The element methods keep no state of
// their own: they read and write rows of the element's block at time 0, so the host's bake calls
// and the block cannot disagree. What differs between elements is mostly getAdditionalSettings,
// which fills in the data the core renders from.
Host::ParamDef row(ParamID id, const char16_t* name, int type, const Host::PB2Value& def, int flags = Host::P_ANIMATABLE) {
    return Host::MakeParam(id, name, type, def, flags);
}

Host::PB2Value textValue(const char16_t* text) {
    Host::PB2Value value;
    value.s = text;
    return value;
}

/// The AO element's map: white where nothing occludes within the distance.
class SimpleAoMap : public ElementMap {
public:
    // The distance is copied here, so a later change of the parameter reaches the core only
    // through a new map.
    explicit SimpleAoMap(float maxDistance) : ElementMap(u"AoBakeMap"), m_maxDistance(maxDistance) {}

protected:
    // The shader's answer is the occluded share, so it is inverted: 0.25 occluded gives a grey of
    // 0.75. Anything that is not a surface hit is black.
    Rgb elementColor(const IShadeContext& ctx) const override {
        if (!isSurfaceHit(ctx)) {
            return Rgb(0.f, 0.f, 0.f);
        }
        const float c = 1.f - m_shader.eval(ctx, m_maxDistance);
        return Rgb(c, c, c);
    }

private:
    AoShader m_shader;
    float m_maxDistance;
};

/// The elements that bake fixed shading components.
enum class Bake { BEAUTY, DIFFUSE, LIGHT };

// The set of components is a template argument, so each element is a type of its own that its
// descriptor can create without further arguments.
template <Bake B>
class ComponentsBakeElement : public BakeElementBase {
public:
    using BakeElementBase::BakeElementBase;
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        switch (B) {
        case Bake::BEAUTY:
            // Relies on the order of the component enumeration: whatever lies from DIRECT_DIFFUSE
            // to VOLUMETRIC_DIRECT, both included, is part of beauty. A component inserted between
            // them joins it without a change here.
            for (int c = Data::DIRECT_DIFFUSE; c <= Data::VOLUMETRIC_DIRECT; ++c) {
                data.components[c] = true;
            }
            break;
        case Bake::DIFFUSE:
            data.components[Data::DIRECT_DIFFUSE] = true;
            data.components[Data::INDIRECT_DIFFUSE] = true;
            break;
        case Bake::LIGHT:
            data.components[Data::EMISSION] = true;
            break;
        }
    }
};

// Selects one material colour instead of lighting components. The number is stored in eight bits,
// so Component has to stay within 0 to 255.
template <int Component>
class SourceColorBakeElement : public BakeElementBase {
public:
    using BakeElementBase::BakeElementBase;
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        data.sourceComponent = std::uint8_t(Component);
    }
};

using BeautyBakeElement = ComponentsBakeElement<Bake::BEAUTY>;
using DiffuseBakeElement = ComponentsBakeElement<Bake::DIFFUSE>;
using LightBakeElement = ComponentsBakeElement<Bake::LIGHT>;
using DiffuseColorBakeElement = SourceColorBakeElement<COMPONENT_DIFFUSE>;
using TranslucencyColorBakeElement = SourceColorBakeElement<COMPONENT_TRANSLUCENCY>;
using ReflectColorBakeElement = SourceColorBakeElement<COMPONENT_REFLECTION>;
using RefractColorBakeElement = SourceColorBakeElement<COMPONENT_REFRACTION>;
using NormalMapBakeElement = BakeElementBase;

// Serves both as the name reported to the host and as the text the lookup compares with, so the
// two cannot drift apart.
constexpr const char16_t* AO_PARAM_NAME = u"Max distance";

// Offers its distance a second time through the host's numbered parameter calls. Both ways lead to
// the same block row, and the index arguments are ignored because there is just one parameter.
class AoBakeElement : public BakeElementBase {
public:
    using BakeElementBase::BakeElementBase;
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        // Each call makes a new map from the distance the row holds now, and the shared pointer
        // owns it.
        data.map = SharedPtr<Abstract::Map>(new SimpleAoMap(m_block->GetFloat(BAKE_AO_MAX_DISTANCE, 0)));
        // The map itself answers black away from surfaces, so the miss flag is set together with
        // an opaque white as the other colour.
        data.missUsesColor = true;
        data.otherColor = Float4(1.f, 1.f, 1.f, 1.f);
    }
    int GetNParams() const override { return 1; }
    const Host::MCHAR* GetParamName1(int) override { return AO_PARAM_NAME; }
    int FindParamByName1(const Host::MCHAR* name) override {
        // Wrapping both sides in MSTR compares the texts; comparing the bare pointers would
        // compare addresses. The null test has to come first, and null gives 0 just like an
        // unknown name.
        return name && Host::MSTR(name) == Host::MSTR(AO_PARAM_NAME) ? 1 : 0;
    }
    int GetParamType(int) override { return 3; }
    Host::FPValue GetParamFPValue(int) override { return Host::FPValue::Float(m_block->GetFloat(BAKE_AO_MAX_DISTANCE, 0)); }
    Host::BOOL SetParamFPValue(int, const Host::FPValue& value) override {
        // An integer is converted, so 5 is stored as 5.0; a value of another type is read from its
        // float member.
        const float distance = value.type == Host::TYPE_INT ? float(value.i) : value.f;
        return m_block->SetValue(BAKE_AO_MAX_DISTANCE, 0, distance);
    }
    Host::FPValue GetParamFPValueMin(int) override { return Host::FPValue::Float(0.f); }
    // This and the minimum repeat the range given to the maxDistance row in buildBakeElements; a
    // change of one needs the other.
    Host::FPValue GetParamFPValueMax(int) override {
        return Host::FPValue::Float(std::numeric_limits<float>::infinity());
    }
};

// The block is owned by the entry, while the descriptor is a plain pointer that is never deleted.
// The block was built on that descriptor, so the descriptor must not go first.
struct BakeClassEntry {
    RenderElementClassDescBase* desc;
    std::unique_ptr<ElementBlock> block;
};

// Gives a class its descriptor and the nine rows that the bake elements share. Rows for a single
// element are added by the caller afterwards. T decides which element the descriptor creates, and
// coreType is the text handed on to the descriptor.
template <typename T>
BakeClassEntry makeBakeEntry(unsigned idB, const char16_t* name, const char16_t* coreType, const char16_t* blockName) {
    // Descriptors live as long as the module.
    auto* desc = new RenderElementClassDesc<T, true>(Host::Class_ID(0x00aedcad, idB), name, coreType);
    auto block = std::make_unique<ElementBlock>(*desc, blockName, u"");
    Host::ParamBlockDesc2& b = block->block();
    b.AddParam(row(BAKE_OUTPUT_WIDTH, u"outputSzX", Host::TYPE_INT, Host::IntValue(256)));
    b.AddParam(row(BAKE_OUTPUT_HEIGHT, u"outputSzY", Host::TYPE_INT, Host::IntValue(256)));
    b.AddParam(row(BAKE_FILE_NAME, u"filename", Host::TYPE_STRING, textValue(u"")));
    b.AddParam(row(BAKE_FILE_NAME_UNIQUE, u"filenameUnique", Host::TYPE_BOOL, Host::IntValue(1)));
    b.AddParam(row(BAKE_FILE_TYPE, u"fileType", Host::TYPE_STRING, textValue(u"")));
    b.AddParam(row(BAKE_LIGHT_APPLIED, u"lightApplied", Host::TYPE_BOOL, Host::IntValue(1)));
    b.AddParam(row(BAKE_TARGET_MAP_SLOT, u"targetMapSlotName", Host::TYPE_STRING, textValue(u"")));
    b.AddParam(row(BAKE_BACKGROUND_COLOR, u"backgroundColor", Host::TYPE_FRGBA, Host::PB2Value()));
    // The one shared row with flags of 0 in place of the default, so it is not animatable.
    b.AddParam(row(BAKE_AUTO_SIZE, u"autoSzOn", Host::TYPE_BOOL, Host::IntValue(0), 0));
    return BakeClassEntry{desc, std::move(block)};
}

// The position in this list is the index that bakeElementClassDesc takes, so an entry inserted in
// the middle shifts the classes after it. The second halves of the class ids run in the same
// order, from 0x06481000 to 0x06481008, and must stay distinct.
std::vector<BakeClassEntry> buildBakeElements() {
    std::vector<BakeClassEntry> list;
    list.push_back(makeBakeEntry<BeautyBakeElement>(0x06481000, u"Velmix_Beauty", u"components", u"beautyBakePb"));
    list.push_back(makeBakeEntry<DiffuseBakeElement>(0x06481001, u"Velmix_Diffuse", u"components", u"diffuseBakePb"));
    list.push_back(makeBakeEntry<DiffuseColorBakeElement>(0x06481002, u"Velmix_DiffuseColor", u"sourceColor",
                                                          u"diffuseColorBakePb"));
    list.push_back(makeBakeEntry<ReflectColorBakeElement>(0x06481003, u"Velmix_ReflectColor", u"sourceColor",
                                                          u"reflectColorBakePb"));
    list.push_back(makeBakeEntry<RefractColorBakeElement>(0x06481004, u"Velmix_RefractColor", u"sourceColor",
                                                          u"refractColorBakePb"));
    list.push_back(makeBakeEntry<TranslucencyColorBakeElement>(0x06481005, u"Velmix_TranslucencyColor", u"sourceColor",
                                                               u"translucencyColorBakePb"));
    list.push_back(makeBakeEntry<LightBakeElement>(0x06481006, u"Velmix_Light", u"components", u"lightBakePb"));
    BakeClassEntry ao = makeBakeEntry<AoBakeElement>(0x06481007, u"Velmix_AO", u"texmap", u"aoBakePb");
    // The distance row is finished in a local copy before it is added: default 50, range from 0 to
    // infinity. It has to be added before the entry is moved into the list, because the move
    // leaves ao.block null.
    Host::ParamDef distance = row(BAKE_AO_MAX_DISTANCE, u"maxDistance", Host::TYPE_WORLD, Host::FloatValue(50.f));
    distance.local_name = u"Max distance";
    distance.hasRange = true;
    distance.range_low = Host::FloatValue(0.f);
    distance.range_high = Host::FloatValue(std::numeric_limits<float>::infinity());
    ao.block->block().AddParam(distance);
    list.push_back(std::move(ao));
    // Uses the base class as it is: this element is told apart by its core type and needs no type
    // of its own.
    list.push_back(makeBakeEntry<NormalMapBakeElement>(0x06481008, u"Velmix_NormalMap", u"normalMap", u"normalMapBakePb"));
    return list;
}

// A function-local static is built on the first call, once even if several threads arrive
// together, and the reference stays valid afterwards.
const std::vector<BakeClassEntry>& bakeElements() {
    static const std::vector<BakeClassEntry> list = buildBakeElements();
    return list;
}

} // namespace

void BakeElementBase::SetOutputSz(int width, int height) {
    m_block->SetValue(BAKE_OUTPUT_WIDTH, 0, width);
    m_block->SetValue(BAKE_OUTPUT_HEIGHT, 0, height);
}

void BakeElementBase::GetOutputSz(int& width, int& height) const {
    width = m_block->GetInt(BAKE_OUTPUT_WIDTH, 0);
    height = m_block->GetInt(BAKE_OUTPUT_HEIGHT, 0);
}

// A null name is stored as empty text, and the getter likewise turns a null row into empty text,
// so callers never receive null. The file type below follows the same rule.
void BakeElementBase::SetFileName(const Host::MCHAR* name) { m_block->SetValue(BAKE_FILE_NAME, 0, name ? name : u""); }

const Host::MCHAR* BakeElementBase::GetFileName() const {
    // The row's own text: it stays this element's until the row changes.
    const Host::MCHAR* name = m_block->GetStr(BAKE_FILE_NAME, 0);
    return name ? name : u"";
}

void BakeElementBase::SetFileType(const Host::MCHAR* type) { m_block->SetValue(BAKE_FILE_TYPE, 0, type ? type : u""); }

const Host::MCHAR* BakeElementBase::GetFileType() const {
    const Host::MCHAR* type = m_block->GetStr(BAKE_FILE_TYPE, 0);
    return type ? type : u"";
}

// Any non-zero BOOL is stored as 1, and the getter tests against 0, so the row holds just two
// values whatever the host passes.
void BakeElementBase::SetFileNameUnique(Host::BOOL unique) { m_block->SetValue(BAKE_FILE_NAME_UNIQUE, 0, unique ? 1 : 0); }

Host::BOOL BakeElementBase::IsFileNameUnique() const { return m_block->GetInt(BAKE_FILE_NAME_UNIQUE, 0) != 0; }

void BakeElementBase::SetLightApplied(Host::BOOL applied) { m_block->SetValue(BAKE_LIGHT_APPLIED, 0, applied ? 1 : 0); }

Host::BOOL BakeElementBase::IsLightApplied() const { return m_block->GetInt(BAKE_LIGHT_APPLIED, 0) != 0; }

// This row and the atmosphere row are not among those makeBakeEntry adds; they have to come with
// the element block itself.
void BakeElementBase::SetShadowApplied(Host::BOOL applied) { m_block->SetValue(ELEMENT_SHADOWS, 0, applied ? 1 : 0); }

Host::BOOL BakeElementBase::IsShadowApplied() const { return m_block->GetInt(ELEMENT_SHADOWS, 0) != 0; }

void BakeElementBase::SetAtmosphereApplied(Host::BOOL applied) {
    m_block->SetValue(ELEMENT_APPLY_ATMOSPHERE, 0, applied ? 1 : 0);
}

Host::BOOL BakeElementBase::IsAtmosphereApplied() const { return m_block->GetInt(ELEMENT_APPLY_ATMOSPHERE, 0) != 0; }

// The alpha is replaced on reading only: a stored (0.2, 0.4, 0.6, 0) comes back as (0.2, 0.4, 0.6,
// 1), while the row keeps its 0.
Host::AColor BakeElementBase::GetBackgroundColor() {
    const Host::AColor c = m_block->GetAColor(BAKE_BACKGROUND_COLOR, 0);
    return Host::AColor(c.r, c.g, c.b, 1.f);
}

void BakeElementBase::SetBackgroundColor(const Host::AColor& colour) { m_block->SetValue(BAKE_BACKGROUND_COLOR, 0, colour); }

// The first call, whether here or through the descriptor lookup, builds the whole table.
int bakeElementClassCount() { return int(bakeElements().size()); }

Host::ClassDesc* bakeElementClassDesc(int index) {
    // Checked while the index is still signed, since the cast below would turn -1 into a huge
    // position. An index outside the table is a programming error and does not yield null.
    if (index < 0 || index >= bakeElementClassCount()) {
        VELMIX_STOP();
    }
    return bakeElements()[std::size_t(index)].desc;
}

} // namespace Velmix
