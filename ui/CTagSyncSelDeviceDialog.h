#pragma once

#include "TagSymbolsExport.h"
#include "VZ_DEVICE.h"

#include <QDialog>

class QComboBox;
class QLabel;

// "Select Device": picks one controller of a project archive. The caller fills m_Devices
// and m_nSel before exec() and reads m_nSel after OK.
class TAGSYMBOLS_EXPORT CTagSyncSelDeviceDialog : public QDialog {
public:
    enum { IDD = 23023, IDC_DEVICE_NAME = 46, IDC_ACTIVE_APPLICATION = 51 };

    explicit CTagSyncSelDeviceDialog(QWidget* parent = nullptr);

    // Lists the devices' controller names, selects m_nSel and shows its application name.
    bool OnInitDialog();
    // m_nSel = the list's selection; its application name is shown.
    void OnSelchangeDeviceNameCombo();
    // m_nSel = the list's selection, then the dialog ends with OK.
    void OnOK();

    int exec() override;

    VZDeviceArray m_Devices;
    int m_nSel = 0;

private:
    void ShowApplication();

    QComboBox* m_pList;
    QLabel* m_pApplication;
};
