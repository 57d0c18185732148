/*
 * Backs the pasteboard with SDL's clipboard; string copies SDL's text into a std::string and frees
 * SDL's buffer, answering nothing when no text is there.
 */
#include "shell/SdlPasteboard.h"

#include <SDL.h>

namespace shell {

void SdlPasteboard::setString(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::optional<std::string> SdlPasteboard::string() const
{
    if (!SDL_HasClipboardText())
        return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::nullopt;
    std::string copy = text;
    SDL_free(text);
    return copy;
}

} // namespace shell
