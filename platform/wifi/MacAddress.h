#pragma once
// Hardware addresses as text. The platform reports them without leading zeros in
// each part ("0:1c:f0:a:5:ff"); the simulated radio does the same so callers meet
// the same texts as on a device.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::MacAddress {

using Bytes6 = std::array<std::uint8_t, 6>;

// Six hex parts of one or two digits separated by ':' or '-'; nothing otherwise.
std::optional<Bytes6> parse(const std::string& text);
// Lower case, two digits per part.
std::string format(const Bytes6& mac);
// Lower case, leading zeros of each part dropped, as the platform reports them.
std::string formatUnpadded(const Bytes6& mac);
// Equal as addresses whatever the padding or letter case.
bool same(const std::string& a, const std::string& b);

} // namespace platform::MacAddress
