// macOS: the unified log (os_log). Messages go under the subsystem "com.selbo.Bexomer" with the
// program's name as category, so `log stream --predicate 'subsystem == "com.selbo.Bexomer"'`
// shows both programs. The text is marked public: os_log would otherwise show a formatted
// string as <private>.
#include <os/log.h>

#include "platform/system_log.h"

namespace bx::platform::detail {

namespace {
std::string category;
os_log_t handle = nullptr;  // one per program name; a program sets its name once
}  // namespace

void writeSystemLog(const std::string& ident, const std::string& line) {
    if (!handle || ident != category) {
        category = ident;
        handle = os_log_create("com.selbo.Bexomer", category.c_str());
    }
    os_log_with_type(handle, OS_LOG_TYPE_DEFAULT, "%{public}s", line.c_str());
}

}  // namespace bx::platform::detail
