#pragma once

// The addresses the QR sign-in window watches its web view for.

#include <optional>
#include <string>
#include <string_view>

namespace bx::qrsignin {

// The sign-in code an address carries: the text between the first "?code=" and the first
// "&state=", which must start after it (the code may be empty). Nothing when either marker is
// missing or "&state=" comes first.
std::optional<std::string> signInCode(std::string_view address);

// An http or https address in the form a web view reports it: scheme and host in lower case,
// the scheme's default port dropped (80, 443), an empty path as "/", and the bytes a URL may not
// carry as they stand (blanks, quotes, angle brackets, anything beyond ASCII) percent-encoded as
// UTF-8 in the path, query and fragment. What is percent-encoded already stays as it is, so the
// form of an address a web view reported is that address itself. Other addresses are returned
// unchanged.
std::string normalisedAddress(std::string_view address);

// True when both name the same address once each is in that form.
bool sameAddress(std::string_view a, std::string_view b);

}  // namespace bx::qrsignin
