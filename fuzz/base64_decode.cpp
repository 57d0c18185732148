// Both Base64 decoders on arbitrary bytes: no crash, no read or write out of bounds, and
// whatever decodes re-encodes to something that decodes to the same bytes.
#include "service/LDFWGTMBase64.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t limit = 3 * ((size + 3) / 4);
    if (auto standard = LDFWGTMBase64::decodeBytes(data, size)) {
        if (standard->empty() || standard->size() > limit)
            std::abort();
        auto again = LDFWGTMBase64::decodeData(*LDFWGTMBase64::encodeData(*standard));
        if (again != standard)
            std::abort();
        // Whatever the standard decoder takes, the URL-safe one takes too once the alphabet is mapped.
        Bytes mapped(data, data + size);
        for (auto& c : mapped)
            c = c == '+' ? '-' : c == '/' ? '_' : c;
        if (LDFWGTMBase64::webSafeDecodeData(mapped) != standard)
            std::abort();
    }
    if (auto webSafe = LDFWGTMBase64::webSafeDecodeBytes(data, size)) {
        if (webSafe->empty() || webSafe->size() > limit)
            std::abort();
        for (bool padded : {false, true}) {
            auto again = LDFWGTMBase64::webSafeDecodeData(*LDFWGTMBase64::webSafeEncodeData(*webSafe, padded));
            if (again != webSafe)
                std::abort();
        }
    }
    return 0;
}
