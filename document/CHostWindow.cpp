/*
 * Keeps the registered host window and busy runner, answering with static do-nothing defaults
 * until they are set. Text requests and message boxes go through whichever window is current.
 */
#include "CHostWindow.h"

#include <cwchar>
#include <vector>

const wchar_t* const HostBoxCaption = L"KEZScreen";

namespace {

CNullHostWindow g_NullWindow;
CBusyRunner g_DirectRunner;
CHostWindow* g_Window = nullptr;
CBusyRunner* g_Runner = nullptr;

} // namespace

CHostWindow::~CHostWindow() = default;

HostResult CNullHostWindow::Send(unsigned, HostWParam, HostLParam) {
    return 0;
}

int CNullHostWindow::Post(unsigned, HostWParam, HostLParam) {
    return 0;
}

int CNullHostWindow::MessageBox(void*, const wchar_t*, const wchar_t*, unsigned) {
    return 0;
}

CBusyRunner::~CBusyRunner() = default;

int CBusyRunner::Run(void*, const wchar_t*, const std::function<int()>& work) {
    // An empty work function yields 0 without running anything.
    return work ? work() : 0;
}

void SetHostWindow(CHostWindow* window) {
    g_Window = window;
}

CHostWindow* GetHostWindow() {
    // The fallback is chosen on each call, so clearing the registration takes effect at once.
    return g_Window ? g_Window : &g_NullWindow;
}

void SetBusyRunner(CBusyRunner* runner) {
    g_Runner = runner;
}

CBusyRunner* GetBusyRunner() {
    return g_Runner ? g_Runner : &g_DirectRunner;
}

std::wstring HostGetText(int number, unsigned message) {
    wchar_t buf[HostTextRoom];
    // Pre-terminated so that a host that does not answer, such as the null window, leaves an empty
    // text.
    buf[0] = L'\0';
    // The text number travels as wParam and the buffer's address as lParam.
    GetHostWindow()->Send(message, HostWParam(number), reinterpret_cast<HostLParam>(buf));
    // A text that fills the buffer without a terminator ends at the buffer's end.
    return std::wstring(buf, wcsnlen(buf, HostTextRoom));
}

int HostMessageBox(void* owner, int number, unsigned style, unsigned message) {
    std::wstring text = HostGetText(number, message);
    return GetHostWindow()->MessageBox(owner, text.c_str(), HostBoxCaption, style);
}
