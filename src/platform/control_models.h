#pragma once

// Plain C++ stand-ins for the controls a window controller owns. A controller changes a model;
// the GUI binding (src/gui) mirrors that onto the real widget through the view observer. A user's
// edit in the widget goes the other way: the binding calls the user* operations, which update
// the model and tell the controller (text changed, action). Tests drive controllers the same
// way.

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace bx::platform {

class Control {
  public:
    virtual ~Control() = default;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { set(enabled_, enabled); }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { set(hidden_, hidden); }

    // What a screen reader speaks for the control when its own text does not say it (a field
    // has none, an octet field sits beside a "."). Empty: the control's own text.
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { set(accessibilityLabel_, std::move(label)); }

    // Set by the organisation (managed settings): the user cannot change the control: a text
    // field is read-only, a check box or button does not act and shows as disabled. The
    // controller still may. Independent of `enabled`.
    bool locked() const { return locked_; }
    void setLocked(bool locked) { set(locked_, locked); }

    // The help text shown when the pointer rests on the control. Empty: none.
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string text) { set(toolTip_, std::move(text)); }

    // Called after every change of the model, so the widget can show it.
    void setViewObserver(std::function<void()> observer) { viewObserver_ = std::move(observer); }

    // Expires when the model goes away, so a widget that outlives it stops talking to it.
    std::weak_ptr<const void> lifetime() const { return alive_; }

  protected:
    template <typename T>
    void set(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        changed();
    }
    void changed() {
        if (viewObserver_) viewObserver_();
    }

  private:
    bool enabled_ = true;
    bool hidden_ = false;
    bool locked_ = false;
    std::string accessibilityLabel_;
    std::string toolTip_;
    std::function<void()> viewObserver_;
    std::shared_ptr<const void> alive_ = std::make_shared<char>();
};

class TextField : public Control {
  public:
    explicit TextField(std::string identifier = {}, bool secure = false)
        : identifier_(std::move(identifier)), secure_(secure) {}

    const std::string& identifier() const { return identifier_; }
    bool secure() const { return secure_; }

    const std::string& text() const { return text_; }
    void setText(std::string text) { set(text_, std::move(text)); }

    // Asks the widget to take the keyboard focus; the window records which field has it.
    void requestFocus() {
        ++focusRequests_;
        changed();
    }
    int focusRequests() const { return focusRequests_; }

    // The text delegate, told of every change the user makes ("controlTextDidChange").
    void setTextDidChange(std::function<void(TextField&)> handler) {
        textDidChange_ = std::move(handler);
    }
    // The user typed or pasted: the field now holds `text`. A locked field takes no edit.
    void userEditText(std::string text) {
        if (locked()) return;
        set(text_, std::move(text));
        if (textDidChange_) textDidChange_(*this);
    }

  private:
    std::string identifier_;
    bool secure_ = false;
    std::string text_;
    int focusRequests_ = 0;
    std::function<void(TextField&)> textDidChange_;
};

class Button : public Control {
  public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { set(title_, std::move(title)); }

    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The user clicked: only an enabled, visible button that is not locked acts.
    void userClick() {
        if (enabled() && !hidden() && !locked() && action_) action_();
    }
    // The action as the platform sends it, whatever the button shows (menu items, key
    // equivalents, tests that need it).
    void performAction() {
        if (action_) action_();
    }

  private:
    std::string title_;
    std::function<void()> action_;
};

class CheckBox : public Button {
  public:
    bool isOn() const { return on_; }
    void setOn(bool on) { set(on_, on); }
    // "1" when on, "0" when off, as the settings store a check box.
    std::string flagString() const { return on_ ? "1" : "0"; }

    // The user clicked: the state flips, then the action runs.
    void userToggle() {
        if (!enabled() || hidden() || locked()) return;
        setOn(!on_);
        performAction();
    }

  private:
    bool on_ = false;
};

// A label's text colour as a role, not a value: the windows take the system's colour for it, so
// that a label reads right in a light and in a dark appearance. Standard: the system's text
// colour for labels. Disabled: the system's colour for the text of controls that are off.
enum class TextColour { Standard, Disabled };

class Label : public Control {
  public:
    const std::string& text() const { return text_; }
    void setText(std::string text) { set(text_, std::move(text)); }
    TextColour textColour() const { return colour_; }
    void setTextColour(TextColour colour) { set(colour_, colour); }

  private:
    std::string text_;
    TextColour colour_ = TextColour::Standard;
};

class Box : public Control {
  public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { set(title_, std::move(title)); }

  private:
    std::string title_;
};

class ProgressIndicator : public Control {
  public:
    bool animating() const { return animating_; }
    void startAnimation() { set(animating_, true); }
    void stopAnimation() { set(animating_, false); }

  private:
    bool animating_ = false;
};

class ImageButton : public Button {
  public:
    // The name the picture was looked up under among the image resources, and the file it was
    // found in; both empty while the button shows no picture.
    const std::string& imageName() const { return imageName_; }
    const std::string& imageFile() const { return imageFile_; }
    void setImage(std::string name, std::string file) {
        if (imageName_ == name && imageFile_ == file) return;
        imageName_ = std::move(name);
        imageFile_ = std::move(file);
        changed();
    }
    void clearImage() { setImage({}, {}); }

  private:
    std::string imageName_;
    std::string imageFile_;
};

class WebView : public Control {
  public:
    const std::string& currentAddress() const { return address_; }
    // Load an address (or a local file given as a path); the binding starts the real load.
    void loadAddress(std::string address) {
        address_ = std::move(address);
        ++loads_;
        changed();
    }
    void loadFile(const std::string& path) { loadAddress("file://" + path); }
    int loadCount() const { return loads_; }

    // The page navigated by itself (the user followed a link, a redirect).
    void userNavigated(std::string address) { set(address_, std::move(address)); }

  private:
    std::string address_;
    int loads_ = 0;
};

class Window : public Control {
  public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { set(title_, std::move(title)); }

    bool visible() const { return visible_; }
    void show() { set(visible_, true); }
    void close() { set(visible_, false); }

    // Shows the window in front of the others and gives it the keyboard.
    void makeKeyAndOrderFront() {
        visible_ = true;
        ++orderFrontRequests_;
        changed();
    }
    int orderFrontRequests() const { return orderFrontRequests_; }

    // The button that Return presses (one that is hidden or disabled does nothing).
    Button* defaultButton() const { return defaultButton_; }
    void setDefaultButton(Button* button) { set(defaultButton_, button); }

    // The field that has the keyboard focus ("first responder").
    void makeFirstResponder(TextField& field) {
        firstResponder_ = &field;
        field.requestFocus();
    }
    const TextField* firstResponder() const { return firstResponder_; }

  private:
    std::string title_;
    bool visible_ = false;
    int orderFrontRequests_ = 0;
    Button* defaultButton_ = nullptr;
    const TextField* firstResponder_ = nullptr;
};

}  // namespace bx::platform
