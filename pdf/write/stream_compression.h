#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foldant {

// The body of a stream object stored without any filter, or stored as text (ASCII85 or hex,
// alone or in front of Flate), with its data Flate-compressed and its dictionary saying so;
// none when the body is no such stream, or when the result is not smaller. Flate is lossless,
// so a reader decodes the same bytes: pictures, fonts and page contents look exactly as before.
// Data already compressed otherwise is never touched. Left alone too are streams whose decode
// parameters would not carry over unchanged, text that is not well formed (a reader's guess at
// it is not to be replaced), external data, cross-reference and object streams, and XMP
// metadata, which other programs are meant to find as plain text. The body is framed as the
// compacting writer frames it: the data runs from the line after "stream" to the line end
// before the last "endstream", so a Length kept in another object is taken as checked.
std::optional<std::string> CompressedStream(std::string_view body);

}  // namespace foldant
