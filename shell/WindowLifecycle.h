#pragma once
// How the desktop's window states become the application's activation events. The
// application is active while its window is shown and holds the keyboard focus: losing
// the focus resigns active, hiding or minimising the window sends the application to
// the background, showing it again brings it to the foreground, and it becomes active
// once the window also has the focus. Repeated reports (a minimise arrives as hidden
// and minimised) change nothing.
namespace shell {

class WindowLifecycle {
public:
    void focusGained();
    void focusLost();
    void hidden(); // minimised or unmapped
    void shown(); // restored or mapped again

    bool isHidden() const { return m_hidden; }
    bool isFocused() const { return m_focused; }

private:
    bool m_hidden = false;
    // A new window is taken as focused: the application was launched active.
    bool m_focused = true;
};

} // namespace shell
