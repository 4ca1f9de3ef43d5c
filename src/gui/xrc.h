#pragma once

#include <string>

#include "platform/bundle.h"

class wxTopLevelWindow;

namespace bx::gui {

// Loads "xrc/<name>.xrc" from the bundle's resources once; false (logged) when it cannot.
bool loadLayout(const platform::Bundle& bundle, const std::string& name);

// Sizes a frame to what its content panel needs now that the texts are known.
void fitFrameToContent(wxTopLevelWindow* frame);

}  // namespace bx::gui
