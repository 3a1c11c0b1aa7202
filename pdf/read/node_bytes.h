#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foldant {

// What the bytes of a tree node (a page-tree node or a form field) say about it, read without
// building the node: its type and the object numbers of its kids. Walks over every node of a
// document read thousands of them, and building each with all its entries was most of such a
// walk. The bytes are taken only when they say plainly what the node is: a well-formed
// dictionary, each of Type and Kids at most once, Type a name without escapes, Kids absent, no
// array, or an array of references alone. Anything else gets no answer and is to be read whole.
class TNodeBytes {
  public:
    static std::optional<TNodeBytes> Read(std::string_view body);

    // The type's name without its slash; empty when the node has none.
    const std::string& Type() const { return type_; }
    bool HasKids() const { return hasKids_; }
    const std::vector<int32_t>& Kids() const { return kids_; }

  private:
    TNodeBytes() = default;
    friend class TNodeBytesReader;

    std::string type_;
    bool hasKids_ = false;
    std::vector<int32_t> kids_;
};

}  // namespace foldant
