#pragma once
// The host's bitmap pager: whether bitmaps are paged out of memory while rendering. A core
// interface (GetCOREInterface(IBitmapPager::ID)); its two functions are published, so scripts and
// fakehost's --call can switch paging ("BitmapPager.setPaging(true)").
//
// Thread rules: the user-interface thread.

#include "host/app/FunctionPublishing.h"

namespace Velmix::Host {

class IBitmapPager : public FPFunctionInterface {
public:
    static constexpr Interface_ID ID{0x48E1041F, 0x34C86C51};
    IBitmapPager();
    virtual BOOL GetPaging() { return m_paging ? 1 : 0; }
    virtual void SetPaging(BOOL on) { m_paging = on != 0; }

private:
    bool m_paging = false;
};

/// The process's pager (paging off at start).
IBitmapPager& TheBitmapPager();

} // namespace Velmix::Host
