#pragma once

#include <string>

#include "platform/bundle.h"

namespace bx::platform {

// Where the program finds its bundle, the user's home and the temporary write location. Tests
// build their own so that nothing touches the real home, /tmp or /Library.
struct Environment {
    Bundle bundle;
    std::string homeDirectory;             // without a trailing slash
    std::string writeDirectory = "/tmp/";  // with a trailing slash

    // The running program's bundle, $HOME (or the password database) and "/tmp/".
    static Environment current();
};

}  // namespace bx::platform
