#include "shell/WindowHost.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "shell/SdlPasteboard.h"
#include "shell/WindowMemory.h"
#include "ui/LDTNavigationBar.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace shell {

using namespace platform;

WindowHost::WindowHost(std::shared_ptr<UIWindow> window, double windowScale, bool accelerated)
    : m_window(std::move(window))
    , m_renderer(m_window, env().profile.scale)
    , m_windowScale(windowScale)
    , m_accelerated(accelerated)
    , m_keys(m_window)
{
}

WindowHost::~WindowHost()
{
    MainLoop::main().setWakeHook(nullptr);
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_sdlRenderer)
        SDL_DestroyRenderer(m_sdlRenderer);
    if (m_sdlWindow)
        SDL_DestroyWindow(m_sdlWindow);
    if (m_sdlWindow)
        SDL_Quit();
}

bool WindowHost::open()
{
#if SDL_VERSION_ATLEAST(2, 0, 22)
    // Long compositions (a whole Chinese phrase) arrive whole rather than cut at 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
#endif
    // Left to itself SDL backs even a software window with a GL texture.
    if (!m_accelerated)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "lingdu-wifi: no window: " << SDL_GetError() << "\n";
        return false;
    }
    CGRect b = m_window->bounds();
    auto title =
        env().bundleInfo.count("CFBundleDisplayName") ? env().bundleInfo.at("CFBundleDisplayName") : "Lingdu WiFi";
    // Made hidden at the screen's size in points: its drawable then tells how many pixels
    // the desktop gives each coordinate, before the window is sized and shown.
    m_sdlWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   int(std::lround(b.width())), int(std::lround(b.height())),
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m_sdlWindow) {
        std::cerr << "lingdu-wifi: no window: " << SDL_GetError() << "\n";
        return false;
    }
    if (m_accelerated)
        m_sdlRenderer = SDL_CreateRenderer(m_sdlWindow, -1, SDL_RENDERER_ACCELERATED);
    if (!m_sdlRenderer)
        m_sdlRenderer = SDL_CreateRenderer(m_sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!m_sdlRenderer) {
        std::cerr << "lingdu-wifi: no renderer: " << SDL_GetError() << "\n";
        return false;
    }
    placeWindow();
    SDL_SetWindowMinimumSize(m_sdlWindow, int(b.width() / 2), int(b.height() / 2));
    SDL_ShowWindow(m_sdlWindow);
    if (!updateTransform())
        return false;
    m_wakeEvent = SDL_RegisterEvents(1);
    unsigned wake = m_wakeEvent;
    // Work posted from other threads wakes the window's wait.
    MainLoop::main().setWakeHook([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    // Typed text and input-method composition only while a view has the keyboard focus.
    SDL_StopTextInput();
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, UIKeyboardWillShowNotification, [this](const NSNotification& n) {
        CGRect frame;
        const auto& f = n.userInfo.is_object() ? n.userInfo.value(UIKeyboardFrameEndUserInfoKey, nlohmann::json())
                                               : nlohmann::json();
        if (f.is_array() && f.size() == 4 && f[0].is_number())
            frame = CGRectMake(f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>());
        followKeyboard(true, frame);
    });
    center.addObserver(this, UIKeyboardWillHideNotification, [this](const NSNotification&) { followKeyboard(false); });
    followKeyboard(bool(UIApplication::sharedApplication().firstResponder()));
    env().pasteboard = std::make_shared<SdlPasteboard>();
    return true;
}

