#pragma once
// A bitmap output that only tells its owner when the host deletes the bitmap (the host deletes
// a bitmap's outputs with it). It neither reads nor writes pixels: every format operation is a
// failed check. Used by the host frame-buffer window and by the map bridge.
//
// Thread rules: made on the thread that adds it; destroyed on the thread that deletes the bitmap.

#include "base/common/Exception.h"
#include "host/materials/Bitmap.h"

namespace Velmix {

template <typename T>
class HackBitmapIo : public Host::BitmapIO {
public:
    explicit HackBitmapIo(T* owner) : m_owner(owner) {}
    ~HackBitmapIo() override {
        if (m_owner) {
            m_owner->detachBitmapIo(this);
        }
    }
    /// The owner is gone: the output tells nobody.
    void forgetOwner() { m_owner = nullptr; }
    T* owner() const { return m_owner; }

    int NumExtensions() override { fail(); }
    const Host::MCHAR* Ext(int) override { fail(); }
    const Host::MCHAR* LongDesc() override { fail(); }
    const Host::MCHAR* ShortDesc() override { fail(); }
    const Host::MCHAR* AuthorName() override { fail(); }
    const Host::MCHAR* CopyrightMessage() override { fail(); }
    const Host::MCHAR* OtherMessage1() override { fail(); }
    const Host::MCHAR* OtherMessage2() override { fail(); }
    unsigned int Version() override { fail(); }
    int Capability() override { fail(); }
    void ShowAbout(Host::HWND) override { fail(); }
    int GetImageInfo(Host::BitmapInfo*) override { fail(); }
    int GetImageInfoDlg(Host::HWND, Host::BitmapInfo*, const Host::MCHAR*) override { fail(); }
    Host::Bitmap* Load(Host::BitmapInfo*, Host::Bitmap*) override { fail(); }

private:
    [[noreturn]] static void fail() { VELMIX_STOP(); }

    T* m_owner;
};

} // namespace Velmix
