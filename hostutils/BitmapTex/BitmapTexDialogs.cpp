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

namespace Velmix {

using namespace Host;
using B = Velmix::BitmapTex;

namespace {

/// The rollout's spinners whose changes reach the UV generator at once.
constexpr int MAPPING_SPINNERS[] = {B::IDC_OFFSET_U_SPIN, B::IDC_OFFSET_V_SPIN, B::IDC_TILING_U_SPIN,
                                    B::IDC_TILING_V_SPIN, B::IDC_ANGLE_SPIN,    B::IDC_CLIP_U_SPIN,
                                    B::IDC_CLIP_W_SPIN,   B::IDC_CLIP_V_SPIN,   B::IDC_CLIP_H_SPIN};

BitmapTexDlgProc g_dlgProc;

} // namespace

BitmapTexLabels bitmapTexLabels(bool realWorldScale) {
    if (realWorldScale) {
        return {u"Width:", u"Height:", u"Size:"};
    }
    return {u"U:", u"V:", u"Tiling:"};
}

ParamMap2UserDlgProc* bitmapTexDlgProc() { return &g_dlgProc; }
BitmapTexDlgProc& bitmapTexDialog() { return g_dlgProc; }

void registerBitmapTexTemplate() {
    DialogTemplate t;
    t.id = B::TEMPLATE;
    t.width = 220;
    t.height = 300;
    t.title = u"Velmix Bitmap";
    auto& c = t.controls;
    const auto add = [&](int id, const MCHAR* cls, const MCHAR* text, int x, int y, int w, int h, DWORD style = 0) {
        c.push_back(MakeDialogControl(id, cls, text, x, y, w, h, style));
    };
    add(0, WC_BUTTON, u"Bitmap", 4, 2, 212, 70, BS_GROUPBOX);
    add(B::IDC_LOAD_MAP, CUSTBUTTONWINDOWCLASS, u"Load map", 10, 13, 60, 12);
    add(B::IDC_RELOAD, WC_BUTTON, u"Reload", 74, 13, 40, 12, BS_PUSHBUTTON);
    add(B::IDC_FILENAME, CUSTEDITWINDOWCLASS, u"", 118, 13, 92, 12);
    add(B::IDC_INFO, WC_EDIT, u"", 10, 28, 200, 40, ES_MULTILINE | ES_READONLY);
    add(0, WC_BUTTON, u"Mapping", 4, 74, 212, 100, BS_GROUPBOX);
    add(0, WC_STATIC, u"Environment mode:", 10, 85, 64, 10);
    add(B::IDC_ENVIRO_MODE, WC_COMBOBOX, u"", 76, 84, 70, 60);
    add(B::IDC_REAL_WORLD, WC_BUTTON, u"Use Real-World Scale", 10, 98, 100, 10, BS_AUTOCHECKBOX);
    add(0, WC_STATIC, u"Map channel:", 120, 98, 46, 10);
    add(B::IDC_CHANNEL_EDIT, CUSTEDITWINDOWCLASS, u"", 168, 97, 30, 10);
    add(B::IDC_CHANNEL_SPIN, SPINNERWINDOWCLASS, u"", 199, 97, 8, 10);
    add(0, WC_STATIC, u"NOTE: Environment maps are rotated by \"U Offset\"", 10, 110, 200, 10);
    add(0, WC_STATIC, u"Offset:", 30, 121, 40, 10);
    add(B::IDC_LABEL_TILING, WC_STATIC, u"Tiling:", 80, 121, 40, 10);
    add(0, WC_STATIC, u"Tiling Mode:", 130, 121, 60, 10);
    add(B::IDC_LABEL_U, WC_STATIC, u"U:", 10, 133, 18, 10);
    add(B::IDC_OFFSET_U_EDIT, CUSTEDITWINDOWCLASS, u"", 30, 132, 36, 10);
    add(B::IDC_OFFSET_U_SPIN, SPINNERWINDOWCLASS, u"", 67, 132, 8, 10);
    add(B::IDC_TILING_U_EDIT, CUSTEDITWINDOWCLASS, u"", 80, 132, 36, 10);
    add(B::IDC_TILING_U_SPIN, SPINNERWINDOWCLASS, u"", 117, 132, 8, 10);
    add(B::IDC_TILING_MODE_U, WC_COMBOBOX, u"", 130, 131, 80, 60);
    add(B::IDC_LABEL_V, WC_STATIC, u"V:", 10, 146, 18, 10);
    add(B::IDC_OFFSET_V_EDIT, CUSTEDITWINDOWCLASS, u"", 30, 145, 36, 10);
    add(B::IDC_OFFSET_V_SPIN, SPINNERWINDOWCLASS, u"", 67, 145, 8, 10);
    add(B::IDC_TILING_V_EDIT, CUSTEDITWINDOWCLASS, u"", 80, 145, 36, 10);
    add(B::IDC_TILING_V_SPIN, SPINNERWINDOWCLASS, u"", 117, 145, 8, 10);
    add(B::IDC_TILING_MODE_V, WC_COMBOBOX, u"", 130, 144, 80, 60);
    add(0, WC_STATIC, u"Angle W:", 10, 159, 36, 10);
    add(B::IDC_ANGLE_EDIT, CUSTEDITWINDOWCLASS, u"", 48, 158, 36, 10);
    add(B::IDC_ANGLE_SPIN, SPINNERWINDOWCLASS, u"", 85, 158, 8, 10);
    add(0, WC_BUTTON, u"Crop/Place", 4, 176, 212, 50, BS_GROUPBOX);
    add(B::IDC_CLIP_ON, WC_BUTTON, u"On", 10, 187, 24, 10, BS_AUTOCHECKBOX);
    add(B::IDC_CROP, WC_BUTTON, u"Crop", 40, 187, 30, 10, BS_AUTORADIOBUTTON);
    add(B::IDC_PLACE, WC_BUTTON, u"Place", 74, 187, 30, 10, BS_AUTORADIOBUTTON);
    add(B::IDC_VIEW_IMAGE, WC_BUTTON, u"View Image", 150, 186, 60, 12, BS_PUSHBUTTON);
    add(0, WC_STATIC, u"U:", 10, 201, 12, 10);
    add(B::IDC_CLIP_U_EDIT, CUSTEDITWINDOWCLASS, u"", 24, 200, 36, 10);
    add(B::IDC_CLIP_U_SPIN, SPINNERWINDOWCLASS, u"", 61, 200, 8, 10);
    add(0, WC_STATIC, u"Width:", 110, 201, 26, 10);
    add(B::IDC_CLIP_W_EDIT, CUSTEDITWINDOWCLASS, u"", 138, 200, 36, 10);
    add(B::IDC_CLIP_W_SPIN, SPINNERWINDOWCLASS, u"", 175, 200, 8, 10);
    add(0, WC_STATIC, u"V:", 10, 213, 12, 10);
    add(B::IDC_CLIP_V_EDIT, CUSTEDITWINDOWCLASS, u"", 24, 212, 36, 10);
    add(B::IDC_CLIP_V_SPIN, SPINNERWINDOWCLASS, u"", 61, 212, 8, 10);
    add(0, WC_STATIC, u"Height:", 110, 213, 26, 10);
    add(B::IDC_CLIP_H_EDIT, CUSTEDITWINDOWCLASS, u"", 138, 212, 36, 10);
    add(B::IDC_CLIP_H_SPIN, SPINNERWINDOWCLASS, u"", 175, 212, 8, 10);
    add(0, WC_BUTTON, u"Channel outputs", 4, 228, 212, 26, BS_GROUPBOX);
    add(0, WC_STATIC, u"Alpha:", 10, 239, 22, 10);
    add(B::IDC_ALPHA_SOURCE, WC_COMBOBOX, u"", 34, 238, 44, 60);
    add(0, WC_STATIC, u"Mono:", 80, 239, 22, 10);
    add(B::IDC_MONO_OUTPUT, WC_COMBOBOX, u"", 104, 238, 44, 60);
    add(0, WC_STATIC, u"RGB:", 150, 239, 18, 10);
    add(B::IDC_RGB_OUTPUT, WC_COMBOBOX, u"", 170, 238, 44, 60);
    add(0, WC_BUTTON, u"Filtering", 4, 256, 212, 26, BS_GROUPBOX);
    add(0, WC_STATIC, u"Blur:", 10, 267, 20, 10);
    add(B::IDC_BLUR_EDIT, CUSTEDITWINDOWCLASS, u"", 32, 266, 36, 10);
    add(B::IDC_BLUR_SPIN, SPINNERWINDOWCLASS, u"", 69, 266, 8, 10);
    add(0, WC_STATIC, u"Interpolation:", 84, 267, 46, 10);
    add(B::IDC_INTERPOLATION, WC_COMBOBOX, u"", 132, 266, 80, 60);
    RegisterDialogTemplate(utilitiesModule(), t);
}

BitmapTexDlgProc::~BitmapTexDlgProc() { releaseControls(); }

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

void BitmapTexDlgProc::SetThing(ReferenceTarget* thing) {
    auto* next = dynamic_cast<Velmix::BitmapTex*>(thing);
    if (!next) {
        return;
    }
    if (m_tex && m_tex != next) {
        next->paramDialog = m_tex->paramDialog;
        m_tex->paramDialog = nullptr;
    }
    m_tex = next;
    mtlParams = next->mtlParams;
}

void BitmapTexDlgProc::Update(TimeValue t) {
    time = t;
    if (!m_tex || !m_tex->pblock || !m_hwnd) {
        return;
    }
    const bool realWorld = m_tex->pblock->GetInt(B::REAL_WORLD_SCALE, t) != 0;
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
        m_tex = block ? dynamic_cast<Velmix::BitmapTex*>(block->GetOwner()) : nullptr;
        mtlParams = m_tex ? m_tex->mtlParams : nullptr;
        time = mtlParams ? mtlParams->GetTime() : t;
        releaseControls();
        m_loadButton = GetICustButton(GetDlgItem(window, B::IDC_LOAD_MAP));
        if (m_loadButton) {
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
        Update(time);
        // Files may be dropped on the rollout.
        SetWindowLongPtr(window, GWL_EXSTYLE, GetWindowLongPtr(window, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
        break;
    }
    case WM_DROPFILES: {
        // The first file only; an empty drop changes nothing.
        MCHAR name[2048] = {};
        if (m_tex && m_tex->pblock && DragQueryFileW(reinterpret_cast<HDROP>(wParam), 0, name, 2048) > 0) {
            m_tex->pblock->SetValue(B::FILENAME, 0, name);
            Interface* host = GetCOREInterface();
            Interval scratch = FOREVER;
            m_tex->Update(host ? host->GetTime() : 0, scratch);
        }
        break;
    }
    case WM_PAINT:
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
            m_tex->paramDialog = nullptr;
        }
        m_tex = nullptr;
        if (m_viewBitmap) {
            m_viewBitmap->DeleteThis();
            m_viewBitmap = nullptr;
        }
        releaseControls();
        m_hwnd = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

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
    Bitmap* bitmap = m_tex->renderPreviewBitmap(0, scratch, 0, true);
    if (m_viewBitmap) {
        m_viewBitmap->DeleteThis();
    }
    m_viewBitmap = bitmap;
    if (bitmap) {
        bitmap->SetNotify(this);
        bitmap->Display(u"Crop/Place", 10, 0, 0, static_cast<CropCallback*>(this));
    }
}

float BitmapTexDlgProc::read(ParamID id) {
    return m_tex && m_tex->pblock ? m_tex->pblock->GetFloat(id, time) : 0.f;
}

float BitmapTexDlgProc::GetInitU() { return read(B::CLIPPING_U); }
float BitmapTexDlgProc::GetInitV() { return read(B::CLIPPING_V); }
float BitmapTexDlgProc::GetInitW() { return read(B::CLIPPING_WIDTH); }
float BitmapTexDlgProc::GetInitH() { return read(B::CLIPPING_HEIGHT); }
BOOL BitmapTexDlgProc::GetInitMode() {
    return m_tex && m_tex->pblock && m_tex->pblock->GetInt(B::CLIPPING_MODE, time) == 1 ? 1 : 0;
}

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
