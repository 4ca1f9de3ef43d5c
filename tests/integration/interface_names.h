#pragma once

#include <string>
#include <vector>

#include "platform/interface_list.h"

namespace bx::test {

// An interface list and the address the server check sends from it ("" when it sends none).
struct InterfaceChoiceCase {
    std::vector<platform::InterfaceAddress> list;
    std::string sent;
};

// The cases that depend on how this operating system names its wired and wireless interfaces
// (interface_names_<os>.cpp).
std::vector<InterfaceChoiceCase> osInterfaceChoiceCases();

}  // namespace bx::test
