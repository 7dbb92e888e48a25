/*
 * Checks the free functions that route texts, message boxes and posted messages through whichever
 * host window is registered, and the registry for the busy runner. Setting either registry to null
 * installs a default object rather than leaving nothing: the default host answers with empty texts
 * and zero results, and the default runner simply runs the work once. A RecordingHost registered
 * through ScopedHostWindow captures each box and each text request, so a test can see which
 * message was sent and with what arguments.
 */
#include "CHostWindow.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

using testsupport::RecordingHost;
using testsupport::ScopedHostWindow;

TEST(HostWindow, WithoutAHostTextsAreEmptyAndBoxesNotShown) {
    // Null does not leave the registry empty; GetHostWindow still returns an object, and that
    // object gives empty texts and a 0 answer.
    SetHostWindow(nullptr);
    ASSERT_NE(nullptr, GetHostWindow());
    EXPECT_EQ(L"", HostGetText(7));
    EXPECT_EQ(0, HostMessageBox(nullptr, 7, MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(0, GetHostWindow()->Post(UM_CODESYS_DOC_CHANGED, 0, 0));
}

TEST(HostWindow, TextsAndBoxesGoThroughTheRegisteredWindow) {
    RecordingHost host;
    ScopedHostWindow scope(&host);
    host.texts[4] = L"The symbol file did not load.";
    // Text 4 is fetched with UM_GET_TEXT and shown under the KEZScreen caption, with the owner and
    // style passed through unchanged; the queued IDNO is the user's answer.
    host.answers = {IDNO};
    int owner = 0;
    EXPECT_EQ(IDNO, HostMessageBox(&owner, 4, MB_YESNO | MB_ICONQUESTION));
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(&owner, host.boxes[0].owner);
    EXPECT_EQ(L"The symbol file did not load.", host.boxes[0].text);
    EXPECT_EQ(L"KEZScreen", host.boxes[0].caption);
    EXPECT_EQ(unsigned(MB_YESNO | MB_ICONQUESTION), host.boxes[0].style);
    ASSERT_EQ(1u, host.Find(UM_GET_TEXT).size());
    EXPECT_EQ(4u, host.Find(UM_GET_TEXT)[0].wParam);

    // The second argument chooses the message used to fetch the text, so this request is sent as
    // UM_GET_TEXT_EX.
    EXPECT_EQ(L"ex 12", HostGetText(12, UM_GET_TEXT_EX));
    EXPECT_EQ(1u, host.Find(UM_GET_TEXT_EX).size());
}

// A host that fills the whole buffer without a terminator.
struct FloodingHost : RecordingHost {
    HostResult Send(unsigned, HostWParam, HostLParam lParam) override {
        // Writes exactly HostTextRoom characters and no NUL; HostGetText must stop at the end of
        // the buffer and return all of them.
        std::wmemset(reinterpret_cast<wchar_t*>(lParam), L'x', HostTextRoom);
        return 1;
    }
};

TEST(HostWindow, ATextWithoutTerminatorEndsAtTheBuffer) {
    FloodingHost host;
    ScopedHostWindow scope(&host);
    EXPECT_EQ(std::wstring(HostTextRoom, L'x'), HostGetText(1));
}

TEST(HostWindow, BusyRunnerRunsTheWorkOnceByDefault) {
    int runs = 0;
    // The comma expression counts the run and then yields 7, which Run passes back unchanged.
    EXPECT_EQ(7, GetBusyRunner()->Run(nullptr, L"Loading", [&runs] { return ++runs, 7; }));
    EXPECT_EQ(1, runs);

    struct CountingRunner : CBusyRunner {
        std::wstring text;
        // Records the text it was given, then leaves the real work to the base runner.
        int Run(void* owner, const wchar_t* t, const std::function<int()>& work) override {
            text = t;
            return CBusyRunner::Run(owner, t, work);
        }
    } counting;
    SetBusyRunner(&counting);
    EXPECT_EQ(7, GetBusyRunner()->Run(nullptr, L"Loading", [&runs] { return ++runs, 7; }));
    EXPECT_EQ(L"Loading", counting.text);
    // Resetting to null installs a default again, so the counting runner is no longer the one
    // returned.
    SetBusyRunner(nullptr);
    EXPECT_NE(&counting, GetBusyRunner());
}

} // namespace
