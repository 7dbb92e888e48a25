/*
 * Holds the registered device chooser, falling back to a static chooser that confirms the
 * preselected device at once.
 */
#include "CDeviceChooser.h"

namespace {
CFirstDeviceChooser g_FirstChooser;
CDeviceChooser* g_Chooser = &g_FirstChooser;
} // namespace

CDeviceChooser::~CDeviceChooser() = default;

int CFirstDeviceChooser::ChooseDevice(const VZDeviceArray&, int&) {
    return 1;
}

void SetDeviceChooser(CDeviceChooser* chooser) {
    // Null restores the fallback, so GetDeviceChooser never returns null.
    g_Chooser = chooser ? chooser : &g_FirstChooser;
}

CDeviceChooser* GetDeviceChooser() {
    return g_Chooser;
}
