#pragma once

// Test support: a host main window that records what the module sends and posts, answers
// text requests from a table and message boxes from a queue.

#include "CHostWindow.h"

#include <algorithm>
#include <cwchar>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class RecordingHost : public CHostWindow {
public:
    struct Message {
        unsigned number;
        HostWParam wParam;
        HostLParam lParam;
        bool posted;
    };
    struct Box {
        void* owner;
        std::wstring text;
        std::wstring caption;
        unsigned style;
    };

    std::vector<Message> messages; // sent and posted, in order
    std::vector<Box> boxes;        // message boxes shown, in order
    // Answers to UM_GET_TEXT / UM_GET_TEXT_EX by text number; missing numbers give
    // "text <n>" (or "ex <n>").
    std::map<int, std::wstring> texts;
    std::deque<int> answers; // message box answers, first first; then defaultAnswer
    int defaultAnswer = IDOK;

    HostResult Send(unsigned number, HostWParam wParam, HostLParam lParam) override {
        messages.push_back({number, wParam, lParam, false});
        if ((number == UM_GET_TEXT || number == UM_GET_TEXT_EX) && lParam) {
            auto it = texts.find(int(wParam));
            std::wstring text = it != texts.end() ? it->second
                                                  : (number == UM_GET_TEXT ? L"text " : L"ex ") +
                                                        std::to_wstring(int(wParam));
            wchar_t* buf = reinterpret_cast<wchar_t*>(lParam);
            size_t n = std::min(text.size(), size_t(HostTextRoom));
            std::wmemcpy(buf, text.data(), n);
            if (n < HostTextRoom) buf[n] = L'\0';
            return 1;
        }
        return 0;
    }
    int Post(unsigned number, HostWParam wParam, HostLParam lParam) override {
        messages.push_back({number, wParam, lParam, true});
        return 1;
    }
    int MessageBox(void* owner, const wchar_t* text, const wchar_t* caption,
                   unsigned style) override {
        boxes.push_back({owner, text ? text : L"", caption ? caption : L"", style});
        if (answers.empty()) return defaultAnswer;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Messages with the number, in order.
    std::vector<Message> Find(unsigned number) const {
        std::vector<Message> out;
        for (const Message& m : messages)
            if (m.number == number) out.push_back(m);
        return out;
    }
};

// Registers a host window for a scope and restores the do-nothing one afterwards.
class ScopedHostWindow {
public:
    explicit ScopedHostWindow(CHostWindow* window) { SetHostWindow(window); }
    ~ScopedHostWindow() { SetHostWindow(nullptr); }
    ScopedHostWindow(const ScopedHostWindow&) = delete;
    ScopedHostWindow& operator=(const ScopedHostWindow&) = delete;
};

} // namespace testsupport
