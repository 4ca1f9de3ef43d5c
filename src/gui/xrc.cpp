/*
 * Loads window layouts from a bundle into the toolkit's one shared resource object, and later
 * sizes a frame around the child windows it holds.
 */
#include "gui/xrc.h"

#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <set>

#include "gui/binding.h"
#include "platform/log.h"

namespace bx::gui {

bool loadLayout(const platform::Bundle& bundle, const std::string& name) {
    static std::set<std::string> loaded;
    auto path = bundle.pathForResource(name, "xrc", "xrc");
    if (!path) {
        platform::logf("The layout {}.xrc is missing from the bundle", name);
        return false;
    }
    // The key is the full path, so equal names in two bundles load separately. A failed load is
    // not recorded, and the next call tries it again.
    if (loaded.count(path->string())) return true;
    static bool handlers = false;
    if (!handlers) {
        wxXmlResource::Get()->InitAllHandlers();
        // The bundle's layouts do not change while the program runs: never look for a newer file.
        wxXmlResource::Get()->SetFlags(wxXmlResource::Get()->GetFlags() | wxXRC_NO_RELOADING);
        handlers = true;
    }
    if (!wxXmlResource::Get()->Load(toWx(path->string()))) {
        platform::logf("The layout {} cannot be read", path->string());
        return false;
    }
    loaded.insert(path->string());
    return true;
}

void fitFrameToContent(wxTopLevelWindow* frame) {
    if (!frame->GetSizer()) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        for (auto* child : frame->GetChildren()) {
            // Child dialogs and frames are windows of their own and must stay out of this frame's
            // sizer.
            if (!child->IsTopLevel()) sizer->Add(child, 1, wxEXPAND);
        }
        frame->SetSizer(sizer);
    }
    frame->Layout();
    // Besides sizing the frame, this makes the content's minimum size the smallest the user can
    // drag it to.
    frame->GetSizer()->SetSizeHints(frame);
    frame->Fit();
}

}  // namespace bx::gui
