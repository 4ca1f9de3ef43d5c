#pragma once

namespace bx::platform {

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationWillTerminate() {}
};

// The application object. Every way out of the program goes through terminate(), which tells
// the delegate first and then ends the event loop; a second call does nothing.
class Application {
  public:
    virtual ~Application() = default;

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }

    void finishLaunching() {
        if (delegate_) delegate_->applicationWillFinishLaunching();
    }

    void terminate() {
        if (terminated_) return;
        terminated_ = true;
        if (delegate_) delegate_->applicationWillTerminate();
        endEventLoop();
    }
    bool terminated() const { return terminated_; }

  protected:
    virtual void endEventLoop() = 0;

  private:
    ApplicationDelegate* delegate_ = nullptr;
    bool terminated_ = false;
};

}  // namespace bx::platform
