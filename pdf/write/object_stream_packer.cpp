#include "pdf/write/object_stream_packer.h"

#include "pdf/filters/fast_deflate.h"

namespace foldant {

void TObjectStreamPacker::Add(int32_t number, std::string_view body) {
    numbers_.push_back(number);
    offsets_.push_back(data_.size());
    data_.append(body);
    // A body may end in a comment or a number; the line end keeps it apart from the next one.
    data_ += '\n';
}

std::string TObjectStreamPacker::Take() {
    std::string header;
    for (size_t i = 0; i < numbers_.size(); ++i) {
        header += std::to_string(numbers_[i]);
        header += ' ';
        header += std::to_string(offsets_[i]);
        header += i + 1 < numbers_.size() ? ' ' : '\n';
    }
    // Object text is made of few distinct words: the fast compressor leaves it about as small as
    // zlib's default level does, in a fraction of the time.
    const std::string data = FastFlateEncode(header + data_);
    std::string text = "<</Type/ObjStm/N " + std::to_string(numbers_.size()) + "/First " +
                       std::to_string(header.size()) + "/Filter/FlateDecode/Length " +
                       std::to_string(data.size()) + ">>\nstream\n";
    text += data;
    text += "\nendstream";
    numbers_.clear();
    offsets_.clear();
    data_.clear();
    return text;
}

bool Packable(int32_t generation, std::string_view body) {
    if (generation != 0 || body.find_first_not_of(" \t\r\n\f") == std::string_view::npos) {
        // A later generation cannot be named in an object stream, and an empty body would leave
        // nothing between this object's place and the next one's.
        return false;
    }
    constexpr std::string_view kEnd = "endstream";
    const size_t last = body.find_last_not_of(" \t\r\n\f");
    if (last + 1 >= kEnd.size() && body.substr(last + 1 - kEnd.size(), kEnd.size()) == kEnd) {
        return false;
    }
    // Any mention of the keyword counts: a string that happens to hold it only keeps its
    // object out of the stream, while a stream inside one would break the whole stream.
    return body.find(kEnd) == std::string_view::npos;
}

}  // namespace foldant
