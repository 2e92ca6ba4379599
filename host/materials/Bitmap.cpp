/*
 * Holds a picture as one row-major array of float RGBA pixels and moves runs of it between
 * callers, windows and files. Load fills a new bitmap row by row through PutPixels, and Write lets
 * the image writer read it back through the BitmapPixels adapter. The base library reports failure
 * by exception, which is caught here and turned into a zero, false or null result with the message
 * kept for the caller. The manager answers file questions from choices set beforehand, each used
 * up by one answer.
 */
#include "host/materials/Bitmap.h"

#include "base/common/Exception.h"
#include "base/image/BitmapIterator.h"
#include "base/image/Image.h"
#include "base/image/ImageWriter.h"
#include "base/io/FilePath.h"
#include "host/app/Renderer.h"
#include "host/objects/HostText.h"
#include "host/ui/BitmapWindow.h"

#include <algorithm>

namespace Velmix::Host {

namespace {

// Hands the bitmap to the image writer: rows counted from the top, as the host counts them.
class BitmapPixels : public Abstract::BitmapIterator {
public:
    BitmapPixels(const Bitmap& bitmap) : m_bitmap(bitmap) {}
    Pixel getSize() const override { return Pixel(m_bitmap.Width(), m_bitmap.Height()); }
    Rgb getPixel(const Pixel& position, float& alpha) override {
        // Starts as all zeros, which is what remains if GetPixels refuses the position.
        BMM_Color_fl pixel;
        m_bitmap.GetPixels(position.x, position.y, 1, &pixel);
        alpha = m_bitmap.HasAlpha() ? pixel.a : 1.f;
        return Rgb(pixel.r, pixel.g, pixel.b);
    }
    Alpha alphaKind() const override {
        return m_bitmap.HasAlpha() && m_bitmap.PreMultipliedAlpha() ? Alpha::PREMULTIPLIED : Alpha::STRAIGHT;
    }

private:
    const Bitmap& m_bitmap;
};

} // namespace

// Renderer.h only declares these two destructors; the program links against the definitions here.
RendParams::~RendParams() = default;
RendProgressCallback::~RendProgressCallback() = default;

// Negative sizes become 0 before the pixel count is formed. This relies on m_width and m_height
// being declared ahead of m_pixels, since members are initialised in declaration order.
Bitmap::Bitmap(int width, int height, bool hasAlpha)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_hasAlpha(hasAlpha),
      m_pixels(std::size_t(m_width) * std::size_t(m_height)) {}

BitmapIO::~BitmapIO() = default;

Bitmap::~Bitmap() {
    UnDisplay();
    std::vector<BitmapIO*> outputs;
    // The list is emptied before the deletes, so an output whose destructor looks at the bitmap
    // finds no outputs, while the pixels are still there.
    outputs.swap(m_outputs);
    for (BitmapIO* output : outputs) {
        delete output;
    }
}

void Bitmap::Fill(const BMM_Color_fl& colour) { std::fill(m_pixels.begin(), m_pixels.end(), colour); }

void Bitmap::AddOutput(BitmapIO* output) {
    if (output) {
        m_outputs.push_back(output);
    }
}

int Bitmap::Display(const MCHAR* title, int, BOOL, BOOL, void* crop, Bitmap*) {
    m_displayed = true;
    m_displayTitle = title ? title : u"";
    if (m_window) {
        BitmapWindow* previous = m_window;
        // Cleared before the close, so that code reached from it no longer sees the old window.
        // The old window also goes before m_displayCrop is replaced.
        m_window = nullptr;
        CloseBitmapWindow(previous);
    }
    m_displayCrop = static_cast<CropCallback*>(crop);
    // Only the crop/place window is a real one; plain displays are recorded.
    m_window = m_displayCrop ? OpenBitmapWindow(this, title, m_displayCrop) : nullptr;
    return 1;
}

int Bitmap::UnDisplay() {
    const bool wasDisplayed = m_displayed;
    m_displayed = false;
    if (m_window) {
        // The window tells the crop callback itself.
        BitmapWindow* window = m_window;
        m_window = nullptr;
        CloseBitmapWindow(window);
    } else if (m_displayCrop && wasDisplayed) {
        // Without a window nobody else would report the end, so the callback is told here, and
        // only if the bitmap was displayed.
        m_displayCrop->OnClose();
    }
    m_displayCrop = nullptr;
    return 1;
}

void Bitmap::RefreshWindow(const void*) { ++m_refreshes; }

int Bitmap::PutPixels(int x, int y, int count, const BMM_Color_fl* pixels) {
    // A run must lie within one row; it is refused whole, not clipped. At width 640, x 638 takes 2
    // pixels but not 3. A count of 0 succeeds if the pointer is not null.
    if (x < 0 || y < 0 || y >= m_height || count < 0 || x + count > m_width || !pixels) {
        return 0;
    }
    // The row is widened to size_t before multiplying, so large images do not overflow int. At
    // width 640, x 5 in row 2 is element 1285.
    std::copy(pixels, pixels + count, m_pixels.begin() + std::ptrdiff_t(std::size_t(y) * m_width + x));
    return 1;
}

int Bitmap::GetPixels(int x, int y, int count, BMM_Color_fl* pixels) const {
    if (x < 0 || y < 0 || y >= m_height || count < 0 || x + count > m_width || !pixels) {
        return 0;
    }
    const auto start = m_pixels.begin() + std::ptrdiff_t(std::size_t(y) * m_width + x);
    std::copy(start, start + count, pixels);
    return 1;
}

int Bitmap::OpenOutput(BitmapInfo* info) {
    if (!info || info->Filename()[0] == 0) {
        return 0;
    }
    m_output = info->Filename();
    return 1;
}

int Bitmap::Write(BitmapInfo* info, int frame) {
    // A name in info wins over the one OpenOutput stored, and does not replace it.
    const MSTR target = info && info->Filename()[0] ? MSTR(info->Filename()) : m_output;
    if (target.empty()) {
        m_lastError = u"no output file";
        return 0;
    }
    try {
        BitmapPixels pixels(*this);
        const FilePath file(fromHost(target));
        // Colour is linear: float files take it as it is, 8-bit files get the display encoding.
        // Data is stored as it is in both, so an 8-bit file is written as already encoded.
        const ImageFormat format = imageFormatFromFileName(file);
        const bool floatFile = format == ImageFormat::EXR || format == ImageFormat::HDR;
        // Written beside the file and renamed over it: a write that fails keeps the old file.
        saveImageReplacing(file, pixels, !m_data || floatFile);
    } catch (const Exception& e) {
        m_lastError = toHost(e.getMessage());
        return 0;
    }
    m_lastError.clear();
    return 1;
}

bool Bitmap::CanWrite(const MSTR& file, MSTR& reason) {
    try {
        checkImageOutput(FilePath(fromHost(file)));
    } catch (const Exception& e) {
        reason = toHost(e.getMessage());
        return false;
    }
    return true;
}

int Bitmap::Close(BitmapInfo* info, int flag) {
    // Only the remembered name is dropped, as Write has already finished its file. A later Write
    // needs a name in info or a new OpenOutput.
    m_output.clear();
    return 1;
}

namespace {
std::vector<Bitmap*>& displayedBitmaps() {
    static std::vector<Bitmap*> bitmaps;
    return bitmaps;
}
} // namespace

void KeepDisplayedBitmap(Bitmap* bitmap) {
    // Duplicates are not filtered, so a bitmap must be handed over only once: each entry is
    // deleted at shut-down.
    if (bitmap) {
        displayedBitmaps().push_back(bitmap);
    }
}

void FreeDisplayedBitmaps() {
    std::vector<Bitmap*> bitmaps;
    // Swapped out first, so a DeleteThis that reaches these functions works on the new empty list
    // and cannot disturb the loop.
    bitmaps.swap(displayedBitmaps());
    for (Bitmap* bitmap : bitmaps) {
        bitmap->DeleteThis();
    }
}

int DisplayedBitmapCount() { return int(displayedBitmaps().size()); }

Bitmap* DisplayedBitmapAt(int index) {
    return index >= 0 && index < int(displayedBitmaps().size()) ? displayedBitmaps()[std::size_t(index)] : nullptr;
}

// BitmapManager -----------------------------------------------------------------------------

BitmapManager::~BitmapManager() = default;

const MCHAR* BitmapManager::GetDir(int which) {
    for (const auto& [id, folder] : m_dirs) {
        if (id == which) {
            // Points into the stored string, so copy it before calling SetDir again.
            return folder.c_str();
        }
    }
    return u"";
}

BOOL BitmapManager::SelectFileInputEx(BitmapInfo* info, HWND, const MCHAR*, BOOL) {
    if (!info) {
        return 0;
    }
    // Recorded before the choice is checked, so the starting values are known even when the answer
    // is 0.
    m_lastInputStart = info->Filename();
    m_lastInputStartGamma = info->HasCustomGamma() ? info->GetCustomGamma() : -1.f;
    if (!m_hasInputChoice) {
        return 0;
    }
    // Used up here: a second call answers 0 until SetFileInputChoice is called again.
    m_hasInputChoice = false;
    info->SetName(m_inputChoice);
    if (m_inputChoiceGamma >= 0.f) {
        info->SetCustomGamma(m_inputChoiceGamma);
    } else {
        info->ResetCustomGamma();
    }
    return 1;
}

void BitmapManager::SetFileInputChoice(const MSTR& file, float gamma) {
    m_hasInputChoice = true;
    m_inputChoice = file;
    m_inputChoiceGamma = gamma;
}

BOOL BitmapManager::SelectFileOutput(BitmapInfo* info, HWND, const MCHAR*) {
    // A null info returns before the choice is cleared, so it stays ready for the next call.
    if (!info || !m_hasOutputChoice) {
        return 0;
    }
    m_hasOutputChoice = false;
    info->SetName(m_outputChoice);
    info->SetDevice(m_outputDevice);
    return 1;
}

void BitmapManager::SetFileOutputChoice(const MSTR& file, const MSTR& device) {
    m_hasOutputChoice = true;
    m_outputChoice = file;
    m_outputDevice = device;
}

void BitmapManager::SetDir(int which, const MSTR& folder) {
    for (auto& [id, existing] : m_dirs) {
        if (id == which) {
            existing = folder;
            return;
        }
    }
    m_dirs.emplace_back(which, folder);
}

Bitmap* BitmapManager::Create(BitmapInfo* info) {
    // An empty size gives null, not an empty bitmap. Only size and the alpha flag are used; the
    // pixels are float RGBA whatever Type says.
    if (!info || info->Width() <= 0 || info->Height() <= 0) {
        return nullptr;
    }
    return new Bitmap(info->Width(), info->Height(), (info->Flags() & MAP_HAS_ALPHA) != 0);
}

Bitmap* BitmapManager::Load(BitmapInfo* info) {
    if (!info || info->Filename()[0] == 0) {
        m_loadError = u"no file name";
        return nullptr;
    }
    try {
        ::Velmix::Bitmap<Rgb, 1> colour;
        ::Velmix::Bitmap<float, 1> alpha;
        loadImage(FilePath(fromHost(info->Filename())), colour, &alpha, ImageFormat::FROM_FILE_NAME);
        const int width = colour.getWidth();
        const int height = colour.getHeight();
        // Alpha counts only when its size matches the colour image; otherwise every pixel is given
        // alpha 1.
        const bool hasAlpha = alpha.getWidth() == width && alpha.getHeight() == height;
        auto* bitmap = new Bitmap(width, height, hasAlpha);
        // Images are read with straight colour.
        bitmap->SetPreMultipliedAlpha(false);
        std::vector<BMM_Color_fl> row(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = colour(x, y);
                row[std::size_t(x)] = BMM_Color_fl{c.r(), c.g(), c.b(), hasAlpha ? alpha(x, y) : 1.f};
            }
            bitmap->PutPixels(0, y, width, row.data());
        }
        // Written only after a successful read, so a failed load leaves the description's size as
        // it was.
        info->SetWidth(width);
        info->SetHeight(height);
        m_loadError.clear();
        return bitmap;
    } catch (const Exception& e) {
        m_loadError = toHost(e.getMessage());
        return nullptr;
    }
}

BitmapManager* GetBitmapManager() {
    // Never deleted, so the manager stays usable while other static objects are destroyed at exit.
    static BitmapManager* manager = new BitmapManager();
    return manager;
}

// Set during this file's static initialisation. Initialisers elsewhere may run earlier and find it
// null, so they should call GetBitmapManager.
BitmapManager* const TheManager = GetBitmapManager();

} // namespace Velmix::Host
