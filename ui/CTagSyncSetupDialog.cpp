/*
 * Tag-synchronisation setup of the CODESYS document m_pDoc: auto-sync flag, project archive,
 * device, check cycle and confirm flag. exec loads the document's settings and, for a .project
 * path, unpacks the archive into m_TempDir to list its devices; editing the path repeats this. OK
 * loads the chosen device's XML through the document and only afterwards writes the flags and the
 * module-wide cycle. The unpacked folder goes when the path changes, on done and in the
 * destructor, unless the load consumed it.
 */
#include "CTagSyncSetupDialog.h"

#include "CFileChooser.h"
#include "CHostWindow.h"
#include "CodesysDocument.h"
#include "DialogUnits.h"
#include "DocumentRegistry.h"
#include "VZProjectImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace {

// True when the path's extension (after the file name's last '.') is "project" in any case.
bool IsProjectPath(const QString& path) {
    // Only '/' marks the file name: "C:/a/x.project" matches, "C:/a.project/x" does not because
    // its last dot lies before the last slash.
    int slash = path.lastIndexOf('/');
    int dot = path.lastIndexOf('.');
    return dot > slash && path.mid(dot + 1).compare("project", Qt::CaseInsensitive) == 0;
}

// A check box text wider than the box is broken at the last blank that fits, as a
// multi-line check box shows it (the box is two lines tall).
void WrapToWidth(QCheckBox* box) {
    const QString text = box->text();
    // Room is the box width less the indicator and two average characters.
    const int room =
        box->width() - box->iconSize().width() - 2 * box->fontMetrics().averageCharWidth();
    // A text that fits, or a box with no room, is left as it is.
    if (room <= 0 || box->fontMetrics().horizontalAdvance(text) <= room) return;
    // Blanks are tried from the end so the first line is as long as fits; a text without a fitting
    // blank stays on one line.
    for (int blank = text.lastIndexOf(' '); blank > 0; blank = text.lastIndexOf(' ', blank - 1)) {
        if (box->fontMetrics().horizontalAdvance(text.left(blank)) <= room) {
            box->setText(text.left(blank) + '\n' + text.mid(blank + 1));
            return;
        }
    }
}

} // namespace

CTagSyncSetupDialog::CTagSyncSetupDialog(QWidget* parent) : QDialog(parent) {
    // An empty m_TempDir means no unpacked folder exists to remove.
    m_TempDir[0] = L'\0';
    internal::DialogUnits du(this);
    setWindowTitle("Tag Synchronization Setup");
    setFixedSize(du.X(309), du.Y(241));
    m_pAutoSync =
        du.Place(new QCheckBox("Enable auto synchronize", this), IDC_AUTO_SYNC, 10, 8, 200, 10);
    du.Place(new QGroupBox("Source Setup", this), 0, 7, 24, 295, 82);
    du.Place(new QLabel("Imported file", this), 0, 15, 41, 72, 9);
    m_FileEdit = du.Place(new QLineEdit(this), IDC_FILE, 90, 38, 186, 14);
    auto* browse = du.Place(new QToolButton(this), 0, 278, 38, 16, 14);
    browse->setText("...");
    browse->setObjectName("browse1073");
    du.Place(new QLabel("Device name", this), 0, 15, 61, 72, 9);
    m_pDevices = du.Place(new QComboBox(this), IDC_DEVICE_NAME, 90, 58, 204, 14);
    du.Place(new QLabel("Active Application", this), 0, 15, 81, 72, 9);
    m_pApplication = du.Place(new QLabel(this), IDC_ACTIVE_APPLICATION, 90, 80, 204, 11);
    m_pApplication->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    du.Place(new QGroupBox("Synchronization Setup", this), 0, 7, 112, 295, 96);
    du.Place(new QLabel("Auto check cycle", this), 0, 15, 131, 72, 9);
    m_pCycle = du.Place(new QSpinBox(this), IDC_CYCLE_SPIN, 90, 128, 50, 14);
    // Keeps the entered cycle within CycleMin and CycleMax seconds.
    m_pCycle->setRange(CycleMin, CycleMax);
    // The spin box's own edit is the up-down's buddy edit.
    if (QLineEdit* buddy = m_pCycle->findChild<QLineEdit*>())
        buddy->setObjectName(QString("ctl%1").arg(IDC_CYCLE));
    du.Place(new QLabel("(s)", this), 0, 145, 131, 20, 9);
    m_pConfirm = du.Place(new QCheckBox("When a change is detected, pop up a window to confirm "
                                        "whether it is synchronized",
                                        this),
                          IDC_CONFIRM, 12, 152, 289, 20);
    // Must follow Place, since wrapping depends on the box's final width.
    WrapToWidth(m_pConfirm);
    m_pOk = du.Place(new QPushButton("OK", this), 1, 196, 220, 50, 14);
    auto* cancel = du.Place(new QPushButton("Cancel", this), 2, 252, 220, 50, 14);
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, [this] { Browse(); });
    connect(m_FileEdit, &QLineEdit::textChanged, this, [this] { OnChangeFileEdit(); });
    connect(m_pDevices, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { OnSelchangeDeviceNameCombo(); });
}

