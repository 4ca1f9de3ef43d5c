// GUI tests run the real windows; they need a display (scripts/test.sh provides Xvfb).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>

#include <unistd.h>

#include "gui/web_view_port.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests without a display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The QR sign-in's web view (WebKitGTK) under Xvfb in a container: its sandbox cannot set
    // itself up for root there, and a virtual display has no GPU for its compositing mode. Set
    // here for the tests only; the programs never set them.
    if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    // The tests run outside any bundle: the web view module is the build's.
    bx::gui::setWebViewModulePath(BEXOMER_WEBVIEW_MODULE);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "GUI tests need a display: run them under xvfb-run\n");
        return 1;
    }
    // wx's own messages go to stderr: a dialog would wait for a click that never comes.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