void WindowHost::followKeyboard(bool shown, const CGRect& frame)
{
    // Drawn along the window's bottom edge, whatever part of the screen the window covers.
    CGRect b = m_window->bounds();
    CGRect keyboard = shown ? CGRectMake(0, b.height() - frame.height(), b.width(), frame.height()) : CGRect{};
    if (!(keyboard == m_keyboard)) {
        m_keyboard = keyboard;
        m_presentAll = true;
    }
    if (shown) {
        placeTextInput();
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void WindowHost::placeTextInput()
{
    auto responder = UIApplication::sharedApplication().firstResponder();
    if (!responder)
        return;
    CGRect r = m_transform.toWindow(responder->textInputRect());
    SDL_Rect rect{int(std::lround(r.x())), int(std::lround(r.y())), std::max(1, int(std::lround(r.width()))),
                  std::max(1, int(std::lround(r.height())))};
    SDL_SetTextInputRect(&rect);
}

bool WindowHost::handleKey(const SDL_KeyboardEvent& key)
{
    const auto command = keyCommandFor(key.keysym.sym, key.keysym.mod);
    if (command == KeyCommand::Quit)
        return false;
    if (auto r = UIApplication::sharedApplication().firstResponder()) {
        // A text view keeps its keys; Esc still goes back, unless the input method composes.
        if (command == KeyCommand::Back && !r->hasMarkedText())
            m_keys.perform(KeyCommand::Back);
        else
            handleTextKey(*r, key);
        return true;
    }
    if (command)
        m_keys.perform(*command);
    return true;
}

void WindowHost::handleTextKey(UIView& r, const SDL_KeyboardEvent& key)
{
    // While the input method composes, its keys are its own.
    if (r.hasMarkedText())
        return;
    const bool command = key.keysym.mod & (KMOD_CTRL | KMOD_GUI);
    const bool shift = key.keysym.mod & KMOD_SHIFT;
    switch (key.keysym.sym) {
    case SDLK_BACKSPACE:
        r.deleteBackward();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        r.insertText("\n");
        break;
    case SDLK_LEFT:
        r.moveCaret(-1, shift);
        break;
    case SDLK_RIGHT:
        r.moveCaret(1, shift);
        break;
    case SDLK_v:
        if (command)
            r.paste();
        break;
    case SDLK_c:
        if (command)
            r.copy();
        break;
    case SDLK_x:
        if (command)
            r.cut();
        break;
    case SDLK_a:
        if (command)
            r.selectAll();
        break;
    default:
        break;
    }
    placeTextInput();
}

void WindowHost::placeWindow()
{
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m_sdlWindow, &ww, &wh);
    SDL_GetRendererOutputSize(m_sdlRenderer, &dw, &dh);
    const double perCoordinate = ww > 0 && dw > 0 ? double(dw) / ww : 1.0;
    const std::optional<CGRect> remembered =
        m_windowScale > 0 || env().dataDir.empty() ? std::nullopt : WindowMemory(env().dataDir).load();
    // The display the remembered window was on, else the one the window was made on.
    int index = std::max(0, SDL_GetWindowDisplayIndex(m_sdlWindow));
    if (remembered)
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect r;
            SDL_Point centre{int(remembered->midX()), int(remembered->midY())};
            if (SDL_GetDisplayBounds(i, &r) == 0 && SDL_PointInRect(&centre, &r))
                index = i;
        }
    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0)
        SDL_GetDisplayBounds(index, &usable);
    DisplayInfo display{CGRectMake(usable.x, usable.y, usable.w, usable.h), perCoordinate, perCoordinate};
    // A desktop that does not scale windows may still be dense: its font resolution says so.
    float hdpi = 0;
    if (perCoordinate == 1 && SDL_GetDisplayDPI(index, nullptr, &hdpi, nullptr) == 0 && hdpi >= 144)
        display.scale = std::floor(hdpi / 96 * 4) / 4;
    const CGSize screen = m_window->bounds().size;
    CGRect frame = fitWindow(screen, display).frame;
    if (m_windowScale > 0) {
        // Asked for: that size, even where it does not fit.
        const CGSize size{std::round(screen.width * m_windowScale), std::round(screen.height * m_windowScale)};
        frame = {{std::floor(display.usable.midX() - size.width / 2), display.usable.y() + kAssumedTitleBar}, size};
    } else if (remembered)
        frame = keepOnDisplay(*remembered, display);
    SDL_SetWindowSize(m_sdlWindow, int(frame.width()), int(frame.height()));
    SDL_SetWindowPosition(m_sdlWindow, int(frame.x()), int(frame.y()));
}

bool WindowHost::updateTransform()
{
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m_sdlWindow, &ww, &wh);
    SDL_GetRendererOutputSize(m_sdlRenderer, &dw, &dh);
    if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0)
        return m_texture != nullptr;
    WindowTransform t(m_window->bounds().size, CGSize{double(ww), double(wh)}, CGSize{double(dw), double(dh)});
    const bool rescaled = !m_texture || t.pixelsPerPoint() != m_transform.pixelsPerPoint();
    m_transform = t;
    m_presentAll = true;
    if (!rescaled)
        return true;
    m_renderer.setScale(m_transform.pixelsPerPoint());
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    Surface& s = m_renderer.surface();
    m_texture = SDL_CreateTexture(m_sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s.pixelWidth(),
                                  s.pixelHeight());
    // The fresh surface is all dirty: the next frame paints and copies it whole.
    return m_texture != nullptr;
}

