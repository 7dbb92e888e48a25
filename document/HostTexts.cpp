#include "HostTexts.h"

#include "CHostWindow.h"

std::wstring HostText(unsigned message, int number) {
    if (message == UM_GET_TEXT) {
        switch (number) {
        case 0:
            return L"Name";
        case 1:
            return L"Type";
        case 2:
            return L"Loading symbols...";
        case 3:
            return L"Clearing symbols...";
        case 4:
            return L"The symbol file could not be loaded.";
        case 5:
            return L"The tag-sharing folder does not exist.";
        case 6:
            return L"The project's tag archive (.tgs) is missing.";
        case 7:
            return L"The project's tag index is missing, unreadable or lists no usable device.";
        case 8:
            return L"Select a device.";
        case 9:
            return L"The project's tag index has another version. Load it anyway?";
        case 10:
            return L"The selected device has no symbol file.";
        }
    } else if (message == UM_GET_TEXT_EX) {
        switch (number) {
        case 2:
            return L"Address";
        case 3:
            return L"Comment";
        case 4:
            return L"KEZDesigner is not running. Start it now?";
        case 5:
            return L"Switch automatic synchronisation on?";
        case 6:
            return L"Switch automatic synchronisation off?";
        case 7:
            return L"KEZDesigner is not running: automatic synchronisation stays off.";
        case 8:
            return L"Remove every tag table?";
        case 9:
            return L"Remove the selected tag table?";
        case 10:
            return L"In sync";
        case 11:
            return L"Changed";
        case 12:
            return L"Unknown";
        }
    }
    return std::wstring();
}
