// The bitmap map's rollout: file browser, file buttons and their menu, the information box, the
// real-world labels, and the "View Image" window in which the user drags the crop or placement
// rectangle over the whole image.

#include "hostutils/BitmapTex/BitmapTexDialogs.h"

#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostShell.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/BitmapTex/BitmapTex.h"
#include "hostutils/PluginTemplate/DialogRows.h"

namespace Velmix {

using namespace Host;
using B = Velmix::BitmapTex;

namespace {

/// The rollout's spinners whose changes reach the UV generator at once.
constexpr int MAPPING_SPINNERS[] = {B::IDC_OFFSET_U_SPIN, B::IDC_OFFSET_V_SPIN, B::IDC_TILING_U_SPIN,
                                    B::IDC_TILING_V_SPIN, B::IDC_ANGLE_SPIN,    B::IDC_CLIP_U_SPIN,
                                    B::IDC_CLIP_W_SPIN,   B::IDC_CLIP_V_SPIN,   B::IDC_CLIP_H_SPIN};

// The one instance behind the rollout, so the map, window, control and bitmap pointers it holds
// belong to a single open dialog at a time. WM_INITDIALOG fills them and WM_DESTROY clears them.
BitmapTexDlgProc g_dlgProc;

} // namespace

// Update writes these texts into the three labels that have ids. The strings for false match the
// ones the template starts with, so the rollout reads correctly even before the first Update.
BitmapTexLabels bitmapTexLabels(bool realWorldScale) {
    if (realWorldScale) {
        return {u"Width:", u"Height:", u"Size:"};
    }
    return {u"U:", u"V:", u"Tiling:"};
}

ParamMap2UserDlgProc* bitmapTexDlgProc() { return &g_dlgProc; }
// Returns the same object as bitmapTexDlgProc, typed as the class so that callers reach its own
// members.
BitmapTexDlgProc& bitmapTexDialog() { return g_dlgProc; }

// Builds the rollout in code and registers it under B::TEMPLATE. The control ids here are the ones
// DlgProc and Update look up, so a control left out or given another id no longer receives its
// text, link or click handling.
void registerBitmapTexTemplate() {
    DialogTemplate t;
    t.id = B::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Bitmap";
    using namespace DialogRows;
    // One row of the mapping grid. Its widths of 18, 45 and 45 repeat those of the heading row
    // (space 18, Offset 45, Tiling 45), so a change to one needs the same change in the other. The
    // label takes an id because Update renames it in real-world mode.
    const auto axis = [](int labelId, const MCHAR* text, int offsetEdit, int offsetSpin, int tilingEdit, int tilingSpin,
                         int mode) {
        return line({label(labelId, text, 18), spinner(offsetEdit, offsetSpin, 45), spinner(tilingEdit, tilingSpin, 45),
                     list(mode, 0, 60)});
    };
    // One row of the crop grid. Its labels take no id, since their texts stay the same in both
    // scale modes.
    const auto clip = [](const MCHAR* text, int edit, int spin, const MCHAR* sizeText, int sizeEdit, int sizeSpin) {
        return line({label(text, 12), spinner(edit, spin, 45), space(39), label(sizeText, 26),
                     spinner(sizeEdit, sizeSpin, 45)});
    };
    LayOut(
        t,
        {group(u"Bitmap", {line({button(B::IDC_LOAD_MAP, u"Load map", 60), pushButton(B::IDC_RELOAD, u"Reload", 40),
                                 edit(B::IDC_FILENAME, 0, 12)}),
                           line({control(B::IDC_INFO, WC_EDIT, u"", 0, 40, ES_MULTILINE | ES_READONLY)})}),
         group(u"Mapping", {line({label(u"Environment mode:", 64), list(B::IDC_ENVIRO_MODE, 70, 60)}),
                            line({check(B::IDC_REAL_WORLD, u"Use Real-World Scale", 100), space(0),
                                  label(u"Map channel:", 46), spinner(B::IDC_CHANNEL_EDIT, B::IDC_CHANNEL_SPIN)}),
                            line({label(u"NOTE: Environment maps are rotated by \"U Offset\"")}),
                            line({space(18), label(u"Offset:", 45), label(B::IDC_LABEL_TILING, u"Tiling:", 45),
                                  label(u"Tiling Mode:")},
                                 -2),
                            axis(B::IDC_LABEL_U, u"U:", B::IDC_OFFSET_U_EDIT, B::IDC_OFFSET_U_SPIN,
                                 B::IDC_TILING_U_EDIT, B::IDC_TILING_U_SPIN, B::IDC_TILING_MODE_U),
                            axis(B::IDC_LABEL_V, u"V:", B::IDC_OFFSET_V_EDIT, B::IDC_OFFSET_V_SPIN,
                                 B::IDC_TILING_V_EDIT, B::IDC_TILING_V_SPIN, B::IDC_TILING_MODE_V),
                            line({label(u"Angle W:", 36), spinner(B::IDC_ANGLE_EDIT, B::IDC_ANGLE_SPIN, 45)})}),
         group(
             u"Crop/Place",
             {line({check(B::IDC_CLIP_ON, u"On", 24), space(4), radio(B::IDC_CROP, u"Crop", 30),
                    radio(B::IDC_PLACE, u"Place", 30), space(0), pushButton(B::IDC_VIEW_IMAGE, u"View Image", 60)}),
              clip(u"U:", B::IDC_CLIP_U_EDIT, B::IDC_CLIP_U_SPIN, u"Width:", B::IDC_CLIP_W_EDIT, B::IDC_CLIP_W_SPIN),
              clip(u"V:", B::IDC_CLIP_V_EDIT, B::IDC_CLIP_V_SPIN, u"Height:", B::IDC_CLIP_H_EDIT, B::IDC_CLIP_H_SPIN)}),
         group(u"Channel outputs",
               {line({label(u"Alpha:", 22), list(B::IDC_ALPHA_SOURCE, 44, 60), label(u"Mono:", 22),
                      list(B::IDC_MONO_OUTPUT, 44, 60), label(u"RGB:", 18), list(B::IDC_RGB_OUTPUT, 44, 60)})}),
         group(u"Filtering", {line({label(u"Blur:", 20), spinner(B::IDC_BLUR_EDIT, B::IDC_BLUR_SPIN, 45), space(2),
                                    label(u"Interpolation:", 46), list(B::IDC_INTERPOLATION, 0, 60)})})},
        Spacing{.groupIndent = 2});
    RegisterDialogTemplate(utilitiesModule(), t);
}

BitmapTexDlgProc::~BitmapTexDlgProc() { releaseControls(); }

// Gives back the custom control interfaces taken in WM_INITDIALOG. Each pointer is cleared after
// its release, so the repeated calls from WM_INITDIALOG, WM_DESTROY and the destructor release
// nothing twice.
void BitmapTexDlgProc::releaseControls() {
    if (m_loadButton) {
        ReleaseICustButton(m_loadButton);
        m_loadButton = nullptr;
    }
    for (Link& link : m_links) {
        if (link.spinner) {
            ReleaseISpinner(link.spinner);
        }
        if (link.edit) {
            ReleaseICustEdit(link.edit);
        }
        link = Link();
    }
}

// Points the open rollout at another map without rebuilding it. A null or an object of another
// class is ignored and the current map stays.
void BitmapTexDlgProc::SetThing(ReferenceTarget* thing) {
    auto* next = dynamic_cast<Velmix::BitmapTex*>(thing);
    if (!next) {
        return;
    }
    // The dialog pointer moves from the old map to the new one, so only the map on show holds it.
    // The test for the same map matters: without it, the second assignment would clear the pointer
    // just kept.
    if (m_tex && m_tex != next) {
        next->paramDialog = m_tex->paramDialog;
        m_tex->paramDialog = nullptr;
    }
    m_tex = next;
    mtlParams = next->mtlParams;
}

// Stores the time first, even when there is no map or window yet, because read and GetInitMode
// fetch the block's values at that time.
void BitmapTexDlgProc::Update(TimeValue t) {
    time = t;
    if (!m_tex || !m_tex->pblock || !m_hwnd) {
        return;
    }
    const bool realWorld = m_tex->pblock->GetInt(B::REAL_WORLD_SCALE, t) != 0;
    // Only the offset and tiling pairs are in m_links, as their values become lengths in
    // real-world mode. Linking again with EDITTYPE_UNIVERSE shows them in scene units, while
    // EDITTYPE_FLOAT shows plain numbers.
    for (Link& link : m_links) {
        if (link.spinner && link.edit) {
            link.spinner->LinkToEdit(GetDlgItem(m_hwnd, link.editId), realWorld ? EDITTYPE_UNIVERSE : EDITTYPE_FLOAT);
        }
    }
    const BitmapTexLabels labels = bitmapTexLabels(realWorld);
    SetDlgItemText(m_hwnd, B::IDC_LABEL_U, labels.u);
    SetDlgItemText(m_hwnd, B::IDC_LABEL_V, labels.v);
    SetDlgItemText(m_hwnd, B::IDC_LABEL_TILING, labels.tiling);
}

INT_PTR BitmapTexDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        m_hwnd = window;
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        // The map is found through the owner of the parameter block. It stays null when there is
        // no block or the owner is of another class, and the later messages test for that.
        m_tex = block ? dynamic_cast<Velmix::BitmapTex*>(block->GetOwner()) : nullptr;
        mtlParams = m_tex ? m_tex->mtlParams : nullptr;
        time = mtlParams ? mtlParams->GetTime() : t;
        // Drops any interfaces still held from an earlier window before the new ones overwrite
        // them.
        releaseControls();
        m_loadButton = GetICustButton(GetDlgItem(window, B::IDC_LOAD_MAP));
        if (m_loadButton) {
            // Makes the button report right clicks too; WM_COMMAND receives them as BN_RIGHTCLICK
            // and opens the file menu.
            m_loadButton->SetRightClickNotify(1);
        }
        const int pairs[4][2] = {{B::IDC_OFFSET_U_SPIN, B::IDC_OFFSET_U_EDIT},
                                 {B::IDC_OFFSET_V_SPIN, B::IDC_OFFSET_V_EDIT},
                                 {B::IDC_TILING_U_SPIN, B::IDC_TILING_U_EDIT},
                                 {B::IDC_TILING_V_SPIN, B::IDC_TILING_V_EDIT}};
        for (int i = 0; i < 4; ++i) {
            m_links[i].spinner = GetISpinner(GetDlgItem(window, pairs[i][0]));
            m_links[i].edit = GetICustEdit(GetDlgItem(window, pairs[i][1]));
            m_links[i].editId = pairs[i][1];
        }
        // Has to follow the loop above, since it links the spinners and edits stored there, and
        // needs m_hwnd set.
        Update(time);
        // Files may be dropped on the rollout.
        SetWindowLongPtr(window, GWL_EXSTYLE, GetWindowLongPtr(window, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
        break;
    }
    case WM_DROPFILES: {
        // The first file only; an empty drop changes nothing.
        MCHAR name[2048] = {};
        // DragQueryFileW returns the number of characters copied, so zero means no name arrived
        // and the parameter keeps its value.
        if (m_tex && m_tex->pblock && DragQueryFileW(reinterpret_cast<HDROP>(wParam), 0, name, 2048) > 0) {
            m_tex->pblock->SetValue(B::FILENAME, 0, name);
            Interface* host = GetCOREInterface();
            Interval scratch = FOREVER;
            // Updates the map at once at the host's time; the validity interval it fills is not
            // needed here.
            m_tex->Update(host ? host->GetTime() : 0, scratch);
        }
        break;
    }
    case WM_PAINT:
        // The text is fetched at each paint, so a repaint is enough to show the result of a new
        // load. Without a map the box is emptied.
        SetDlgItemText(window, B::IDC_INFO, m_tex ? toHost(m_tex->infoText()).c_str() : u"");
        // The grid's labels and edit types follow the real-world switch.
        Update(time);
        break;
    case WM_COMMAND: {
        if (!m_tex) {
            break;
        }
        const int id = LOWORD(wParam);
        if (id == B::IDC_LOAD_MAP) {
            // The notification code is in the high word: a right click opens the menu, and any
            // other code from this button opens the browser.
            if (HIWORD(wParam) == BN_RIGHTCLICK) {
                showFileMenu();
            } else {
                m_tex->browseForFile();
            }
        } else if (id == B::IDC_RELOAD) {
            m_tex->requestReload();
        } else if (id == B::IDC_VIEW_IMAGE) {
            showViewImage();
        }
        break;
    }
    case CC_SPINNER_CHANGE:
        // Spinners missing from the list, such as blur and map channel, do nothing here. For a
        // listed one the UV generator is written before MtlChanged, so whatever reacts to that
        // notice finds the new mapping.
        for (const int spinner : MAPPING_SPINNERS) {
            if (int(LOWORD(wParam)) == spinner && m_tex) {
                m_tex->syncUvGen();
                if (mtlParams) {
                    mtlParams->MtlChanged();
                }
                break;
            }
        }
        break;
    case WM_DESTROY:
        if (m_tex) {
            // Must come before m_tex is cleared, or the map would keep a pointer to a dialog that
            // is gone.
            m_tex->paramDialog = nullptr;
        }
        m_tex = nullptr;
        if (m_viewBitmap) {
            m_viewBitmap->DeleteThis();
            m_viewBitmap = nullptr;
        }
        releaseControls();
        // With no window handle, a later Update stores the time and returns.
        m_hwnd = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

// Relies on DlgProc having checked m_tex. The result is the index into items, so the order of the
// two entries must match the tests below; any other result does nothing.
void BitmapTexDlgProc::showFileMenu() {
    const std::vector<MSTR> items{u"Reveal location in Explorer", u"Open"};
    const int chosen = DoPopupMenu(m_hwnd, items);
    if (chosen == 0) {
        m_tex->revealFile();
    } else if (chosen == 1) {
        m_tex->openFile();
    }
}

void BitmapTexDlgProc::showViewImage() {
    if (!m_tex) {
        return;
    }
    Interval scratch = FOREVER;
    // Width 0 asks for the native size, and true ignores the crop, so the rectangle is dragged
    // over the whole image.
    Bitmap* bitmap = m_tex->renderPreviewBitmap(0, scratch, 0, true);
    if (m_viewBitmap) {
        m_viewBitmap->DeleteThis();
    }
    // The dialog owns this bitmap and deletes it at the next view or in WM_DESTROY. When nothing
    // is loaded it is null: the previous bitmap is gone and no window opens.
    m_viewBitmap = bitmap;
    if (bitmap) {
        bitmap->SetNotify(this);
        // Passes this object as the crop callback: the GetInit methods supply the starting
        // rectangle and mode, and SetValues takes the user's changes.
        bitmap->Display(u"Crop/Place", 10, 0, 0, static_cast<CropCallback*>(this));
    }
}

// Reads at the time last stored by Update, and gives 0 without a map or block.
float BitmapTexDlgProc::read(ParamID id) {
    return m_tex && m_tex->pblock ? m_tex->pblock->GetFloat(id, time) : 0.f;
}

float BitmapTexDlgProc::GetInitU() { return read(B::CLIPPING_U); }
float BitmapTexDlgProc::GetInitV() { return read(B::CLIPPING_V); }
float BitmapTexDlgProc::GetInitW() { return read(B::CLIPPING_WIDTH); }
float BitmapTexDlgProc::GetInitH() { return read(B::CLIPPING_HEIGHT); }
// Reduces the stored mode to 0 or 1: only 1 gives 1, and a missing block gives 0.
BOOL BitmapTexDlgProc::GetInitMode() {
    return m_tex && m_tex->pblock && m_tex->pblock->GetInt(B::CLIPPING_MODE, time) == 1 ? 1 : 0;
}

// Writes the rectangle and mode into the block at the dialog's time. Any mode other than 1 is
// stored as 0, so a 2 becomes 0, in line with GetInitMode.
void BitmapTexDlgProc::SetValues(float u, float v, float w, float h, BOOL mode) {
    if (!m_tex || !m_tex->pblock) {
        return;
    }
    IParamBlock2* block = m_tex->pblock;
    block->SetValue(B::CLIPPING_U, time, u);
    block->SetValue(B::CLIPPING_V, time, v);
    block->SetValue(B::CLIPPING_WIDTH, time, w);
    block->SetValue(B::CLIPPING_HEIGHT, time, h);
    block->SetValue(B::CLIPPING_MODE, time, mode == 1 ? 1 : 0);
}

} // namespace Velmix