void WindowHost::rememberFrame()
{
    if (!m_sdlWindow || m_windowScale > 0 || env().dataDir.empty())
        return;
    if (SDL_GetWindowFlags(m_sdlWindow) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN))
        return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(m_sdlWindow, &x, &y);
    SDL_GetWindowSize(m_sdlWindow, &w, &h);
    if (w > 0 && h > 0)
        WindowMemory(env().dataDir).save(CGRectMake(x, y, w, h));
}

void WindowHost::present()
{
    m_renderer.render();
    CGRect r = m_renderer.takePaintedArea();
    if ((r.isEmpty() && !m_presentAll) || !m_texture)
        return;
    m_presentAll = false;
    {
        Surface& s = m_renderer.surface();
        double k = s.scale();
        int x0 = std::max(0, int(std::floor(r.minX() * k))), y0 = std::max(0, int(std::floor(r.minY() * k)));
        int x1 = std::min(s.pixelWidth(), int(std::ceil(r.maxX() * k))),
            y1 = std::min(s.pixelHeight(), int(std::ceil(r.maxY() * k)));
        if (x1 > x0 && y1 > y0) {
            // Only the repainted rows and columns travel to the texture.
            SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
            const unsigned char* data = cairo_image_surface_get_data(s.cairoSurface());
            int stride = cairo_image_surface_get_stride(s.cairoSurface());
            SDL_UpdateTexture(m_texture, &rect, data + y0 * stride + x0 * 4, stride);
        }
    }
    // The margin around the picture in the navigation bar's colour.
    const Color margin = LDTNavigationBar::barColor();
    SDL_SetRenderDrawColor(m_sdlRenderer, Uint8(std::lround(margin.red * 255)), Uint8(std::lround(margin.green * 255)),
                           Uint8(std::lround(margin.blue * 255)), 255);
    SDL_RenderClear(m_sdlRenderer);
    const Surface& surface = m_renderer.surface();
    SDL_Rect picture{m_transform.pictureX(), m_transform.pictureY(), surface.pixelWidth(), surface.pixelHeight()};
    SDL_RenderCopy(m_sdlRenderer, m_texture, nullptr, &picture);
    if (!m_keyboard.isEmpty()) {
        CGRect k = m_transform.toDrawable(m_keyboard);
        SDL_Rect area{int(std::lround(k.x())), int(std::lround(k.y())), int(std::lround(k.width())),
                      int(std::lround(k.height()))};
        SDL_SetRenderDrawColor(m_sdlRenderer, 209, 213, 219, 255);
        SDL_RenderFillRect(m_sdlRenderer, &area);
    }
    SDL_RenderPresent(m_sdlRenderer);
}

