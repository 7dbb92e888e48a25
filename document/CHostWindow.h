#pragma once

#include "TagSymbolsExport.h"

#include <cstdint>
#include <functional>
#include <string>

// What the module asks of its host application: the host's main window as an interface.
// The host implements CHostWindow and registers it with SetHostWindow(); until it does,
// a window that does nothing answers (texts come back empty, boxes are not shown).
// Everything runs on the host's user-interface thread; nothing here is locked.

// Pointer-sized message parameters (a window message's wParam and lParam).
typedef std::uintptr_t HostWParam;
typedef std::intptr_t HostLParam;
typedef std::intptr_t HostResult;

// Message numbers exchanged with the host's main window (WM_USER is 0x400).
enum HostMessage : unsigned {
    // Text requests: wParam the text number, lParam a wchar_t buffer of HostTextRoom
    // characters that the host fills with a terminated text before returning.
    UM_GET_TEXT = 0x5C4,
    UM_GET_TEXT_EX = 0x59B,
    // A new tag-table document: wParam the CodesysDocument*, lParam the 8-bit path. The
    // host fills its m_RootText (left empty, the document is discarded).
    UM_KEZTAG_ASSIGN_DOC = 0x596,
    // Sent by a tag tree window to its parent after every selection change (0, 0).
    UM_TAGTREE_SELCHANGED = 0x5C3,
    // Posted by the views (wParam and lParam 0 unless said otherwise).
    UM_CODESYS_DOC_CHANGED = 0x597,
    UM_IMPORT_TAG_DOC_CHANGED = 0x598,
    UM_KEZTAG_LIST_CHANGED = 0x599, // wParam 0 after an import, 1 after clearing
    UM_KEZTAG_IMPORT = 0x59A,
    UM_KEZTAG_AUTOSYNC = 0x59C,
    UM_KEZTAG_AUTOSYNC_ON = 0x59D,
    UM_TAG_SHARING_LOADED = 0x5C5, // to the host's project tree window
    UM_ACCOUNT_SETTING = 0x5C6,
    // Frames and the document template's file commands.
    UM_FRAME_DEACTIVATED = 0x438, // wParam the frame, lParam the frame gaining activation
    UM_FRAME_TABS_EMPTY = 0x43C,  // wParam the tab group
    UM_FILE_NEW = 0x43E,
    UM_FILE_OPEN = 0x43F,
    UM_FILE_SAVE = 0x440,
    UM_FILE_SAVE_AS = 0x441,
    UM_FILE_CLOSE = 0x442,
};

// Room of a text request's buffer, in wide characters with the terminator.
enum { HostTextRoom = 1024 };

// Text numbers the module asks for with UM_GET_TEXT.
enum HostTextNumber : int {
    TEXT_NAME = 0,              // column title
    TEXT_TYPE = 1,              // column title
    TEXT_LOADING = 2,           // busy text while a source loads
    TEXT_CLEARING = 3,          // busy text while a document is cleared
    TEXT_LOAD_FAILED = 4,       // a symbol file did not load
    TEXT_NO_SHARING_FOLDER = 5, // the tag-sharing folder does not exist
    TEXT_NO_ARCHIVE = 6,        // no ".tgs" beside the project file
    TEXT_NO_INDEX = 7,          // index missing, unreadable or without a usable device
    TEXT_SELECT_DEVICE = 8,     // no device chosen
    TEXT_INDEX_VERSION = 9,     // index version does not match (Yes/No question)
    TEXT_NO_SYMBOL_FILE = 10,   // the chosen device has no symbol file
};

// Text numbers the tag-table view and its tree ask for with UM_GET_TEXT_EX.
enum HostTextExNumber : int {
    TEXTEX_ADDRESS = 2,          // column title
    TEXTEX_COMMENT = 3,          // column title
    TEXTEX_START_TOOL = 4,       // the companion tool is not running: start it? (Yes/No)
    TEXTEX_SYNC_ON = 5,          // switch automatic synchronisation on? (Yes/No)
    TEXTEX_SYNC_OFF = 6,         // switch it off? (Yes/No)
    TEXTEX_TOOL_NOT_RUNNING = 7, // synchronisation stays off
    TEXTEX_REMOVE_ALL = 8,       // remove every tag table? (Yes/No)
    TEXTEX_REMOVE_TABLE = 9,     // remove the selected table? (Yes/No)
    TEXTEX_IN_SYNC = 10,         // table status words
    TEXTEX_CHANGED = 11,
    TEXTEX_UNKNOWN = 12,
};

// Message box styles and answers, numbered as the host's platform numbers them.
enum HostBoxStyle : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum HostBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The caption of every message box the module shows.
extern TAGSYMBOLS_EXPORT const wchar_t* const HostBoxCaption; // L"KEZScreen"

// The host's main window. Implementations must not throw.
class TAGSYMBOLS_EXPORT CHostWindow {
public:
    virtual ~CHostWindow();
    // Delivers the message at once and returns the host's answer (0 when unhandled).
    virtual HostResult Send(unsigned message, HostWParam wParam, HostLParam lParam) = 0;
    // Queues the message for later delivery; nonzero when queued, 0 when not.
    virtual int Post(unsigned message, HostWParam wParam, HostLParam lParam) = 0;
    // Shows text with caption and style (HostBoxStyle bits), owned by the opaque window
    // owner (null: no owner); returns the answer (HostBoxAnswer), 0 when not shown.
    virtual int MessageBox(void* owner, const wchar_t* text, const wchar_t* caption,
                           unsigned style) = 0;
};

// The window that does nothing: Send gives 0, Post 0, MessageBox 0 (not shown).
class TAGSYMBOLS_EXPORT CNullHostWindow : public CHostWindow {
public:
    HostResult Send(unsigned message, HostWParam wParam, HostLParam lParam) override;
    int Post(unsigned message, HostWParam wParam, HostLParam lParam) override;
    int MessageBox(void* owner, const wchar_t* text, const wchar_t* caption,
                   unsigned style) override;
};

// Runs a long operation while the user sees a busy indicator with a text over owner.
// The user interface registers one; the default runs the work directly.
class TAGSYMBOLS_EXPORT CBusyRunner {
public:
    virtual ~CBusyRunner();
    // Runs work (once, to its end) and returns its result.
    virtual int Run(void* owner, const wchar_t* text, const std::function<int()>& work);
};

// The registered main window (not owned; null restores the do-nothing one). The window
// must stay alive until it is replaced.
TAGSYMBOLS_EXPORT void SetHostWindow(CHostWindow* window);
TAGSYMBOLS_EXPORT CHostWindow* GetHostWindow(); // never null

// The registered busy runner (not owned; null restores the direct one).
TAGSYMBOLS_EXPORT void SetBusyRunner(CBusyRunner* runner);
TAGSYMBOLS_EXPORT CBusyRunner* GetBusyRunner(); // never null

// Text number n from the host through message (UM_GET_TEXT or UM_GET_TEXT_EX) into a
// buffer of HostTextRoom characters; empty when the host leaves it empty. The host's
// text is read up to its terminator or the buffer's end, whichever comes first.
TAGSYMBOLS_EXPORT std::wstring HostGetText(int number, unsigned message = UM_GET_TEXT);

// Message box with the host's text number n (fetched through message) and the caption
// "KEZScreen"; the answer of CHostWindow::MessageBox.
TAGSYMBOLS_EXPORT int HostMessageBox(void* owner, int number, unsigned style,
                                     unsigned message = UM_GET_TEXT);