CTagSyncSetupDialog::~CTagSyncSetupDialog() {
    RemoveTempDir();
}

int CTagSyncSetupDialog::exec() {
    // Cleared so the path edit's handler ignores the text OnInitDialog puts in.
    m_bReady = 0;
    OnInitDialog();
    return QDialog::exec();
}

void CTagSyncSetupDialog::done(int result) {
    // An unpacked archive that no load used goes with the dialog.
    RemoveTempDir();
    QDialog::done(result);
}

void CTagSyncSetupDialog::RemoveTempDir() {
    if (m_TempDir[0]) RemoveVZTempFolder(m_TempDir);
    // Clearing the first character makes later calls remove nothing.
    m_TempDir[0] = L'\0';
}

void CTagSyncSetupDialog::EnableControls(bool enable) {
    // The path edit and browse button are not listed, so another file can still be chosen.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pAutoSync, m_pDevices, m_pApplication,
                                                      m_pCycle, m_pConfirm, m_pOk})
        w->setEnabled(enable);
}

void CTagSyncSetupDialog::ShowApplication() {
    // An m_nSel of -1 or past the list clears the name.
    m_pApplication->setText(m_nSel >= 0 && m_nSel < static_cast<int>(m_Devices.size())
                                ? QString::fromStdWString(m_Devices[m_nSel].ApplicationName)
                                : QString());
}

void CTagSyncSetupDialog::ListDevices() {
    m_pDevices->clear();
    for (const VZ_DEVICE& device : m_Devices)
        m_pDevices->addItem(QString::fromStdWString(device.ControllerName));
}

bool CTagSyncSetupDialog::OnInitDialog() {
    QSignalBlocker quiet(m_pDevices); // filling is not the user's choice
    // Without a document the boxes are unchecked and the path is empty.
    m_pAutoSync->setChecked(m_pDoc && m_pDoc->m_AutoSync);
    QString path = m_pDoc ? QString::fromStdWString(m_pDoc->m_ProjectFile) : QString();
    m_FileEdit->blockSignals(true);
    m_FileEdit->setText(path);
    m_FileEdit->blockSignals(false);
    m_pDevices->clear();
    m_pApplication->clear();
    // Without a document or a .project path no device is chosen and the settings are disabled.
    if (!m_pDoc || !IsProjectPath(path)) {
        m_nSel = -1;
        EnableControls(false);
    } else {
        // A folder from an earlier exec is removed before the archive is unpacked again.
        RemoveTempDir();
        m_Devices.clear();
        if (m_pDoc->ParseVZProjectFile(path.toStdWString(), this, m_TempDir, m_Devices, 0) == 1) {
            ListDevices();
            // The device whose guid matches the document's is selected, the last one if several
            // match; with no match m_nSel keeps its earlier value.
            for (size_t i = 0; i < m_Devices.size(); ++i)
                if (m_Devices[i].DeviceGuid == m_pDoc->m_DeviceGuid) m_nSel = static_cast<int>(i);
            // An m_nSel past the list selects nothing.
            m_pDevices->setCurrentIndex(m_nSel < m_pDevices->count() ? m_nSel : -1);
            ShowApplication();
        } else {
            RemoveTempDir();
            m_nSel = -1;
        }
    }
    // The cycle is module-wide rather than stored in the document.
    m_pCycle->setValue(GetCODESYSAutoSyncCycle());
    m_pConfirm->setChecked(m_pDoc && m_pDoc->m_ConfirmSync);
    // From here on edits of the path re-parse the archive.
    m_bReady = 1;
    return true;
}

