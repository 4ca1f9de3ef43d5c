#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

#include <string>

#include "gui/binding.h"

namespace bx::test {

// Lets the event loop handle what is pending (layout, posted calls, paint).
inline void pumpEvents() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        if (auto* loop = wxEventLoopBase::GetActive()) {
            while (loop->Pending()) loop->Dispatch();
        }
        wxYield();
    }
}

template <typename T>
T* findWidget(wxWindow* root, const char* name) {
    return dynamic_cast<T*>(root->FindWindow(wxString::FromUTF8(name)));
}

}  // namespace bx::test
