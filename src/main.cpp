// The two programs differ only in the edition fixed here when each is built.
#include "gui/application.h"
#include "unattended/program.h"

#if defined(BEXOMER_EDITION_INSTALLER)
constexpr auto kEdition = bx::app::Edition::Installer;
#elif defined(BEXOMER_EDITION_SETTINGS)
constexpr auto kEdition = bx::app::Edition::Settings;
#else
#error "Build with BEXOMER_EDITION_INSTALLER or BEXOMER_EDITION_SETTINGS"
#endif

int main(int argc, char** argv) {
    return bx::unattended::runProgram(argc, argv, kEdition, bx::gui::runApplication);
}
