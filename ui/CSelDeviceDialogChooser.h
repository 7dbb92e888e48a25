#pragma once

#include "CDeviceChooser.h"
#include "TagSymbolsExport.h"

// The device choice of a project archive import through the "Select Device" dialog, shown
// modally without a parent window. InitCodesysDLL registers one.
class TAGSYMBOLS_EXPORT CSelDeviceDialogChooser : public CDeviceChooser {
public:
    int ChooseDevice(const VZDeviceArray& devices, int& sel) override;
};
