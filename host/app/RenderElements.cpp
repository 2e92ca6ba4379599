/*
 * Keeps the list of render elements with their output file names, and gives each enabled element a
 * bitmap to render into for the length of one render. The manager holds elements and file names in
 * two vectors that share one index. ElementOutputs works out the files, creates the bitmaps and
 * hands them to the elements when constructed; Write saves them after the render, and the
 * destructor takes them back. The rest saves and loads an element's name and owns the bake
 * elements of a node.
 */
#include "host/app/RenderElements.h"

#include "host/objects/HostText.h"
#include "host/objects/ReferenceList.h"
#include "host/scene/SaveLoad.h"

#include <set>

#include <algorithm>

namespace Velmix::Host {

namespace {
// This id is written into saved data. With another value, Load would skip the names saved before.
constexpr std::uint16_t FX_NAME_CHUNK = 0x0100;
}

IOResult MaxRenderElement::Save(ISave* isave) {
    isave->BeginChunk(FX_NAME_CHUNK);
    const IOResult result = isave->WriteWString(m_fxName.c_str());
    // The chunk is ended even when the write failed, so that begin and end stay paired.
    isave->EndChunk();
    return result;
}

// Goes through the chunks until OpenChunk reports something other than IO_OK. IO_END is the normal
// end and counts as success; other results are passed on. Chunks with an unknown id are opened and
// closed unread.
IOResult MaxRenderElement::Load(ILoad* iload) {
    IOResult result = IO_OK;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == FX_NAME_CHUNK && iload->ReadWString(m_fxName) != IO_OK) {
            iload->CloseChunk();
            return IO_ERROR;
        }
        if (iload->CloseChunk() != IO_OK) {
            return IO_ERROR;
        }
    }
    return result == IO_END ? IO_OK : result;
}

BOOL IRenderElementMgr::AddRenderElement(ReferenceTarget* element) {
    if (!element || std::find(m_elements.begin(), m_elements.end(), element) != m_elements.end()) {
        return 0;
    }
    // The empty slot comes first because SetReference ignores an index outside m_elements. The
    // file name grows along with it to keep the indices equal.
    m_elements.push_back(nullptr);
    m_fileNames.emplace_back();
    ReplaceReference(int(m_elements.size()) - 1, element);
    return 1;
}

BOOL IRenderElementMgr::RemoveRenderElement(ReferenceTarget* element) {
    auto found = std::find(m_elements.begin(), m_elements.end(), element);
    if (!element || found == m_elements.end()) {
        return 0;
    }
    const int index = int(found - m_elements.begin());
    // The reference is dropped while the index still points at this element; only then do both
    // vectors close the gap. Removing index 1 of three moves element 2 and its file name to index
    // 1 together.
    DeleteReference(index);
    m_elements.erase(m_elements.begin() + index);
    m_fileNames.erase(m_fileNames.begin() + index);
    return 1;
}

void IRenderElementMgr::RemoveAllRenderElements() {
    // Working from the back means no remaining element changes its index.
    while (!m_elements.empty()) {
        DeleteReference(int(m_elements.size()) - 1);
        m_elements.pop_back();
    }
    m_fileNames.clear();
}

BOOL IRenderElementMgr::SetRenderElementFilename(int index, const MCHAR* fileName) {
    if (index < 0 || index >= int(m_fileNames.size())) {
        return 0;
    }
    // A null name is stored as empty, which makes FileNames derive one from the render output.
    m_fileNames[std::size_t(index)] = fileName ? fileName : u"";
    return 1;
}

// The pointer leads into the stored string, so it holds only until that name is set again or the
// list changes.
const MCHAR* IRenderElementMgr::GetRenderElementFilename(int index) {
    return index >= 0 && index < int(m_fileNames.size()) ? m_fileNames[std::size_t(index)].c_str() : u"";
}

int IRenderElementMgr::NumRenderElements() { return int(m_elements.size()); }

ReferenceTarget* IRenderElementMgr::GetRenderElement(int index) {
    return index >= 0 && index < int(m_elements.size()) ? m_elements[std::size_t(index)] : nullptr;
}

RefTargetHandle IRenderElementMgr::GetReference(int i) { return GetRenderElement(i); }

void IRenderElementMgr::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < int(m_elements.size())) {
        m_elements[std::size_t(i)] = target;
    }
}

// Holds references to the elements that were given a bitmap, so the destructor of ElementOutputs
// can still reach them.
class ElementOutputs::Hold : public ReferenceList {
public:
    ~Hold() override { DeleteAllRefsFromMe(); }
};

namespace {

/// The element's name as a part of a file name.
MSTR fileNamePart(const MCHAR* name) {
    MSTR part = name && *name ? MSTR(name) : MSTR(u"element");
    for (char16_t& c : part) {
        // Control characters, path separators and characters that Windows forbids in file names
        // become underscores: "Z/Depth" gives "Z_Depth".
        if (c < 0x20 || c == 0x7f || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|') {
            c = u'_';
        }
    }
    return part;
}

} // namespace

