#pragma once
// The SDL2 window: sized to fit the display (WindowFit) or as it was left last time
// (WindowMemory), resizable, the phone screen painted at the drawable's own resolution
// and scaled to fill the window with its proportions kept, the margin in the navigation
// bar's colour. The desktop's input goes back through the same transform and becomes
// the platform's events: a mouse press, drag and release are a touch; the wheel goes to
// the view under the pointer (a list scrolls; the map tells a touchpad from a wheel);
// two fingers on a touch screen or touchpad are a pinch; typed text goes to the focused
// text view; the desktop's keys become the screens' own operations (ScreenKeys), except
// while a text view has the focus, where only Esc does; focus changes, minimising and
// restoring are activation events (WindowLifecycle). Frames are drawn by Cairo, so by
// default they are shown through SDL's software renderer: no GL driver is loaded for a
// picture that is already made.
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "shell/ScreenKeys.h"
#include "shell/WindowFit.h"
#include "shell/WindowLifecycle.h"

#include <cstdint>
#include <map>
#include <memory>

union SDL_Event;
struct SDL_KeyboardEvent;
struct SDL_TouchFingerEvent;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace shell {

class WindowHost {
public:
    // windowScale: window pixels per point (0: fit the display, or the size it was left
    // at). `accelerated`: present through the GPU renderer (GL) instead of the software one.
    WindowHost(std::shared_ptr<platform::UIWindow> window, double windowScale, bool accelerated = false);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    bool open(); // false when no window can be made (no display)
    int run(); // until the window is closed
    // One desktop event; false once the window was closed (the caller then ends the application).
    bool handleEvent(const SDL_Event& event);
    // Paints and shows what changed.
    void present();
    platform::CGRect keyboardFrame() const { return m_keyboard; }
    const WindowTransform& transform() const { return m_transform; }
    SDL_Window* sdlWindow() const { return m_sdlWindow; }

private:
    // Text input follows the keyboard focus; the input method's window sits at the caret.
    void followKeyboard(bool shown, const platform::CGRect& frame = {});
    void placeTextInput();
    // False when the key ends the run.
    bool handleKey(const SDL_KeyboardEvent& key);
    void handleTextKey(platform::UIView& responder, const SDL_KeyboardEvent& key);
    // Where the window goes: the remembered frame, the asked-for scale, or the fit.
    void placeWindow();
    // After the window's size or display changed: the picture's scale and place.
    bool updateTransform();
    void rememberFrame();
    void handleFinger(const SDL_TouchFingerEvent& finger, bool down, bool up);
    std::shared_ptr<platform::UIWindow> m_window;
    platform::UIWindowRenderer m_renderer;
    double m_windowScale;
    SDL_Window* m_sdlWindow = nullptr;
    SDL_Renderer* m_sdlRenderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    bool m_mouseDown = false;
    platform::CGPoint m_pointer; // last mouse position, in points
    bool m_accelerated;
    WindowTransform m_transform;
    ScreenKeys m_keys;
    WindowLifecycle m_lifecycle;
    // Fingers down on a touch device (window points), and the pinch two of them make.
    std::map<std::int64_t, platform::CGPoint> m_fingers;
    bool m_pinching = false;
    double m_pinchStartDistance = 0;
    // Where the on-screen keyboard is shown (window points, along the bottom edge; empty
    // while hidden). It is drawn over the application and takes the mouse, as a keyboard would.
    platform::CGRect m_keyboard;
    bool m_presentAll = false;
    unsigned m_wakeEvent = 0;
};

} // namespace shell
