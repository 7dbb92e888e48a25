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
    // The command numbers of their buttons, numbered as the host's resources number them
    // (the views and the Tag List dialog name them after these).
    enum Command {
        CMD_IMPORT = 1252,
        CMD_CLEAR = 859,
        CMD_TAG_SHARING = 1259,
        CMD_ACCOUNT = 1284,      // CODESYS toolbar
        CMD_SYNC_SETUP = 1373,   // CODESYS toolbar
        CMD_DELETE_TABLE = 1312, // tag-table toolbar
        CMD_AUTO_SYNC = 1260,    // tag-table toolbar
    };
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
