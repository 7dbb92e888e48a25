/*
 * Builds the OPC UA tab: a toolbar that opens NodeSet or CSV files into one handle the pane owns,
 * a filter line, a tag tree window listing that handle, and subscript and bit spin boxes with a
 * line describing the selection. Each load drops the tree's rows, loads into the handle, lists the
 * handle again and reselects the earlier node by its resolved name. Selection changes run
 * ShowSelection, which fills the pickers while m_bShowing is set so their change signals do not
 * write back. Picker edits run ApplyPickers. Both end in ShowLine, which logs the line only when
 * it changed.
 */
#include "OpcUaSourcePane.h"

#include "CFileChooser.h"
#include "CHostWindow.h"
#include "CTagTreeWnd.h"
#include "WindowStyle.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

const unsigned kTreeId = 1100;
// Index order matches the separator combo's items: comma, semicolon, tab.
const char kSeparators[] = {',', ';', '\t'};

// Case-insensitive suffix test: "tags.CSV" loads as a CSV list, and any other name loads as a
// NodeSet.
bool IsCsvPath(const std::wstring& path) {
    return QFileInfo(QString::fromStdWString(path)).suffix().compare("csv", Qt::CaseInsensitive) ==
           0;
}

} // namespace

OpcUaSourcePane::OpcUaSourcePane(CHostWindow* host, std::function<void(const QString&)> log,
                                 QWidget* parent)
    : QWidget(parent), m_pHost(host), m_Log(std::move(log)) {
    auto* bar = new QToolBar(this);
    bar->setObjectName("opcuaToolBar");
    bar->addAction("Open NodeSet...", this, [this] { OpenNodeSet(); });
    bar->addAction("Open CSV list...", this, [this] { OpenCsvList(); });
    bar->addWidget(new QLabel(" Separator ", bar));
    m_pSeparator = new QComboBox(bar);
    m_pSeparator->setObjectName("separator");
    m_pSeparator->addItems({"Comma (,)", "Semicolon (;)", "Tab"});
    m_pSeparator->setToolTip("Cell separator of the CSV lists opened next");
    bar->addWidget(m_pSeparator);
    bar->addSeparator();
    bar->addAction("Clear", this, [this] { Clear(); });

    auto* filterRow = new QHBoxLayout;
    m_pFilter = new QLineEdit(this);
    m_pFilter->setObjectName("opcuaFilter");
    m_pFilter->setPlaceholderText("Type part of a name to filter");
    m_pFilter->setClearButtonEnabled(true);
    filterRow->addWidget(new QLabel("Filter", this));
    filterRow->addWidget(m_pFilter, 1);

    m_pTree = new CTagTreeWnd;
    m_pTree->Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 1, 1), this, kTreeId);
    m_pTree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    CColumnTreeCtrlFast& columns = m_pTree->GetColumnTree();
    columns.InsertColumn(0, L"Name", LVCFMT_LEFT, 320);
    columns.InsertColumn(1, L"Type", LVCFMT_LEFT, 140);
    columns.InsertColumn(2, L"Node ID", LVCFMT_LEFT, 260);
    columns.SetFirstColumnMinWidth(150);
    // Every node is listed, branches and leaves alike, as the server offers them.
    m_pTree->SetMemSize(255);

    auto* pickRow = new QHBoxLayout;
    for (int d = 0; d < 3; ++d) {
        m_pIndex[d] = new QSpinBox(this);
        m_pIndex[d]->setObjectName(QString("index%1").arg(d));
        m_pIndex[d]->setPrefix(d == 0 ? "Index [" : "[");
        m_pIndex[d]->setSuffix("]");
        m_pIndex[d]->setToolTip("Subscript of the selected array");
        // Each index picker stays hidden until ShowSelection finds an array selection with at
        // least that many dimensions.
        m_pIndex[d]->hide();
        pickRow->addWidget(m_pIndex[d]);
        connect(m_pIndex[d], &QSpinBox::valueChanged, this, [this] { ApplyPickers(); });
    }
    m_pBit = new QSpinBox(this);
    m_pBit->setObjectName("bit");
    m_pBit->setPrefix("Bit ");
    m_pBit->setSpecialValueText("No bit");
    m_pBit->setToolTip("Bit of the selected tag");
    // With the range -1..-1 the box shows its special text "No bit" until a selection has bits.
    m_pBit->setRange(-1, -1);
    m_pBit->setEnabled(false);
    pickRow->addWidget(m_pBit);
    connect(m_pBit, &QSpinBox::valueChanged, this, [this] { ApplyPickers(); });
    m_pSelection = new QLabel(this);
    m_pSelection->setObjectName("opcuaSelection");
    m_pSelection->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long node id is cut at the pane's edge rather than widening the window.
    m_pSelection->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pickRow->addWidget(m_pSelection, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(4);
    layout->addWidget(bar);
    filterRow->setContentsMargins(6, 0, 6, 0);
    layout->addLayout(filterRow);
    layout->addWidget(m_pTree, 1);
    pickRow->setContentsMargins(6, 0, 6, 0);
    layout->addLayout(pickRow);

    connect(m_pFilter, &QLineEdit::textChanged, this, [this](const QString& key) {
        // wide outlives the SetFilter call, which receives only its c_str; an empty key passes
        // null, which drops the filter.
        const std::wstring wide = key.toStdWString();
        m_pTree->SetFilter(key.isEmpty() ? nullptr : wide.c_str(), 0);
        m_pTree->UpdateTree(2);
        // The listed rows may have changed, so the pickers and the line are refreshed.
        ShowSelection();
    });
    connect(m_pTree, &CTagTreeWnd::headerItemClicked, this, [this](int) {
        m_pTree->Sort(-1, 0);
        m_pTree->UpdateTree(2);
        ShowSelection();
    });
    connect(m_pTree, &CTagTreeWnd::selChanged, this, [this] { ShowSelection(); });
    ShowSelection();
}

