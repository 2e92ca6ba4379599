#pragma once
// The script value of a bitmap that published functions answer: it owns the bitmap and shows
// itself as "bitmap WxH, centre [r, g, b, a]" (the centre pixel's linear values).

#include "base/common/String.h"
#include "host/app/FunctionPublishing.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"

namespace Velmix::Host {

class BitmapScriptValue : public FPScriptValue {
public:
    /// Takes the bitmap (deleted with the value).
    explicit BitmapScriptValue(Bitmap* bitmap) : m_bitmap(bitmap) {}
    ~BitmapScriptValue() override {
        if (m_bitmap) {
            m_bitmap->DeleteThis();
        }
    }
    BitmapScriptValue(const BitmapScriptValue&) = delete;
    BitmapScriptValue& operator=(const BitmapScriptValue&) = delete;

    Bitmap* GetBitmap() const { return m_bitmap; }
    MSTR Format() const override {
        BMM_Color_fl centre;
        m_bitmap->GetPixels(m_bitmap->Width() / 2, m_bitmap->Height() / 2, 1, &centre);
        return toHost("bitmap " + toString(m_bitmap->Width()) + "x" + toString(m_bitmap->Height()) + ", centre [" +
                      toString(centre.r) + ", " + toString(centre.g) + ", " + toString(centre.b) + ", " +
                      toString(centre.a) + "]");
    }

private:
    Bitmap* m_bitmap;
};

} // namespace Velmix::Host
