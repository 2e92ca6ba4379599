#pragma once
// Host bitmaps over the base library's images: float RGBA pixels, row 0 at the top as the host
// counts rows, written to files through the base library's image writer. The bitmap manager
// creates them and knows the host's folders.

#include "host/objects/HostTypes.h"

#include <vector>

namespace Velmix::Host {

struct BMM_Color_fl {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
};

// Bitmap types.
constexpr int BMM_TRUE_32 = 6;
constexpr int BMM_TRUE_64 = 7;
constexpr int BMM_FLOAT_RGBA_32 = 17;

// BitmapInfo flags.
constexpr DWORD MAP_HAS_ALPHA = 0x2;

constexpr int BMM_SINGLEFRAME = -2000;

/// Describes a bitmap: size, type, file and device.
class BitmapInfo {
public:
    const MCHAR* Filename() const { return m_name.c_str(); }
    void SetName(const MSTR& name) { m_name = name; }
    const MCHAR* Device() const { return m_device.c_str(); }
    void SetDevice(const MSTR& device) { m_device = device; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    int Type() const { return m_type; }
    void SetType(int type) { m_type = type; }
    float Aspect() const { return m_aspect; }
    void SetAspect(float aspect) { m_aspect = aspect; }
    DWORD Flags() const { return m_flags; }
    void SetFlags(DWORD flags) { m_flags |= flags; }
    void ResetFlags(DWORD flags) { m_flags &= ~flags; }
    /// A gamma the user chose for the file instead of the file's own (custom flag bit 0).
    void SetCustomGamma(float gamma) {
        m_customGamma = gamma;
        m_customFlags |= 1;
    }
    void ResetCustomGamma() { m_customFlags &= ~DWORD(1); }
    bool HasCustomGamma() const { return (m_customFlags & 1) != 0; }
    float GetCustomGamma() const { return m_customGamma; }

private:
    MSTR m_name;
    MSTR m_device;
    int m_width = 640;
    int m_height = 480;
    int m_type = BMM_FLOAT_RGBA_32;
    float m_aspect = 1.f;
    DWORD m_flags = 0;
    float m_customGamma = 1.f;
    DWORD m_customFlags = 0;
};

class Bitmap;
class BitmapWindow;

/// An image reader or writer of the host. A renderer may also add one to a bitmap only to learn
/// when the host deletes the bitmap: the bitmap deletes its outputs with itself.
class BitmapIO {
public:
    BitmapIO() = default;
    BitmapIO(const BitmapIO&) = delete;
    BitmapIO& operator=(const BitmapIO&) = delete;
    virtual ~BitmapIO();

    // What an image format describes of itself; every format provides these.
    virtual int NumExtensions() = 0;
    virtual const MCHAR* Ext(int n) = 0;
    virtual const MCHAR* LongDesc() = 0;
    virtual const MCHAR* ShortDesc() = 0;
    virtual const MCHAR* AuthorName() = 0;
    virtual const MCHAR* CopyrightMessage() = 0;
    virtual const MCHAR* OtherMessage1() = 0;
    virtual const MCHAR* OtherMessage2() = 0;
    virtual unsigned int Version() = 0;
    virtual int Capability() = 0;
    virtual void ShowAbout(HWND parent) = 0;
    virtual int GetImageInfo(BitmapInfo* info) = 0;
    virtual int GetImageInfoDlg(HWND parent, BitmapInfo* info, const MCHAR* fileName = nullptr) = 0;
    virtual Bitmap* Load(BitmapInfo* info, Bitmap* map) = 0;