OpcUaSourcePane::~OpcUaSourcePane() {
    // The window's rows point into the handle, which goes before the child widgets do.
    m_pTree->DeleteSymbols();
}

char OpcUaSourcePane::Separator() const {
    const int i = m_pSeparator->currentIndex();
    // An index outside 0..2, such as -1 for a combo with no current item, falls back to ','.
    return i >= 0 && i < 3 ? kSeparators[i] : ',';
}

void OpcUaSourcePane::SetSeparator(char separator) {
    // A character not in kSeparators matches no entry and leaves the current choice as it was.
    for (int i = 0; i < 3; ++i)
        if (kSeparators[i] == separator) m_pSeparator->setCurrentIndex(i);
}

int OpcUaSourcePane::Load(const std::wstring& path, char separator) {
    return LoadAs(path, IsCsvPath(path), separator);
}

int OpcUaSourcePane::LoadAs(const std::wstring& path, bool csv, char separator) {
    // The tree lets go of the handle's nodes while a load may change them; the name of the
    // selection finds it again in the new listing.
    std::wstring selectedPath;
    // The selection's resolved text is read before DeleteSymbols, while the tree still holds the
    // node.
    if (CTagNode* selected = m_pTree->GetSelectedNode()) {
        const wchar_t* text = m_Handle.GetResolvedText(selected, 1, nullptr, nullptr, 0, 0, 0);
        selectedPath = text ? text : L"";
    }
    m_pTree->DeleteSymbols();
    const int loaded =
        csv ? m_Handle.LoadCsv(path.c_str(), separator) : m_Handle.LoadXml(path.c_str());
    const QString name = QString::fromStdWString(path);
    QString failure;
    if (loaded == 1) {
        Log(QString("OPC UA: loaded %1 (%2 objects, %3 variables in the tree)")
                .arg(name)
                .arg(m_Handle.GetObjectCount())
                .arg(m_Handle.GetVariableCount()));
    } else {
        // The failure text has the loader's reason after a line break, plus row and column when
        // the loader reported a row.
        failure =
            QString("Could not load %1:\n%2").arg(name, QString::fromUtf8(m_Handle.GetLoadError()));
        if (m_Handle.GetLoadErrorRow() > 0)
            failure += QString(" (line %1, column %2)")
                           .arg(m_Handle.GetLoadErrorRow())
                           .arg(m_Handle.GetLoadErrorColumn());
        // The log gets the same text on a single line.
        Log("OPC UA: " + QString(failure).replace('\n', ' '));
    }
    // The tree is listed again on failure too, showing whatever the handle now holds.
    List();
    if (!selectedPath.empty())
        if (CTagNode* again = m_Handle.Search(selectedPath.c_str(), 0, 1, L'.'))
            m_pTree->SelectItem(again, 1);
    ShowSelection();
    if (loaded == 1) {
        // The loaded hook runs only on success, after the tree is listed and the selection
        // restored.
        if (m_Loaded) m_Loaded(name);
        return 1;
    }
    // Without a host, a failure is only logged.
    if (m_pHost) {
        const std::wstring text = failure.toStdWString();
        m_pHost->MessageBox(this, text.c_str(), HostBoxCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    return 0;
}

void OpcUaSourcePane::OpenNodeSet() {
    OpenFiles(L"OPC UA NodeSet (*.xml)|*.xml|All files (*)|*|", L"*.xml", false);
}

void OpcUaSourcePane::OpenCsvList() {
    OpenFiles(L"OPC UA tag list (*.csv)|*.csv|All files (*)|*|", L"*.csv", true);
}

void OpcUaSourcePane::OpenFiles(const wchar_t* filter, const wchar_t* defaultExt, bool csv) {
    std::vector<std::wstring> paths;
    // A result other than 1 means no files. Otherwise each file loads in turn with the separator
    // chosen now, and a failing file shows its own box without stopping the rest.
    if (GetFileChooser()->ChooseFiles(this, filter, defaultExt, true, paths) != 1) return;
    for (const std::wstring& path : paths)
        LoadAs(path, csv, Separator());
}

void OpcUaSourcePane::Clear() {
    // Rows are dropped before the handle empties, because they point into it.
    m_pTree->DeleteSymbols();
    m_Handle.Clear();
    ShowSelection();
    Log("OPC UA: source cleared");
}

void OpcUaSourcePane::List() {
    const std::wstring key = m_pFilter->text().toStdWString();
    m_pTree->SetFilter(key.empty() ? nullptr : key.c_str(), 0);
    // An empty handle leaves an empty tree instead of a listing with nothing in it.
    if (m_Handle.UpdateSize() == 0) {
        m_pTree->DeleteSymbols();
        return;
    }
    // New nodes follow the order the user picked by header click.
    m_pTree->ShowHandles({CTagTreeWnd::HandleEntry{this, &m_Handle}}, 2);
}

QString OpcUaSourcePane::SelectionText() const {
    return m_pSelection->text();
}

// Joins name, an optional ".bit", type, array bounds, bit span and node id with three spaces
// between parts. Example: a selection named Pump with no type, bit 2, one dimension 0..9 and 16
// bits reads "Pump.2   array [0..9]   bits 0..15   node …". The result is empty when nothing is
// selected.
QString OpcUaSourcePane::DescribeSelection() {
    CTagNode* node = m_pTree->GetSelectedNode();
    if (!node) return QString();
    std::wstring name, type;
    m_pTree->GetSelectedName(name, type);
    QString text = QString::fromStdWString(name);
    // A disabled bit box means the selection has no bits, which counts as no bit.
    const int bit = m_pBit->isEnabled() ? m_pBit->value() : -1;
    if (bit >= 0) text += QString(".%1").arg(bit);
    if (!type.empty()) text += "   type " + QString::fromStdWString(type);
    int index[3] = {}, upper[3] = {}, lower[3] = {};
    const int dims = m_pTree->GetSelectedArrayRange(3, index, upper, lower);
    if (dims > 0) {
        text += "   array ";
        for (int d = 0; d < dims; ++d)
            text += QString("[%1..%2]").arg(lower[d]).arg(upper[d]);
    }
    const int bits = m_pTree->GetSelectedBitRange();
    if (bits > 0) text += QString("   bits 0..%1").arg(bits - 1);
    // Room for 256 bytes and a terminator. The id is read by the length ResolveAddress reports,
    // not up to a NUL.
    char id[257] = "";
    int length = 0;
    if (m_Handle.ResolveAddress(node, id, sizeof id, &length, nullptr))
        text += "   node " + QString::fromUtf8(id, length);
    else
        text += "   no node id";
    return text;
}

void OpcUaSourcePane::ShowSelection() {
    // setRange and setValue below emit valueChanged. While m_bShowing is set, ApplyPickers returns
    // early instead of writing these values back into the selection.
    m_bShowing = true;
    int index[3] = {}, upper[3] = {}, lower[3] = {};
    const int dims = m_pTree->GetSelectedArrayRange(3, index, upper, lower);
    for (int d = 0; d < 3; ++d) {
        const bool shown = d < dims;
        m_pIndex[d]->setVisible(shown);
        if (!shown) continue;
        // min and max keep the range valid when a dimension's lower bound is above its upper
        // bound.
        m_pIndex[d]->setRange(std::min(lower[d], upper[d]), std::max(lower[d], upper[d]));
        m_pIndex[d]->setValue(index[d]);
    }
    const int bits = m_pTree->GetSelectedBitRange();
    m_pBit->setEnabled(bits > 0);
    m_pBit->setRange(-1, bits > 0 ? bits - 1 : -1);
    // Each new selection starts at "No bit".
    m_pBit->setValue(-1);
    m_bShowing = false;
    ShowLine();
}

void OpcUaSourcePane::ApplyPickers() {
    if (m_bShowing || !m_pTree->GetSelectedNode()) return;
    int index[3] = {}, upper[3] = {}, lower[3] = {};
    // Read again only for the dimension count. That many picker values are copied into the
    // selection, and the bounds are passed as null.
    const int dims = m_pTree->GetSelectedArrayRange(3, index, upper, lower);
    if (dims > 0) {
        for (int d = 0; d < dims; ++d)
            index[d] = m_pIndex[d]->value();
        m_pTree->SetSelectedArrayRange(dims, index, nullptr, nullptr);
    }
    ShowLine();
}

void OpcUaSourcePane::ShowLine() {
    const QString text = DescribeSelection();
    m_pSelection->setText(text);
    // The same line is never logged twice in a row. An empty line is never logged and does not
    // reset m_LastLogged.
    if (!text.isEmpty() && text != m_LastLogged) {
        m_LastLogged = text;
        Log("OPC UA selection: " + text);
    }
}

void OpcUaSourcePane::Log(const QString& line) {
    // m_Log may be empty, and then lines are dropped.
    if (m_Log) m_Log(line);
}
