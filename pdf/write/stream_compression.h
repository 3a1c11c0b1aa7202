#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foldant {

// The body of a stream object stored without any filter, with its data Flate-compressed and
// its dictionary saying so; none when the body is no such stream, or when compression does not
// make it smaller. Flate is lossless, so a reader decodes the same bytes: pictures, fonts and
// page contents look exactly as before. Left alone are streams whose dictionary names decode
// parameters without a filter (a reader's guess at them is not to be changed), whose length is
// kept in another object, cross-reference and object streams, and XMP metadata, which other
// programs are meant to find as plain text.
std::optional<std::string> CompressedStream(std::string_view body);

}  // namespace foldant
