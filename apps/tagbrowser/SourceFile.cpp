/*
 * Classifies a file named to the host and explains why one failed to load. KindOf first asks the
 * file system whether the path is a readable file, then goes by the name's ending, and reads the
 * file's start for its XML root element only when no ending matches. WhyNotLoaded gives the same
 * file-system reason ahead of the failure text the document keeps, and falls back to a fixed
 * sentence when neither has one.
 */
#include "SourceFile.h"

#include "AsciiCase.h"
#include "CTagHandleCodesys.h"
#include "LoadReportWindow.h"
#include "XmlRoot.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The size check comes first, so the pointer into path never starts before its first character;
// only the last end.size() characters are compared.
bool EndsWith(const std::wstring& path, const wchar_t* ending) {
    const std::wstring end(ending);
    return path.size() >= end.size() &&
           AsciiCase::Compare(path.c_str() + path.size() - end.size(), end.c_str()) == 0;
}

// The file system's reason when path is not a readable file; empty when it is.
QString Unreadable(const std::wstring& path) {
    // Each test is reached only when the one before passed, so the first failing condition is the
    // reason returned.
    const QFileInfo info(QString::fromStdWString(path));
    if (!info.exists()) return "No such file.";
    if (!info.isFile()) return "Not a file.";
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return file.errorString() + ".";
    return QString();
}

} // namespace

SourceFile::Kind SourceFile::KindOf(const std::wstring& path, QString& why) {
    why = Unreadable(path);
    if (!why.isEmpty()) return Kind::Unknown;
    if (EndsWith(path, L".project")) return Kind::ToolProject;
    if (EndsWith(path, L".tbp")) return Kind::HostProject;
    if (EndsWith(path, L".keztag")) return Kind::TagTable;
    if (EndsWith(path, L".csv")) return Kind::CsvList;
    QFile file(QString::fromStdWString(path));
    file.open(QIODevice::ReadOnly);
    // Only the first 64 KiB are read for the root element, so a large file is not read whole. A
    // prefixed root such as "ua:UANodeSet" loses everything up to the colon before it is compared.
    std::string root = XmlRoot::Name(file.read(64 * 1024).toStdString());
    const size_t colon = root.find(':');
    if (colon != std::string::npos) root.erase(0, colon + 1);
    if (root == "UANodeSet") return Kind::NodeSet;
    if (root == "Symbolconfiguration") return Kind::SymbolConfiguration;
    // An empty root name means no element was found in the bytes read.
    why = root.empty() ? QString("Not an XML file.")
                       : QString("The root element <%1> is neither a CODESYS symbol "
                                 "configuration nor an OPC UA NodeSet.")
                             .arg(QString::fromStdString(root));
    return Kind::Unknown;
}

// A file that is missing or unreadable now is reported that way, even if the loader also recorded
// a reason.
QString SourceFile::WhyNotLoaded(const std::wstring& path, const CodesysDocument& doc) {
    const QString unreadable = Unreadable(path);
    if (!unreadable.isEmpty()) return unreadable;
    const QString why = LoadReportWindow::FailureText(doc);
    return why.isEmpty() ? QString("The loader gave no reason.") : why;
}
