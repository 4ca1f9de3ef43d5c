#pragma once

#include <string>

#include "platform/property_list.h"

namespace bx::platform {

// A dictionary as one line for the log, in its own order:
//   {Key = "value"; Other = "text with \"quotes\"";}
// Quotes, backslashes and control characters in values are escaped.
std::string describeForLog(const OrderedStringDictionary& entries);

// A secret (a print user ID, a password) as the log shows it: "********" in its place, or "" when
// it is empty, so that a missing value still shows.
std::string maskedForLog(const std::string& secret);

}  // namespace bx::platform
