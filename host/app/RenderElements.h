#pragma once
// Render elements and bake elements as the host keeps them: the render-element manager of the
// render settings (a list of elements, each enabled or not, with its output bitmap) and the
// texture-baking properties of a node (its bake elements, dilation and mapping channel).
//
// Thread rules: the user-interface thread.

#include "host/app/FunctionPublishing.h"
#include "host/materials/Atmospherics.h"
#include "host/materials/Bitmap.h"

#include <memory>
#include <vector>

namespace Velmix::Host {

class IRendParams;

/// The output of a render element: a description and, while rendering, the bitmap.
struct PBBitmap {
    BitmapInfo bi;
    Bitmap* bm = nullptr;
};

class IRenderElement : public SpecialFX {
public:
    SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
    virtual void SetEnabled(BOOL enabled) = 0;
    virtual BOOL IsEnabled() const = 0;
    /// Whether the element is antialiased like the image.
    virtual void SetFilterEnabled(BOOL filter) = 0;
    virtual BOOL IsFilterEnabled() const = 0;
    virtual void SetElementName(const MCHAR* name) = 0;
    virtual const MCHAR* ElementName() const = 0;
    virtual void SetPBBitmap(PBBitmap*& output) const = 0;
    virtual void GetPBBitmap(PBBitmap*& output) const = 0;
    /// Whether multipass effects blend the element like the image.
    virtual BOOL BlendOnMultipass() const { return 1; }
    virtual BOOL AtmosphereApplied() const { return 0; }
    virtual BOOL ShadowsApplied() const { return 1; }
    /// The element's rollouts in the render dialog's element rollup (IRendParams::GetElementRollup);
    /// none by default. The host ends the dialog with DeleteThis.
    virtual ParamDlg* CreateParamDialog(IRendParams* ip) { return nullptr; }
};

/// The base of renderers' own render elements: enabled, filtered, named, with an output.
class MaxRenderElement : public IRenderElement {
public:
    void SetEnabled(BOOL enabled) override { m_enabled = enabled != 0; }
    BOOL IsEnabled() const override { return m_enabled ? 1 : 0; }
    void SetFilterEnabled(BOOL filter) override { m_filter = filter != 0; }
    BOOL IsFilterEnabled() const override { return m_filter ? 1 : 0; }
    void SetElementName(const MCHAR* name) override { m_name = name ? name : u""; }
    const MCHAR* ElementName() const override { return m_name.c_str(); }
    void SetPBBitmap(PBBitmap*& output) const override { m_output = output; }
    void GetPBBitmap(PBBitmap*& output) const override { output = m_output; }
    /// The effect's name, saved with the element.
    MSTR GetName() override { return m_fxName.empty() ? SpecialFX::GetName() : m_fxName; }
    void SetFxName(const MSTR& name) { m_fxName = name; }
    const MSTR& FxName() const { return m_fxName; }
    /// Saves and loads the effect's name (the element's own state is its subclass's).
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    MSTR m_fxName;
    bool m_enabled = true;
    bool m_filter = true;
    MSTR m_name;
    mutable PBBitmap* m_output = nullptr;
};

/// A bake element: a render element written to a file of its own size.
class MaxBakeElement : public MaxRenderElement {
public:
    SClass_ID SuperClassID() override { return BAKE_ELEMENT_CLASS_ID; }
    virtual void SetOutputSz(int width, int height) {
        m_width = width;
        m_height = height;
    }
    virtual void GetOutputSz(int& width, int& height) const {
        width = m_width;
        height = m_height;
    }
    virtual void SetFileName(const MCHAR* name) { m_file = name ? name : u""; }
    virtual const MCHAR* GetFileName() const { return m_file.c_str(); }

private:
    int m_width = 256;
    int m_height = 256;
    MSTR m_file;
};

/// The bake element of the render-to-texture driver: output file, size and type, which lighting
/// it bakes, its own parameters (numbered from 1; 0 is "none") and the background colour.
class MaxBakeElement10 : public MaxBakeElement {
public:
    virtual void SetFileType(const MCHAR* type) { m_type = type ? type : u""; }
    virtual const MCHAR* GetFileType() const { return m_type.c_str(); }
    virtual void SetFileNameUnique(BOOL unique) { m_unique = unique != 0; }
    virtual BOOL IsFileNameUnique() const { return m_unique ? 1 : 0; }
    /// The bitmap the element is rendered into (not owned).
    virtual void SetRenderBitmap(Bitmap* bitmap) { m_bitmap = bitmap; }
    virtual Bitmap* GetRenderBitmap() const { return m_bitmap; }
    virtual void SetLightApplied(BOOL applied) { m_light = applied != 0; }
    virtual BOOL IsLightApplied() const { return m_light ? 1 : 0; }
    virtual void SetShadowApplied(BOOL applied) { m_shadow = applied != 0; }
    virtual BOOL IsShadowApplied() const { return m_shadow ? 1 : 0; }
    virtual void SetAtmosphereApplied(BOOL applied) { m_atmosphere = applied != 0; }
    virtual BOOL IsAtmosphereApplied() const { return m_atmosphere ? 1 : 0; }
    virtual int GetNParams() const { return 0; }
    /// Null for a parameter the element does not have.
    virtual const MCHAR* GetParamName1(int param) { return nullptr; }
    /// The parameter's number; 0 when there is none of that name.
    virtual int FindParamByName1(const MCHAR* name) { return 0; }
    virtual int GetParamType(int param) { return 0; }
    virtual int GetParamValue(int param) { return 0; }
    /// FALSE when the element has no such parameter.
    virtual BOOL SetParamValue(int param, int value) { return 0; }
    virtual FPValue GetParamFPValue(int param) { return FPValue(); }
    virtual BOOL SetParamFPValue(int param, const FPValue& value) { return 0; }
    virtual FPValue GetParamFPValueMin(int param) { return FPValue(); }
    virtual FPValue GetParamFPValueMax(int param) { return FPValue(); }
    virtual AColor GetBackgroundColor() { return m_background; }
    virtual void SetBackgroundColor(const AColor& colour) { m_background = colour; }

private:
    MSTR m_type;
    bool m_unique = true;
    bool m_light = true;
    bool m_shadow = true;
    bool m_atmosphere = false;
    Bitmap* m_bitmap = nullptr;
    AColor m_background{0.f, 0.f, 0.f, 1.f};
};

/// The render settings' list of render elements. It holds the elements as its references.
class IRenderElementMgr : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x3002, 0); }
    void GetClassName(MSTR& name) override { name = u"Render Element Manager"; }
    void MaybeAutoDelete() override {}

    /// False for a null target or one listed already.
    virtual BOOL AddRenderElement(ReferenceTarget* element);
    virtual BOOL RemoveRenderElement(ReferenceTarget* element);
    virtual void RemoveAllRenderElements();
    virtual int NumRenderElements();
    virtual ReferenceTarget* GetRenderElement(int index);
    /// The file the element's output is written to after a render; empty: a name made from the
    /// render output's (ElementOutputs). False for an index outside the list.
    virtual BOOL SetRenderElementFilename(int index, const MCHAR* fileName);
    virtual const MCHAR* GetRenderElementFilename(int index);
    virtual void SetElementsActive(BOOL active) { m_active = active != 0; }
    virtual BOOL GetElementsActive() const { return m_active ? 1 : 0; }
    virtual void SetDisplayElements(BOOL display) { m_display = display != 0; }
    virtual BOOL GetDisplayElements() const { return m_display ? 1 : 0; }

    int NumRefs() override { return int(m_elements.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;

private:
    std::vector<ReferenceTarget*> m_elements;
    std::vector<MSTR> m_fileNames;
    bool m_active = true;
    bool m_display = true;
};

/// The outputs of one render's elements: made before the render, one float bitmap of the image
/// size for every enabled element of the manager (when the manager's elements are active), given
/// to the element as its output; written after the render to the element's file, or, without
/// one, beside the render output as "<output name>_<element name>.<extension>" (characters that
/// cannot be in a file name become "_"; a name taken by an earlier element gets "_2", "_3" ...).
/// The outputs hold the elements as references, so an element removed during the render stays
/// alive until they end; each element's output is taken back from it then. A renderer that
/// leaves an element out of the render takes its output back itself (SetPBBitmap with null):
/// no file is written for that element.
class ElementOutputs {
public:
    ElementOutputs(IRenderElementMgr* manager, int width, int height, const MSTR& outputFile);
    /// The files of the manager's enabled elements, in its order, as the outputs would name them
    /// (empty: none).
    static std::vector<MSTR> FileNames(IRenderElementMgr* manager, const MSTR& outputFile);
    /// Those that cannot be written (Bitmap::CanWrite), each as "file: reason": checked before a
    /// render, so that a bad folder does not cost the render.
    static std::vector<MSTR> Unwritable(IRenderElementMgr* manager, const MSTR& outputFile);
    ~ElementOutputs();
    ElementOutputs(const ElementOutputs&) = delete;
    ElementOutputs& operator=(const ElementOutputs&) = delete;

    /// Writes every output to its file; the files that could not be written, each with the
    /// reason. Without a render output file and an element file nothing is written.
    std::vector<MSTR> Write();
    int Count() const { return int(m_outputs.size()); }
    /// The file output i goes to (empty: none).
    const MSTR& FileName(int i) const { return m_outputs[std::size_t(i)].file; }

private:
    class Hold;
    struct Output {
        int holdIndex = -1;
        std::unique_ptr<PBBitmap> pb;
        std::unique_ptr<Bitmap> bitmap;
        MSTR file;
    };
    std::unique_ptr<Hold> m_hold;
    std::vector<Output> m_outputs;
};

/// A node's texture-baking properties (Animatable::GetInterface on a node).
class INodeBakeProperties : public BaseInterface {
public:
    static constexpr Interface_ID ID{0x3e5d0f38, 0x37e500ac};
    Interface_ID GetID() override { return ID; }
    virtual BOOL GetBakeEnabled() const = 0;
    virtual void SetBakeEnabled(BOOL enabled) = 0;
    /// Dilation passes of the baked textures.
    virtual int GetNDilations() const = 0;
    virtual void SetNDilations(int count) = 0;
    virtual int GetBakeMapChannel() const = 0;
    virtual void SetBakeMapChannel(int channel) = 0;
    virtual int GetNumBakeElements() const = 0;
    virtual MaxBakeElement* GetBakeElement(int index) = 0;
    /// The properties take ownership.
    virtual BOOL AddBakeElement(MaxBakeElement* element) = 0;
};

/// The layer's implementation, owned by its node.
class NodeBakeProperties : public INodeBakeProperties {
public:
    ~NodeBakeProperties() override;
    BOOL GetBakeEnabled() const override { return m_enabled ? 1 : 0; }
    void SetBakeEnabled(BOOL enabled) override { m_enabled = enabled != 0; }
    int GetNDilations() const override { return m_dilations; }
    void SetNDilations(int count) override { m_dilations = count; }
    int GetBakeMapChannel() const override { return m_channel; }
    void SetBakeMapChannel(int channel) override { m_channel = channel; }
    int GetNumBakeElements() const override { return int(m_elements.size()); }
    MaxBakeElement* GetBakeElement(int index) override;
    BOOL AddBakeElement(MaxBakeElement* element) override;

private:
    bool m_enabled = false;
    int m_dilations = 2;
    int m_channel = 1;
    std::vector<MaxBakeElement*> m_elements;
};

} // namespace Velmix::Host
