/*
 * Loads the web view engine from a separate module on first use, so the program itself starts
 * without it. The creation function is looked up once and then serves each later request.
 */
#include <dlfcn.h>

#include "gui/web_view_port.h"
#include "platform/bundle.h"
#include "platform/log.h"

namespace bx::gui {

namespace {

std::string& modulePathOverride() {
    static std::string path;
    return path;
}

// The module's creation function, or null; opened once, never closed (the engine's threads and
// the toolkit's classes stay registered for the rest of the run).
CreateWebViewFunction openModule() {
    // The static keeps the first result, null included, so a failed load is not retried. A path
    // set after the first createWebView() call has no effect.
    static CreateWebViewFunction create = []() -> CreateWebViewFunction {
        std::string path = modulePathOverride();
        if (path.empty()) {
            const auto bundle = platform::Bundle::main();
            path = (bundle.bundlePath() / "Contents" / "PlugIns" / kWebViewModuleName).string();
        }
        // RTLD_NOW makes unresolved functions fail here, where they can be logged, instead of at a
        // later call.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            platform::logf("The web view module {} cannot be opened: {}", path,
                           why ? why : "unknown error");
            return nullptr;
        }
        auto* function =
            reinterpret_cast<CreateWebViewFunction>(dlsym(module, kCreateWebViewSymbol));
        if (!function) platform::logf("The web view module {} lacks its entry point", path);
        return function;
    }();
    return create;
}

}  // namespace

void setWebViewModulePath(std::string path) {
    modulePathOverride() = std::move(path);
}

std::shared_ptr<WebViewPort> createWebView(wxWindow* parent, const char* name) {
    CreateWebViewFunction create = openModule();
    if (!create) return nullptr;
    // The shared pointer takes ownership of the raw object the module returns.
    std::shared_ptr<WebViewPort> view(create(parent, name));
    if (!view) platform::log("No web view is available: the sign-in page cannot be shown");
    return view;
}

}  // namespace bx::gui
