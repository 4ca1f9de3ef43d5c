// Linux: syslog, one entry per message, with the program's name and process ID.
#include <syslog.h>

#include "platform/system_log.h"

namespace bx::platform::detail {

namespace {
// syslog keeps the pointer to the name it was opened with: the string lives here.
std::string openedIdent;
bool opened = false;
}  // namespace

void writeSystemLog(const std::string& ident, const std::string& line) {
    if (!opened || ident != openedIdent) {
        if (opened) closelog();
        openedIdent = ident;
        openlog(openedIdent.c_str(), LOG_PID, LOG_USER);
        opened = true;
    }
    syslog(LOG_NOTICE, "%s", line.c_str());
}

}  // namespace bx::platform::detail
