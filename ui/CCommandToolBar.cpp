/*
 * Builds a toolbar from one of two fixed button tables and sends every button press to a single
 * owner handler along with the button's command number. Each action stores that number in its
 * data, which FindCommand and RemoveCommand use to find it again.
 */
#include "CCommandToolBar.h"

#include <QAction>

namespace {

struct Button {
    int Id;
    const char* Text;
    bool Checkable;
};

// Each row becomes one button, in table order.
const Button kCodesysButtons[] = {
    {CCommandToolBar::CMD_IMPORT, "Import", false},
    {CCommandToolBar::CMD_CLEAR, "Clear", false},
    {CCommandToolBar::CMD_TAG_SHARING, "Tag Sharing", false},
    {CCommandToolBar::CMD_ACCOUNT, "Account", false},
    {CCommandToolBar::CMD_SYNC_SETUP, "Synchronization", true},
};
const Button kKezTagButtons[] = {
    {CCommandToolBar::CMD_IMPORT, "Import", false},
    {CCommandToolBar::CMD_CLEAR, "Clear", false},
    {CCommandToolBar::CMD_DELETE_TABLE, "Delete Table", false},
    {CCommandToolBar::CMD_TAG_SHARING, "Tag Sharing", false},
    {CCommandToolBar::CMD_AUTO_SYNC, "Auto Sync", true},
};

} // namespace

CCommandToolBar::CCommandToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

// Buttons are appended after any already on the toolbar, since nothing is cleared first; an
// unknown id adds nothing.
int CCommandToolBar::LoadToolBar(int id) {
    auto load = [this](const auto& buttons) {
        for (const Button& b : buttons)
            AddCommand(b.Id, tr(b.Text), b.Checkable);
    };
    if (id == IDR_CODESYS)
        load(kCodesysButtons);
    else if (id == IDR_KEZTAG)
        load(kKezTagButtons);
    else
        return 0;
    setObjectName(QString("toolbar%1").arg(id));
    return 1;
}

QAction* CCommandToolBar::AddCommand(int id, const QString& text, bool checkable) {
    QAction* action = addAction(text);
    action->setData(id);
    action->setObjectName(QString("cmd%1").arg(id));
    action->setCheckable(checkable);
    // Qt toggles a checkable action before it emits triggered, so flipping it back here leaves the
    // check mark unchanged by the click.
    connect(action, &QAction::triggered, this, [this, id, action] {
        // A check mark is the owner's state, set by its update handler only.
        if (action->isCheckable()) action->setChecked(!action->isChecked());
        if (m_Handler) m_Handler(id);
    });
    return action;
}

int CCommandToolBar::RemoveCommand(int id) {
    QAction* action = FindCommand(id);
    if (!action) return 0;
    removeAction(action);
    delete action;
    return 1;
}

// When several actions share a number, the first one whose data equals id is returned.
QAction* CCommandToolBar::FindCommand(int id) const {
    for (QAction* action : actions())
        if (action->data().toInt() == id) return action;
    return nullptr;
}
