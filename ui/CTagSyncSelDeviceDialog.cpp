/*
 * "Select Device" dialog: a combo of controller names over a sunken application-name field. exec
 * fills the combo from m_Devices each time before the dialog runs. Every selection change and OK
 * copy the combo's index into m_nSel, and the field shows that device's application name.
 */
#include "CTagSyncSelDeviceDialog.h"

#include "DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

CTagSyncSelDeviceDialog::CTagSyncSelDeviceDialog(QWidget* parent) : QDialog(parent) {
    // Positions and sizes below are dialog units that du converts for this dialog.
    internal::DialogUnits du(this);
    setWindowTitle("Select Device");
    setFixedSize(du.X(273), du.Y(81));
    du.Place(new QLabel("Device Name", this), 0, 10, 14, 76, 9);
    m_pList = du.Place(new QComboBox(this), IDC_DEVICE_NAME, 90, 12, 173, 14);
    du.Place(new QLabel("Active Application", this), 0, 10, 37, 76, 9);
    m_pApplication = du.Place(new QLabel(this), IDC_ACTIVE_APPLICATION, 90, 36, 173, 11);
    m_pApplication->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* ok = du.Place(new QPushButton("OK", this), 1, 159, 60, 50, 14);
    auto* cancel = du.Place(new QPushButton("Cancel", this), 2, 213, 60, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { OnSelchangeDeviceNameCombo(); });
}

int CTagSyncSelDeviceDialog::exec() {
    // Filling at every exec shows m_Devices and m_nSel as the caller set them after construction.
    OnInitDialog();
    return QDialog::exec();
}

bool CTagSyncSelDeviceDialog::OnInitDialog() {
    // Blocked so that filling and preselecting do not overwrite m_nSel through the change handler.
    QSignalBlocker quiet(m_pList); // filling is not the user's choice
    m_pList->clear();
    for (const VZ_DEVICE& device : m_Devices)
        m_pList->addItem(QString::fromStdWString(device.ControllerName));
    // An out-of-range m_nSel selects nothing. For example 3 with two devices gives index -1, so OK
    // returns -1.
    m_pList->setCurrentIndex(m_nSel >= 0 && m_nSel < m_pList->count() ? m_nSel : -1);
    ShowApplication();
    return true;
}

void CTagSyncSelDeviceDialog::OnSelchangeDeviceNameCombo() {
    m_nSel = m_pList->currentIndex();
    ShowApplication();
}

void CTagSyncSelDeviceDialog::OnOK() {
    m_nSel = m_pList->currentIndex();
    accept();
}

void CTagSyncSelDeviceDialog::ShowApplication() {
    int sel = m_pList->currentIndex();
    // Index -1 (nothing selected) shows an empty name.
    m_pApplication->setText(sel >= 0 && sel < static_cast<int>(m_Devices.size())
                                ? QString::fromStdWString(m_Devices[sel].ApplicationName)
                                : QString());
}