bool WindowHost::handleEvent(const SDL_Event& e)
{
    auto& app = UIApplication::sharedApplication();
    // Event coordinates are the window's; the picture may be scaled and have a margin.
    auto at = [this](int x, int y) { return m_transform.toPoint({double(x), double(y)}); };
    switch (e.type) {
    case SDL_QUIT:
        return false;
    case SDL_MOUSEBUTTONDOWN:
        // A press on the keyboard area is the keyboard's, not the application's. While two
        // fingers pinch, the mouse SDL makes of the first one is not a touch.
        if (m_pinching && e.button.which == SDL_TOUCH_MOUSEID)
            break;
        if (e.button.button == SDL_BUTTON_LEFT && m_window->bounds().contains(at(e.button.x, e.button.y)) &&
            !m_keyboard.contains(at(e.button.x, e.button.y))) {
            m_mouseDown = true;
            m_pointer = at(e.button.x, e.button.y);
            m_window->touchBegan(m_pointer);
        }
        break;
    case SDL_MOUSEMOTION:
        m_pointer = at(e.motion.x, e.motion.y);
        if (m_mouseDown)
            m_window->touchMoved(m_pointer);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
            m_mouseDown = false;
            m_window->touchEnded(at(e.button.x, e.button.y));
        }
        break;
    case SDL_MOUSEWHEEL: {
        double dx = e.wheel.x, dy = e.wheel.y;
        UIWheelKind kind;
#if SDL_VERSION_ATLEAST(2, 0, 18)
        // Touchpads turn the wheel in fractions of a notch.
        if (e.wheel.preciseX != 0 || e.wheel.preciseY != 0) {
            dx = e.wheel.preciseX;
            dy = e.wheel.preciseY;
        }
        kind.wholeSteps = dx == std::trunc(dx) && dy == std::trunc(dy);
#endif
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        kind.zoomModifier = SDL_GetModState() & (KMOD_CTRL | KMOD_GUI);
        // To the view under the pointer: a list scrolls, the map pans or zooms around it.
        // Positive x turns to the right, positive y away from the user (up the content).
        m_window->scrollWheel(m_pointer, dx * 40.0, -dy * 40.0, kind);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        handleFinger(e.tfinger, e.type == SDL_FINGERDOWN, e.type == SDL_FINGERUP);
        break;
    case SDL_TEXTINPUT:
        if (auto r = app.firstResponder()) {
            r->insertText(e.text.text);
            placeTextInput();
        }
        break;
    case SDL_TEXTEDITING:
        // The input method's composition so far (empty when it was cancelled).
        if (auto r = app.firstResponder())
            r->setMarkedText(e.edit.text);
        break;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT:
        if (auto r = app.firstResponder(); r && e.editExt.text)
            r->setMarkedText(e.editExt.text);
        SDL_free(e.editExt.text); // this event's text is ours to free
        break;
#endif
    case SDL_KEYDOWN:
        if (!handleKey(e.key))
            return false;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_lifecycle.focusGained();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m_lifecycle.focusLost();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            m_lifecycle.hidden();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            m_lifecycle.shown();
            m_window->addDirtyRect(m_window->bounds());
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            m_window->addDirtyRect(m_window->bounds());
            m_presentAll = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            updateTransform();
            placeTextInput();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            return false;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return true;
}

void WindowHost::handleFinger(const SDL_TouchFingerEvent& finger, bool down, bool up)
{
    // A touch screen reports fingers where they are on the window; a touchpad where they
    // are on the pad, so there the pinch happens around the pointer.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m_sdlWindow, &ww, &wh);
    CGPoint at = m_transform.toPoint({finger.x * ww, finger.y * wh});
    const bool direct = SDL_GetTouchDeviceType(finger.touchId) == SDL_TOUCH_DEVICE_DIRECT;
    if (up)
        m_fingers.erase(finger.fingerId);
    else
        m_fingers[finger.fingerId] = at;
    auto pair = [this](CGPoint& centre, double& distance) {
        auto first = m_fingers.begin(), second = std::next(first);
        centre = {(first->second.x + second->second.x) / 2, (first->second.y + second->second.y) / 2};
        distance = std::hypot(first->second.x - second->second.x, first->second.y - second->second.y);
    };
    if (m_fingers.size() < 2) {
        if (m_pinching) {
            m_pinching = false;
            m_window->pinchEnded();
        }
        return;
    }
    CGPoint centre;
    double distance = 0;
    pair(centre, distance);
    if (!direct)
        centre = m_pointer;
    if (!m_pinching || down) {
        if (distance <= 0)
            return;
        // The mouse SDL made of the first finger stops being a touch.
        m_mouseDown = false;
        m_pinching = true;
        m_pinchStartDistance = distance;
        m_window->pinchBegan(centre);
        return;
    }
    if (m_pinchStartDistance > 0)
        m_window->pinchChanged(centre, distance / m_pinchStartDistance);
}

int WindowHost::run()
{
    MainLoop& loop = MainLoop::main();
    for (;;) {
        std::optional<double> deadline = loop.runOnce();
        present();
        double wait = deadline ? *deadline : 1.0;
        if (m_renderer.needsFrame())
            wait = std::min(wait, 1.0 / 60);
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, std::max(1, int(std::ceil(wait * 1000))))) {
            do {
                if (!handleEvent(e)) {
                    rememberFrame();
                    return 0;
                }
            } while (SDL_PollEvent(&e));
        }
    }
}

} // namespace shell
