#pragma once
// Builders of multipart/form-data bodies. The boundary is the text that follows
// "boundary=" in the Content-Type header (read up to a zero byte); the builders add the
// two hyphens of each delimiter line.
#include "platform/foundation/Bytes.h"

#include <string_view>

namespace HTTPPostBody {

void AppendCString(Bytes& body, const char* cString);
// The text's bytes up to the first zero byte.
void AppendString(Bytes& body, std::string_view text);
// "--" boundary CRLF
void AddMutiPartBondary(Bytes& body, std::string_view bondary);
// Boundary line, Content-Disposition with the name, blank line, value, CRLF.
void AddMutiPartParam(Bytes& body, std::string_view name, std::string_view value, std::string_view bondary);
// A part with a file name and Content-Type application/octet-stream.
void AddMutiPartStream(Bytes& body, std::string_view name, std::string_view file, const Bytes& value,
                       std::string_view bondary);
// A part with a file name, Content-Type image/jpeg and binary transfer encoding.
void AddMutiPartImageData(Bytes& body, std::string_view name, std::string_view file, const Bytes& value,
                          std::string_view bondary);
// "--" boundary "--" CRLF
void AddMutiPartBondaryEnder(Bytes& body, std::string_view bondary);

} // namespace HTTPPostBody