void CTagSyncSetupDialog::OnChangeFileEdit() {
    if (!m_bReady) return;
    // Only the first 259 characters count; a 300-character text is parsed as its first 259.
    QString path = m_FileEdit->text().left(259);
    QSignalBlocker quiet(m_pDevices);
    m_pDevices->clear();
    m_nSel = -1;
    RemoveTempDir();
    m_Devices.clear();
    if (m_pDoc && IsProjectPath(path) &&
        m_pDoc->ParseVZProjectFile(path.toStdWString(), this, m_TempDir, m_Devices, 0) == 1) {
        ListDevices();
        // A newly entered archive always starts with its first device selected.
        m_nSel = 0;
        m_pDevices->setCurrentIndex(0);
        ShowApplication();
        EnableControls(true);
        return;
    }
    // A failed parse may have left a folder, so it is removed and the settings stay disabled until
    // a valid archive is entered.
    RemoveTempDir();
    m_pApplication->clear();
    EnableControls(false);
}

void CTagSyncSetupDialog::OnSelchangeDeviceNameCombo() {
    m_nSel = m_pDevices->currentIndex();
    ShowApplication();
}

void CTagSyncSetupDialog::Browse() {
    std::vector<std::wstring> paths;
    // The chooser turns this into "KEZDesigner-VZ File (*.project)"; setting the edit's text then
    // runs OnChangeFileEdit, which parses the chosen archive.
    if (GetFileChooser()->ChooseFiles(this, L"KEZDesigner-VZ File|*.project||", L"project", false,
                                      paths) == 1)
        m_FileEdit->setText(QString::fromStdWString(paths.front()));
}

void CTagSyncSetupDialog::OnOK() {
    QString path = m_FileEdit->text().left(259);
    // Without a document or a .project path OK ends the dialog as Cancel.
    if (!IsProjectPath(path) || !m_pDoc) {
        reject();
        return;
    }
    // A missing device or symbol file keeps the dialog open with a message.
    if (m_nSel < 0 || m_Devices.empty() || m_nSel >= static_cast<int>(m_Devices.size())) {
        HostMessageBox(this, TEXT_SELECT_DEVICE, MB_ICONEXCLAMATION);
        return;
    }
    const VZ_DEVICE& device = m_Devices[m_nSel];
    if (device.SymbolFileName.empty()) {
        HostMessageBox(this, TEXT_NO_SYMBOL_FILE, MB_ICONEXCLAMATION);
        return;
    }
    int loaded =
        m_pDoc->LoadXMLFromVZProject(path.toStdWString(), m_WorkFolder, m_TempDir, this, device);
    // The load removed the unpacked folder whatever its outcome.
    m_TempDir[0] = L'\0';
    // A failed load has told the user (text 4) already; the dialog stays open.
    if (loaded != 1) return;
    // The flags and cycle are written only after a successful load, so a failed load leaves them
    // as they were.
    m_pDoc->m_AutoSync = m_pAutoSync->isChecked() ? 1 : 0;
    SetCODESYSAutoSyncCycle(static_cast<unsigned short>(m_pCycle->value()));
    m_pDoc->m_ConfirmSync = m_pConfirm->isChecked() ? 1 : 0;
    accept();
}
