// The start-up comparison for the programs: wxWidgets alone loading the setup window's layout
// with wxXmlResource and showing it, with nothing of ours around it; `--bare` shows an empty
// frame instead. Names after the layout are check boxes to tick, as the setup form ticks
// btnChkHttps for its initial configuration. Ends through the same start-up probe
// (BEXOMER_STARTUP_PROBE=1).
// Usage: xrc-frame <bundle>/Contents/Resources/xrc/setup.xrc [check box...] | xrc-frame --bare

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>

#include "gui/startup_probe.h"

// Outside an anonymous namespace: wxIMPLEMENT_APP defines wxGetApp() returning it, which would
// otherwise be an unused function of this file alone (an error for clang with -Werror).
namespace bx::tools {

class XrcFrameApp : public wxApp {
  public:
    bool OnInit() override {
        wxFrame* frame = nullptr;
        if (argc == 2 && argv[1] == "--bare") {
            frame = new wxFrame(nullptr, wxID_ANY, "Bexomer");
        } else {
            wxXmlResource::Get()->InitAllHandlers();
            if (argc < 2 || !wxXmlResource::Get()->Load(argv[1])) {
                std::fprintf(stderr,
                             "usage: xrc-frame <path of setup.xrc> [check box...] | --bare\n");
                return false;
            }
            frame = wxXmlResource::Get()->LoadFrame(nullptr, "SetupWindow");
            if (!frame) return false;
            for (int i = 2; i < argc; ++i) {
                auto* box = dynamic_cast<wxCheckBox*>(frame->FindWindow(argv[i]));
                if (!box) {
                    std::fprintf(stderr, "xrc-frame: no check box %s\n", argv[i].utf8_str().data());
                    return false;
                }
                box->SetValue(true);
            }
            frame->Fit();
        }
        frame->Centre();
        bx::gui::armStartupProbe(frame);
        frame->Show();
        return true;
    }
};

}  // namespace bx::tools

wxIMPLEMENT_APP(bx::tools::XrcFrameApp);
