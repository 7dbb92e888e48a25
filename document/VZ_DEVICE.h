#pragma once

#include <string>
#include <vector>

// One selectable controller of a project archive: the controller and its active
// application as the archive's index Project.json lists them.
struct VZ_DEVICE {
    std::wstring DeviceGuid;        // "DeviceGuid" of the active application
    std::wstring ControllerName;    // "Name" of the controller
    std::wstring ActiveApplication; // "ActiveApplication" of the controller (its "ObjectGuid")
    std::wstring ApplicationName;   // "Name" of the active application
    std::wstring SymbolFileName;    // "FileName" of the application's "SymbolConfiguration"
};

// The devices of one index, in the order of its controllers.
typedef std::vector<VZ_DEVICE> VZDeviceArray;