// Returns one entry for each enabled element in manager order, empty where no file is wanted; the
// constructor relies on that order. For the output "out/beauty.png" and two elements named
// "Shadow" the files are "out/beauty_Shadow.png" and "out/beauty_Shadow_2.png".
std::vector<MSTR> ElementOutputs::FileNames(IRenderElementMgr* manager, const MSTR& outputFile) {
    std::vector<MSTR> files;
    if (!manager || !manager->GetElementsActive()) {
        return files;
    }
    // The extension is looked for in the output's last path component only.
    const std::size_t slash = outputFile.find_last_of(u"/\\");
    const std::size_t dot = outputFile.find_last_of(u'.');
    // In "a.b/out" the dot at 1 lies before the slash at 3, so it belongs to the folder and the
    // extension becomes ".exr".
    const bool hasExtension = dot != MSTR::npos && (slash == MSTR::npos || dot > slash);
    const MSTR stem = hasExtension ? outputFile.substr(0, dot) : outputFile;
    const MSTR extension = hasExtension ? outputFile.substr(dot) : MSTR(u".exr");
    std::set<MSTR> taken;
    for (int i = 0; i < manager->NumRenderElements(); ++i) {
        auto* element = dynamic_cast<IRenderElement*>(manager->GetRenderElement(i));
        if (!element || !element->IsEnabled()) {
            continue;
        }
        // A name set by the user is kept as it is and noted in taken, so names derived for later
        // elements avoid it.
        MSTR file = manager->GetRenderElementFilename(i);
        if (file.empty() && !outputFile.empty()) {
            const MSTR base = stem + u"_" + fileNamePart(element->ElementName());
            file = base + extension;
            for (int n = 2; taken.count(file) != 0; ++n) {
                file = base + u"_" + toHost(toString(n)) + extension;
            }
        }
        taken.insert(file);
        files.push_back(file);
    }
    return files;
}

// Uses the same names as the constructor but creates no bitmaps, so it can be asked before a
// render starts.
std::vector<MSTR> ElementOutputs::Unwritable(IRenderElementMgr* manager, const MSTR& outputFile) {
    std::vector<MSTR> files;
    for (const MSTR& file : FileNames(manager, outputFile)) {
        MSTR reason;
        if (!file.empty() && !Bitmap::CanWrite(file, reason)) {
            files.push_back(file + u": " + reason);
        }
    }
    return files;
}

ElementOutputs::ElementOutputs(IRenderElementMgr* manager, int width, int height, const MSTR& outputFile)
    : m_hold(std::make_unique<Hold>()) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::vector<MSTR> files = FileNames(manager, outputFile);
    std::size_t next = 0;
    // The file count is tested first: a null or inactive manager gives no files, so the manager is
    // not touched.
    for (int i = 0; next < files.size() && i < manager->NumRenderElements(); ++i) {
        ReferenceTarget* target = manager->GetRenderElement(i);
        auto* element = dynamic_cast<IRenderElement*>(target);
        // This test must match the one in FileNames, or files[next++] would give an element
        // another one's file.
        if (!element || !element->IsEnabled()) {
            continue;
        }
        Output output;
        output.holdIndex = m_hold->add(target);
        BitmapInfo info;
        info.SetWidth(width);
        info.SetHeight(height);
        info.SetType(BMM_FLOAT_RGBA_32);
        info.SetFlags(MAP_HAS_ALPHA);
        output.bitmap.reset(GetBitmapManager()->Create(&info));
        output.pb = std::make_unique<PBBitmap>();
        output.pb->bi = info;
        output.pb->bm = output.bitmap.get();
        output.file = files[next++];
        output.pb->bi.SetName(output.file);
        PBBitmap* pb = output.pb.get();
        element->SetPBBitmap(pb);
        // Moving the output moves only its pointers; the PBBitmap stays at the address the element
        // was given.
        m_outputs.push_back(std::move(output));
    }
}

// The elements point at bitmaps owned by m_outputs, so they are told to forget them before the
// members are destroyed.
ElementOutputs::~ElementOutputs() {
    for (Output& output : m_outputs) {
        if (auto* element = dynamic_cast<IRenderElement*>(m_hold->GetReference(output.holdIndex))) {
            PBBitmap* none = nullptr;
            element->SetPBBitmap(none);
        }
    }
}

std::vector<MSTR> ElementOutputs::Write() {
    std::vector<MSTR> failures;
    for (Output& output : m_outputs) {
        if (output.file.empty()) {
            continue;
        }
        // A renderer that leaves an element out takes its output back: no file for it.
        if (auto* element = dynamic_cast<IRenderElement*>(m_hold->GetReference(output.holdIndex))) {
            PBBitmap* current = nullptr;
            element->GetPBBitmap(current);
            if (current != output.pb.get()) {
                continue;
            }
        }
        // Write is given a copy, so the information the element sees stays unchanged.
        BitmapInfo info = output.pb->bi;
        if (!output.bitmap->Write(&info)) {
            // A failed file is noted and the remaining ones are still written.
            failures.push_back(output.file + u": " + output.bitmap->LastError());
        }
    }
    return failures;
}

// The properties own their bake elements: once AddBakeElement has taken one, it is deleted here
// and not by the caller.
NodeBakeProperties::~NodeBakeProperties() {
    for (MaxBakeElement* element : m_elements) {
        element->DeleteThis();
    }
}

MaxBakeElement* NodeBakeProperties::GetBakeElement(int index) {
    return index >= 0 && index < int(m_elements.size()) ? m_elements[std::size_t(index)] : nullptr;
}

BOOL NodeBakeProperties::AddBakeElement(MaxBakeElement* element) {
    if (!element) {
        return 0;
    }
    m_elements.push_back(element);
    return 1;
}

} // namespace Velmix::Host
