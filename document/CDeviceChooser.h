#pragma once

#include "TagSymbolsExport.h"
#include "VZ_DEVICE.h"

// The device choice of a project archive import ("Select Device"). The user interface
// registers its dialog with SetDeviceChooser(); tools and tests register their own.
// Until one is registered, the first device is taken, as the dialog would on OK
// without a change. Called on the host's user-interface thread.
class TAGSYMBOLS_EXPORT CDeviceChooser {
public:
    virtual ~CDeviceChooser();
    // Lets the user pick one of devices (never empty), starting at sel (0). Returns 1
    // with sel the chosen index when the choice is confirmed, 0 when it is cancelled.
    // An index outside devices counts as cancelled. Must not throw.
    virtual int ChooseDevice(const VZDeviceArray& devices, int& sel) = 0;
};

// The chooser that confirms the preselected device at once (returns 1, sel unchanged).
class TAGSYMBOLS_EXPORT CFirstDeviceChooser : public CDeviceChooser {
public:
    int ChooseDevice(const VZDeviceArray& devices, int& sel) override;
};

// The registered chooser (not owned; null restores the first-device one). It must stay
// alive until it is replaced.
TAGSYMBOLS_EXPORT void SetDeviceChooser(CDeviceChooser* chooser);
TAGSYMBOLS_EXPORT CDeviceChooser* GetDeviceChooser(); // never null
