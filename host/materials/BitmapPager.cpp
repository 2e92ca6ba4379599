/*
 * Publishes paging to scripts on one instance built at first use; both functions go through the
 * virtual accessors, so an override would be seen too.
 */
#include "host/materials/BitmapPager.h"

namespace Velmix::Host {

IBitmapPager::IBitmapPager() : FPFunctionInterface(ID, u"BitmapPager") {
    AddFunction(u"paging", TYPE_BOOL, {}, [this](const FPParams&) { return FPValue::Bool(GetPaging() != 0); });
    AddFunction(u"setPaging", TYPE_VOID, {{u"on", TYPE_BOOL}}, [this](const FPParams& p) {
        SetPaging(p[0].i);
        return FPValue();
    });
}

IBitmapPager& TheBitmapPager() {
    static IBitmapPager pager;
    return pager;
}

} // namespace Velmix::Host
