/*
 * Maps key presses to shell commands in two ways. keyCommandFor takes an SDL key code and modifier
 * state. keyCommandNamed takes a textual name for scripted runs and matches it against a fixed
 * table.
 */
#include "shell/KeyCommand.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace shell {

std::optional<KeyCommand> keyCommandFor(int keycode, unsigned modifiers)
{
    // The platform's GUI key counts as Control, so Cmd+R refreshes just as Ctrl+R does.
    const bool control = modifiers & (KMOD_CTRL | KMOD_GUI);
    const bool alt = modifiers & KMOD_ALT;
    // Any key held with Alt yields no command, including Esc and the arrows.
    if (alt)
        return std::nullopt; // the window system's own shortcuts
    switch (keycode) {
    // Esc, F5, paging, arrows and zoom keys ignore Control. Only R, Q and W need it.
    case SDLK_ESCAPE:
        return KeyCommand::Back;
    case SDLK_F5:
        return KeyCommand::Refresh;
    case SDLK_r:
        return control ? std::optional(KeyCommand::Refresh) : std::nullopt;
    case SDLK_q:
    case SDLK_w:
        return control ? std::optional(KeyCommand::Quit) : std::nullopt;
    case SDLK_PAGEUP:
        return KeyCommand::PageUp;
    case SDLK_PAGEDOWN:
        return KeyCommand::PageDown;
    case SDLK_UP:
        return KeyCommand::Up;
    case SDLK_DOWN:
        return KeyCommand::Down;
    case SDLK_LEFT:
        return KeyCommand::Left;
    case SDLK_RIGHT:
        return KeyCommand::Right;
    // "+" is Shift+"=" on many layouts; either zooms in.
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        return KeyCommand::ZoomIn;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return KeyCommand::ZoomOut;
    default:
        return std::nullopt;
    }
}

std::optional<KeyCommand> keyCommandNamed(std::string_view name)
{
    std::string n(name);
    // Lowercasing lets "F5" and "Ctrl+R" match. Spaces are not trimmed, so "ctrl + r" finds
    // nothing.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::pair<const char*, KeyCommand> names[] = {
        {"esc", KeyCommand::Back},       {"escape", KeyCommand::Back},       {"f5", KeyCommand::Refresh},
        {"ctrl+r", KeyCommand::Refresh}, {"ctrl+q", KeyCommand::Quit},       {"ctrl+w", KeyCommand::Quit},
        {"pageup", KeyCommand::PageUp},  {"pagedown", KeyCommand::PageDown}, {"up", KeyCommand::Up},
        {"down", KeyCommand::Down},      {"left", KeyCommand::Left},         {"right", KeyCommand::Right},
        {"+", KeyCommand::ZoomIn},       {"-", KeyCommand::ZoomOut},
    };
    for (const auto& [text, command] : names)
        if (n == text)
            return command;
    return std::nullopt;
}

} // namespace shell
