#pragma once

#include <wx/string.h>

class wxWindow;

namespace bx::gui {

// `text` with line breaks put in so that no line is wider than `width` pixels in the window's
// font. Lines break at spaces, and between the characters of Chinese and Japanese text, where
// there are no spaces; a closing mark never starts a line. A word wider than the line stays
// whole.
wxString wrapToWidth(const wxWindow* window, const wxString& text, int width);

}  // namespace bx::gui
