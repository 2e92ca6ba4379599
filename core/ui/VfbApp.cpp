#include "core/ui/VfbApp.h"

#include <dlfcn.h>

namespace Velmix {

namespace Detail {

bool isDisplayUsable() {
    // GTK is loaded with wxWidgets; asking it directly avoids a failed wxApp initialisation (which
    // would leave wxWidgets without timers) when the environment names an unreachable display.
    // Locale changes by GTK are disabled first, as wxWidgets itself does: numbers must keep "C"
    // rules.
    using DisableSetlocale = void (*)();
    using InitCheck = int (*)(int*, char***);
    const auto disableSetlocale = reinterpret_cast<DisableSetlocale>(dlsym(RTLD_DEFAULT, "gtk_disable_setlocale"));
    const auto initCheck = reinterpret_cast<InitCheck>(dlsym(RTLD_DEFAULT, "gtk_init_check"));
    if (!initCheck) {
        return false;
    }
    // GTK accepts this only before its first initialisation attempt.
    static const bool localeKept = [disableSetlocale] {
        if (disableSetlocale) {
            disableSetlocale();
        }
        return true;
    }();
    (void)localeKept;
    return initCheck(nullptr, nullptr) != 0;
}

wxAppConsole* createVfbApp() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "Velmix");
    if (!isDisplayUsable()) {
        return nullptr;
    }
    return new VfbApp;
}

} // namespace Detail

namespace {

struct VfbAppFactoryInstaller {
    VfbAppFactoryInstaller() { wxApp::SetInitializerFunction(Detail::createVfbApp); }
};

const VfbAppFactoryInstaller g_installer;

} // namespace

} // namespace Velmix
