#include "gui/text_wrap.h"

#include <wx/window.h>

namespace bx::gui {

namespace {

bool isWide(wxUniChar c) {
    const auto u = c.GetValue();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x3000 && u <= 0x303F);
}

// Marks that belong to what comes before them: no line may start with one.
bool closesText(wxUniChar c) {
    static const wxString marks = wxString::FromUTF8("，。、；：！？）」』】》〉…,.;:!?)");
    return marks.Find(c) != wxNOT_FOUND;
}

}  // namespace

wxString wrapToWidth(const wxWindow* window, const wxString& text, int width) {
    wxString result;
    wxString line;
    size_t breakAt = wxString::npos;  // in `line`: where it may break (the break char is dropped
                                      // when it is a space)
    for (wxUniChar c : text) {
        if (c == '\n') {
            result += line + '\n';
            line.clear();
            breakAt = wxString::npos;
            continue;
        }
        // A break opportunity before c: after a space, or between wide characters.
        if (!line.empty() && !closesText(c) &&
            (line.Last() == ' ' || isWide(c) || isWide(line.Last()))) {
            breakAt = line.length();
        }
        line += c;
        if (window->GetTextExtent(line).x <= width || breakAt == wxString::npos) continue;
        wxString head = line.Left(breakAt);
        head.Trim();
        result += head + '\n';
        line = line.Mid(breakAt);
        line.Trim(false);
        breakAt = wxString::npos;
    }
    return result + line;
}

}  // namespace bx::gui
