// The service's multipart/form-data reader: no crash, and fields it read come back the
// same when written out again with the same boundary.
#include "server/MultipartForm.h"

#include <cstdlib>
#include <string>
#include <string_view>

using server::MultipartForm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first line is the content type, the rest the body.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    auto boundary = MultipartForm::boundaryOf(input.substr(0, newline));
    if (!boundary)
        return 0;
    auto fields = MultipartForm::parse(input.substr(newline + 1), *boundary);
    // A boundary with a line break could overlap itself in the body written back.
    if (!fields || boundary->find_first_of("\r\n") != std::string::npos)
        return 0;
    std::string body;
    for (const auto& field : *fields) {
        if (field.name.find_first_of("\"\r\n;") != std::string::npos)
            return 0; // not writable back as a quoted name
        body += "--" + *boundary + "\r\nContent-Disposition: form-data; name=\"" + field.name + "\"\r\n\r\n" +
            field.content + "\r\n";
    }
    body += "--" + *boundary + "--\r\n";
    auto again = MultipartForm::parse(body, *boundary);
    if (!again || again->size() != fields->size())
        std::abort();
    for (std::size_t i = 0; i < fields->size(); ++i)
        if ((*again)[i].name != (*fields)[i].name || (*again)[i].content != (*fields)[i].content)
            std::abort();
    return 0;
}
