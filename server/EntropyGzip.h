#pragma once
// A gzip member whose one deflate block codes every byte as a literal with a Huffman code
// made for this body (RFC 1951 dynamic block, RFC 1952 wrapper). Base64 ciphertext holds
// no repeated strings worth finding, yet its 64 letters fit in six bits rather than eight;
// coding them straight from a table costs a fraction of a general compressor's pass.
#include <string>
#include <string_view>

namespace server {

// Empty when the body cannot be coded this way (then any other coder will do).
std::string entropyGzip(std::string_view data);

} // namespace server
