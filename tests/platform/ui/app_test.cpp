/*
 * Drives a CWinApp through start, message loop and end, and checks how it splits a command line.
 * StepsApp logs its overridden steps in a vector; its InitInstance either fails or opens a frame
 * with a close already queued, so WinMain returns with no input from outside.
 */
#include "ui_test_support.h"

namespace
{
class Args : public CCommandLineInfo
{
public:
    std::vector<std::pair<std::u16string, bool>> seen;
    bool lastSeen = false;
    void ParseParam(const char16_t* param, BOOL flag, BOOL last) override
    {
        // The mark is gone by now: "/skin=dark.json" comes in as "skin=dark.json" with flag true,
        // "file.kml" unchanged with flag false.
        seen.emplace_back(param, flag != FALSE);
        lastSeen = last != FALSE;
    }
};

class StepsApp : public CWinApp
{
public:
    StepsApp() : CWinApp(u"Steps") {}
    std::vector<std::string> steps;
    bool initOk = true;
    CWnd frame;
    BOOL InitApplication() override
    {
        steps.push_back("InitApplication");
        return TRUE;
    }
    BOOL InitInstance() override
    {
        steps.push_back("InitInstance");
        if (!initOk)
            return FALSE;
        frame.CreateEx(0, u"Frame", u"main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0);
        // The loop ends with the window held here. The close is posted, not sent, since a sent one
        // would end the frame before the loop starts.
        m_pMainWnd = &frame;
        // The main window closes itself once the loop runs; its end ends the loop.
        frame.PostMessage(WM_CLOSE);
        return TRUE;
    }
    int ExitInstance() override
    {
        steps.push_back("ExitInstance");
        return CWinApp::ExitInstance();
    }
};

class App : public UiTest
{
};
} // namespace

TEST_F(App, StepsRunInOrderAndTheMainWindowsEndEndsTheLoop)
{
    StepsApp app;
    EXPECT_EQ(&app, AfxGetApp());
    EXPECT_EQ(0, app.WinMain());
    EXPECT_EQ(nullptr, app.m_pMainWnd);
    EXPECT_EQ((std::vector<std::string>{"InitApplication", "InitInstance", "ExitInstance"}), app.steps);
    EXPECT_FALSE(app.frame.IsWindow()); // its WM_CLOSE destroyed it
}

TEST_F(App, FailedInitInstanceSkipsTheLoop)
{
    StepsApp app;
    app.initOk = false;
    EXPECT_EQ(0, app.WinMain());
    // ExitInstance runs even after a failed InitInstance, so clean-up there must cope with a
    // half-started app.
    EXPECT_EQ((std::vector<std::string>{"InitApplication", "InitInstance", "ExitInstance"}), app.steps);
    EXPECT_EQ(nullptr, AfxGetMainWnd());
}

TEST_F(App, CommandLineWordsLoseTheirFlagMark)
{
    CWinApp app(u"args");
    char a0[] = "quorvex", a1[] = "/skin=dark.json", a2[] = "-debug", a3[] = "file.kml";
    char* argv[] = {a0, a1, a2, a3};
    app.SetCommandLine(4, argv);
    Args args;
    app.ParseCommandLine(args);
    // The program name in argv[0] is not passed on: four words give three calls.
    ASSERT_EQ(3u, args.seen.size());
    EXPECT_EQ(u"skin=dark.json", args.seen[0].first);
    EXPECT_TRUE(args.seen[0].second);
    EXPECT_EQ(u"debug", args.seen[1].first);
    EXPECT_EQ(u"file.kml", args.seen[2].first);
    EXPECT_FALSE(args.seen[2].second);
    EXPECT_TRUE(args.lastSeen);
}
