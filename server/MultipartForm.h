#pragma once
// Reads a multipart/form-data body (RFC 7578) into its fields.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class MultipartForm {
public:
    struct Field {
        std::string name;
        std::string content;
    };

    // The boundary parameter of a multipart/form-data content type; nothing otherwise.
    static std::optional<std::string> boundaryOf(std::string_view contentType);
    // Nothing when the body is not a well-formed multipart body with that boundary.
    static std::optional<std::vector<Field>> parse(std::string_view body, std::string_view boundary);
};

} // namespace server
