#pragma once

#include "app/edition.h"

namespace bx::unattended {

using WindowProgram = int (*)(int argc, char** argv, app::Edition edition);

// The programs' main: without arguments the window (`openWindow`); with them the command line,
// run on this computer's own platform without a window.
int runProgram(int argc, char** argv, app::Edition edition, WindowProgram openWindow);

}  // namespace bx::unattended
