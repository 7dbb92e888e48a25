/*
 * Runs the Select Device dialog over the given devices; sel changes only when OK returns an index
 * inside the list.
 */
#include "CSelDeviceDialogChooser.h"

#include "CTagSyncSelDeviceDialog.h"

int CSelDeviceDialogChooser::ChooseDevice(const VZDeviceArray& devices, int& sel) {
    CTagSyncSelDeviceDialog dialog;
    dialog.m_Devices = devices;
    dialog.m_nSel = sel;
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (dialog.m_nSel < 0 || dialog.m_nSel >= static_cast<int>(devices.size())) return 0;
    sel = dialog.m_nSel;
    return 1;
}
