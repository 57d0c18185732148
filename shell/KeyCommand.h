#pragma once
// The keys a desktop user expects, as commands the shell carries out on the screen shown
// (ScreenKeys): Esc goes back, F5 and Ctrl+R refresh, Ctrl+Q and Ctrl+W quit, Page Up /
// Page Down and the arrows scroll a list or pan the map, + and − zoom the map.
#include <optional>
#include <string_view>

namespace shell {

enum class KeyCommand { Back, Refresh, Quit, PageUp, PageDown, Up, Down, Left, Right, ZoomIn, ZoomOut };

// The command of a key press: an SDL key code and modifier state.
std::optional<KeyCommand> keyCommandFor(int keycode, unsigned modifiers);
// By name ("esc", "f5", "ctrl+r", "pageup", "up", "+" ...), for scripted runs and tests.
std::optional<KeyCommand> keyCommandNamed(std::string_view name);

} // namespace shell
