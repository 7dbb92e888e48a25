#pragma once

#include "TagSymbolsExport.h"

#include <QToolBar>

#include <functional>

class QAction;

// Toolbar of a view or dialog: each action carries its command number (QAction::data) and
// is named "cmd<n>"; a triggered action calls the owner's command handler with its number.
class TAGSYMBOLS_EXPORT CCommandToolBar : public QToolBar {
public:
    // Toolbar resources: the CODESYS toolbar and the tag-table toolbar.
    enum { IDR_CODESYS = 958, IDR_KEZTAG = 1219 };
    using CommandHandler = std::function<void(int id)>;

    explicit CCommandToolBar(QWidget* parent = nullptr);

    // Fills the toolbar with the buttons of resource id; 0 for an unknown id.
    int LoadToolBar(int id);
    QAction* AddCommand(int id, const QString& text, bool checkable = false);
    // Removes the button of a command; 0 when there is none.
    int RemoveCommand(int id);
    // The action of a command; null when the toolbar has none.
    QAction* FindCommand(int id) const;
    // The handler triggered actions call (the owner handles its own commands).
    void SetOwner(CommandHandler handler) { m_Handler = std::move(handler); }

private:
    CommandHandler m_Handler;
};
