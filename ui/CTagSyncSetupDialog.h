#pragma once

#include "TagSymbolsExport.h"
#include "VZ_DEVICE.h"

#include <QDialog>

#include <string>

class CodesysDocument;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Tag Synchronization Setup": the project file, device and check settings of a CODESYS
// document that came from a project archive. The caller sets m_pDoc and m_WorkFolder
// before exec(); the document changes only when the dialog ends with OK.
class TAGSYMBOLS_EXPORT CTagSyncSetupDialog : public QDialog {
public:
    enum {
        IDD = 23024,
        IDC_DEVICE_NAME = 46,
        IDC_ACTIVE_APPLICATION = 51,
        IDC_AUTO_SYNC = 52,
        IDC_CYCLE = 58,
        IDC_CONFIRM = 59,
        IDC_FILE = 1073,
        IDC_CYCLE_SPIN = 1219,
        CycleMin = 3,
        CycleMax = 60,
    };

    explicit CTagSyncSetupDialog(QWidget* parent = nullptr);
    ~CTagSyncSetupDialog() override;

    // Fills the controls from m_pDoc; a project path unpacks the archive and lists its
    // devices. Returns true.
    bool OnInitDialog();
    // Re-reads the devices of the path in the edit (once the dialog is ready).
    void OnChangeFileEdit();
    void OnSelchangeDeviceNameCombo();
    // Loads the selected device into m_pDoc and stores the settings; a path that is not a
    // project file cancels; a missing device or symbol file, or a failed load, is told in a
    // message box and keeps the dialog open.
    void OnOK();

    int exec() override;

    CodesysDocument* m_pDoc = nullptr;
    std::wstring m_WorkFolder;
    QLineEdit* m_FileEdit;
    VZDeviceArray m_Devices;
    int m_nSel = 0;
    wchar_t m_TempDir[260];
    int m_bReady = 0;

protected:
    void done(int result) override;

private:
    void EnableControls(bool enable);
    void ShowApplication();
    void ListDevices();
    void RemoveTempDir();
    void Browse();

    QCheckBox* m_pAutoSync;
    QComboBox* m_pDevices;
    QLabel* m_pApplication;
    QSpinBox* m_pCycle;
    QCheckBox* m_pConfirm;
    QPushButton* m_pOk;
};
