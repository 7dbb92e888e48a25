/*
 * Picks the module's open-file chooser and adapts the pipe-separated filter form to Qt. A chooser
 * registered with SetFileChooser wins; otherwise a function-local QFileDialog chooser serves. That
 * chooser converts the filter, strips "*." from the default extension and shows a modal open
 * dialog.
 */
#include "CFileChooser.h"

#include <QFileDialog>
#include <QStringList>

namespace {
// Not owned by this file; GetFileChooser falls back to the dialog chooser while it is null.
CFileChooser* g_pChooser = nullptr;
}

CFileChooser::~CFileChooser() = default;

void SetFileChooser(CFileChooser* chooser) {
    g_pChooser = chooser;
}

CFileChooser* GetFileChooser() {
    static CDialogFileChooser dialogChooser;
    return g_pChooser ? g_pChooser : &dialogChooser;
}

std::wstring CDialogFileChooser::ToNameFilters(const std::wstring& filter) {
    QStringList parts = QString::fromStdWString(filter).split('|');
    QStringList filters;
    // Parts are read in title/pattern pairs; an empty title or an unpaired last part ends the
    // list. Example: "XML File(*.xml)|*.xml|" splits into three parts and gives "XML File(*.xml)
    // (*.xml)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        // The input separates patterns with ';' but a Qt name filter separates them with blanks.
        patterns.replace(';', ' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    return filters.join(";;").toStdWString();
}

int CDialogFileChooser::ChooseFiles(QWidget* parent, const std::wstring& filter,
                                    const std::wstring& defaultExt, bool multiple,
                                    std::vector<std::wstring>& paths) {
    paths.clear();
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdWString(ToNameFilters(filter)));
    QString ext = QString::fromStdWString(defaultExt);
    // Qt wants the bare suffix, so "*.xml" becomes "xml".
    if (ext.startsWith("*.")) ext = ext.mid(2);
    dialog.setDefaultSuffix(ext);
    if (dialog.exec() != QDialog::Accepted) return 0;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(file.toStdWString());
    // An accepted dialog that returned no file still counts as cancelled.
    return paths.empty() ? 0 : 1;
}
