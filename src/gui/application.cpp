#include "gui/application.h"

#include <wx/wx.h>

namespace bx::gui {

int runApplication(int argc, char** argv, app::Edition) {
    return wxEntry(argc, argv);
}

}  // namespace bx::gui
