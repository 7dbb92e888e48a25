#pragma once

// Helpers of the view, frame and dialog tests: a file chooser and a companion tool that
// the test drives, modal dialogs answered by the test, small symbol files.

#include "CFileChooser.h"
#include "HostTexts.h"
#include "KezDesigner.h"
#include "RecordingHost.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cwchar>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace uitest {

// A recording host that answers text requests with the demo host's English texts (column
// titles, status words), so screenshots read as a person sees them; numbers it has no
// text for keep the recording host's placeholder.
class EnglishHost : public testsupport::RecordingHost {
public:
    HostResult Send(unsigned number, HostWParam wParam, HostLParam lParam) override {
        HostResult result = RecordingHost::Send(number, wParam, lParam);
        if ((number == UM_GET_TEXT || number == UM_GET_TEXT_EX) && lParam) {
            const std::wstring text = HostText(number, int(wParam));
            if (!text.empty() && text.size() < size_t(HostTextRoom))
                std::wcscpy(reinterpret_cast<wchar_t*>(lParam), text.c_str());
        }
        return result;
    }
};

// Hands out the next prepared answer; records the filters it was asked with.
class FakeFileChooser : public CFileChooser {
public:
    std::vector<std::vector<std::wstring>> answers; // first first; none left: cancelled
    std::vector<std::wstring> filters;
    std::vector<std::wstring> defaultExts;
    std::vector<bool> multiple;

    int ChooseFiles(QWidget*, const std::wstring& filter, const std::wstring& defaultExt,
                    bool multi, std::vector<std::wstring>& paths) override {
        filters.push_back(filter);
        defaultExts.push_back(defaultExt);
        multiple.push_back(multi);
        paths.clear();
        if (answers.empty()) return 0;
        paths = answers.front();
        answers.erase(answers.begin());
        return paths.empty() ? 0 : 1;
    }
};

// A companion tool with a configurable installation, running state and message log.
class FakeKezDesigner : public IKezDesigner {
public:
    struct CopyData {
        void* window;
        unsigned long code;
        int value;
    };
    std::wstring path;       // empty: not installed
    bool versionOk = true;   // false: the version cannot be read
    unsigned ms = 0, ls = 0; // file version
    void* window = nullptr;  // running tool's window (null: not running)
    std::vector<std::wstring> started;
    std::vector<CopyData> sent;

    void SetVersion(unsigned a, unsigned b, unsigned c, unsigned d) {
        ms = (a << 16) | b;
        ls = (c << 16) | d;
    }
    int GetInstalledPath(std::wstring& p) override {
        if (path.empty()) return 0;
        p = path;
        return 1;
    }
    int GetFileVersion(const std::wstring&, unsigned& m, unsigned& l) override {
        if (!versionOk) return 0;
        m = ms;
        l = ls;
        return 1;
    }
    void* FindRunningWindow() override { return window; }
    int Start(const std::wstring& p) override {
        started.push_back(p);
        return 1;
    }
    int SendCopyData(void* w, unsigned long code, const void* data, std::size_t size) override {
        int value = 0;
        if (data && size == sizeof(int)) value = *static_cast<const int*>(data);
        sent.push_back({w, code, value});
        return 1;
    }
    std::vector<unsigned long> Codes() const {
        std::vector<unsigned long> codes;
        for (const CopyData& c : sent)
            codes.push_back(c.code);
        return codes;
    }
};

// Runs answer on the next modal dialog that comes up, polling for up to 30 s so that a busy
// machine still gets there; answer must end the dialog or leave it to the test.
inline void WhenDialogShows(std::function<void(QDialog*)> answer, int triesLeft = 3000) {
    QTimer::singleShot(10, [answer, triesLeft] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            answer(dialog);
        } else if (triesLeft > 0) {
            WhenDialogShows(answer, triesLeft - 1);
        }
    });
}

// Writes a CODESYS symbol file with one top node `root` holding `count` Word variables
// v0 … v<count-1>; the path.
inline std::string WriteSymbolFile(const std::string& path, const std::string& root, int count) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Symbolconfiguration>\n"
           "  <Header><ProjectInfo name=\""
        << root
        << "\" /></Header>\n  <TypeList>\n"
           "    <TypeSimple name=\"T_WORD\" size=\"2\" typeclass=\"Word\" iecname=\"WORD\" />\n"
           "  </TypeList>\n  <NodeList>\n    <Node name=\""
        << root << "\">\n";
    for (int i = 0; i < count; ++i)
        out << "      <Node name=\"v" << i << "\" type=\"T_WORD\" />\n";
    out << "    </Node>\n  </NodeList>\n</Symbolconfiguration>\n";
    return path;
}

inline std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

} // namespace uitest