    // What the host does itself for every format.
    virtual BOOL ShowControl(HWND parent, DWORD flag) { return 0; }
    virtual int OpenOutput(BitmapInfo* info, Bitmap* map) { return 0; }
    virtual int Write(Bitmap* map, int frame) { return 0; }
    virtual int Close(int flag) { return 1; }
};

/// What a bitmap window with a crop/place rectangle reads and writes (Bitmap::Display's crop):
/// the rectangle in the unit square (u, v from the top left as the window shows it, width and
/// height) and the mode (0 crop, 1 place).
class CropCallback {
public:
    virtual ~CropCallback() = default;
    virtual float GetInitU() = 0;
    virtual float GetInitV() = 0;
    virtual float GetInitW() = 0;
    virtual float GetInitH() = 0;
    virtual BOOL GetInitMode() = 0;
    virtual void SetValues(float u, float v, float w, float h, BOOL mode) = 0;
    virtual void OnClose() = 0;
};

/// Told when a displayed bitmap changes; 1 when handled.
class BitmapNotify {
public:
    virtual ~BitmapNotify() = default;
    virtual int Changed(ULONG flags) = 0;
};

class Bitmap {
public:
    Bitmap(int width, int height, bool hasAlpha);
    /// Deletes the outputs added to the bitmap.
    virtual ~Bitmap();
    virtual void DeleteThis() { delete this; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool HasAlpha() const { return m_hasAlpha; }
    /// Whether the colour is weighted by alpha: true for the bitmaps the manager creates (what a
    /// renderer writes into them), false for images it loads (their colour is straight). Files
    /// written from a premultiplied bitmap take its colour as it is.
    bool PreMultipliedAlpha() const { return m_premultipliedAlpha; }
    void SetPreMultipliedAlpha(bool premultiplied) { m_premultipliedAlpha = premultiplied; }
    /// The layer's own: whether the pixels are data rather than colour (depths, normals, ids,
    /// masks). Files store data as it is: float files linear, 8-bit files without the display
    /// encoding.
    bool HoldsData() const { return m_data; }
    void SetHoldsData(bool data) { m_data = data; }
    /// Writes count pixels of row y from column x; 0 when the run does not fit.
    virtual int PutPixels(int x, int y, int count, const BMM_Color_fl* pixels);
    virtual int GetPixels(int x, int y, int count, BMM_Color_fl* pixels) const;
    /// Chooses the output file (info's file name) for Write.
    virtual int OpenOutput(BitmapInfo* info);
    /// Writes the bitmap to the output file; 1 on success. The format follows the file name;
    /// 8-bit formats get display values (the pixels raised to 1/2.2) unless the bitmap holds data.
    virtual int Write(BitmapInfo* info, int frame = BMM_SINGLEFRAME);
    virtual int Close(BitmapInfo* info, int flag = 0);
    /// The reason the last Write failed; empty after a success.
    const MSTR& LastError() const { return m_lastError; }
    /// Whether Write could write to file: its extension names a format with a writer and its
    /// folder takes a new file; false with the reason otherwise. For checks before a render.
    static bool CanWrite(const MSTR& file, MSTR& reason);
    /// Every pixel set to the colour.
    virtual void Fill(const BMM_Color_fl& colour);
    /// Adds an output the bitmap owns from then on.
    virtual void AddOutput(BitmapIO* output);
    int NumOutputs() const { return int(m_outputs.size()); }

    // The host's window for the bitmap: with a crop callback the crop/place window of
    // BitmapWindow.h while a toolkit runs; otherwise the layer records what was asked.
    /// Shows the window (crop: a CropCallback whose rectangle the user drags); non-zero when shown.
    virtual int Display(const MCHAR* title = nullptr, int position = 0, BOOL autonomous = 0, BOOL saveButton = 1,
                        void* crop = nullptr, Bitmap* cloneMe = nullptr);
    virtual int UnDisplay();
    /// Redraws the window (null: all of it).
    virtual void RefreshWindow(const void* rect = nullptr);
    bool IsDisplayed() const { return m_displayed; }
    int RefreshCount() const { return m_refreshes; }
    const MSTR& DisplayTitle() const { return m_displayTitle; }
    /// The crop/place rectangle the window edits (Display's crop, a CropCallback); null for none.
    CropCallback* DisplayCrop() const { return m_displayCrop; }
    /// The open window; null without a toolkit or when not displayed.
    BitmapWindow* DisplayWindow() const { return m_window; }
    void SetNotify(BitmapNotify* notify) { m_notify = notify; }
    BitmapNotify* GetNotify() const { return m_notify; }

private:
    int m_width;
    int m_height;
    bool m_hasAlpha;
    bool m_premultipliedAlpha = true;
    bool m_data = false;
    std::vector<BMM_Color_fl> m_pixels;
    MSTR m_output;
    MSTR m_lastError;
    std::vector<BitmapIO*> m_outputs;
    bool m_displayed = false;
    int m_refreshes = 0;
    MSTR m_displayTitle;
    CropCallback* m_displayCrop = nullptr;
    BitmapWindow* m_window = nullptr;
    BitmapNotify* m_notify = nullptr;
};

/// Hands a bitmap shown in its own window to the host, which keeps it until it shuts down.
void KeepDisplayedBitmap(Bitmap* bitmap);
/// Deletes the bitmaps the host keeps (the host's shut-down).
void FreeDisplayedBitmaps();
int DisplayedBitmapCount();
/// The kept bitmap of the index, in the order they were handed over.
Bitmap* DisplayedBitmapAt(int index);

/// The host's folders as the bitmap manager names them.
constexpr int APP_IMAGE_DIR = 7;
constexpr int APP_PLUGCFG_DIR = 9;

class BitmapManager {
public:
    virtual ~BitmapManager();
    /// A host folder; empty for one the host does not have.
    virtual const MCHAR* GetDir(int which);
    /// A new bitmap of the description's size.
    virtual Bitmap* Create(BitmapInfo* info);
    /// The image file the description names as a new bitmap (its size into the description);
    /// null when it cannot be read, with the reason in LoadError().
    virtual Bitmap* Load(BitmapInfo* info);
    const MSTR& LoadError() const { return m_loadError; }
    /// Asks the user for an output file (its name and device into info). The layer has no
    /// dialogs: it answers the choice set with SetFileOutputChoice once, else 0.
    virtual BOOL SelectFileOutput(BitmapInfo* info, HWND parent, const MCHAR* title = nullptr);
    /// The layer's own: what the next SelectFileOutput answers (a file and its device name).
    void SetFileOutputChoice(const MSTR& file, const MSTR& device = MSTR());
    /// Asks the user for an image file to read (its name and any custom gamma into info). The
    /// layer has no dialogs: it answers the choice set with SetFileInputChoice once, else 0.
    virtual BOOL SelectFileInputEx(BitmapInfo* info, HWND parent, const MCHAR* title = nullptr, BOOL viewOnly = 0);
    /// The layer's own: what the next SelectFileInputEx answers (a file, and a gamma unless < 0).
    void SetFileInputChoice(const MSTR& file, float gamma = -1.f);
    /// The layer's own: the file name and custom gamma (-1: none) the last SelectFileInputEx was
    /// opened with.
    const MSTR& LastFileInputStart() const { return m_lastInputStart; }
    float LastFileInputStartGamma() const { return m_lastInputStartGamma; }

    /// The layer's own: sets a folder.
    void SetDir(int which, const MSTR& folder);

private:
    std::vector<std::pair<int, MSTR>> m_dirs;
    MSTR m_loadError;
    bool m_hasInputChoice = false;
    MSTR m_inputChoice;
    float m_inputChoiceGamma = -1.f;
    MSTR m_lastInputStart;
    float m_lastInputStartGamma = -1.f;
    bool m_hasOutputChoice = false;
    MSTR m_outputChoice;
    MSTR m_outputDevice;
};

/// The host's bitmap manager.
BitmapManager* GetBitmapManager();
extern BitmapManager* const TheManager;

} // namespace Velmix::Host
