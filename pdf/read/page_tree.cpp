#include "pdf/read/page_tree.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/read/node_bytes.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Walks the page tree in document order and counts its page leaves. Every node is entered at most
// once, so trees whose kids lead back to an ancestor or repeat a subtree end instead of looping.
// Leaves are read into a store that is emptied before the next node, so a walk over thousands of
// pages holds one page at a time; nodes with kids are read again into the walk's store, where
// they stay while their kids are walked. A walk that only counts reads each node from its bytes
// where they say plainly what it is, and builds none of them.
class PageTreeWalk {
  public:
    using Visit = std::function<void(TPDFDictionary& page)>;

    // `visit`, when given, is called with every page leaf, valid during the call.
    PageTreeWalk(TSmartPDFReader& reader, const Visit* visit) : reader_(reader), visit_(visit) {
        // What a node's entries refer to is read into the node's own store and goes with it,
        // rather than into the reader's cache, which keeps all it ever read.
        nodes_.OnResolveReference = [this](TPDFIndRef&, int32_t number, int32_t) {
            return reader_.GetObject(number, &nodes_);
        };
        pages_.OnResolveReference = [this](TPDFIndRef&, int32_t number, int32_t) {
            return reader_.GetObject(number, &pages_);
        };
    }
    PageTreeWalk(const PageTreeWalk&) = delete;
    PageTreeWalk& operator=(const PageTreeWalk&) = delete;

    int32_t Run() {
        TPDFDictionary* catalog = reader_.GetTrailerDictionary(kRoot);
        if (catalog == nullptr) {
            return 0;
        }
        Enter(Kid::Of(catalog->GetValue(kPages)));
        while (!pending_.empty()) {
            Level& level = pending_.back();
            if (level.next >= level.kids.size()) {
                pending_.pop_back();
                continue;
            }
            Enter(level.kids[level.next++]);
        }
        return count_;
    }

  private:
    // A kid by its object number, or a node held directly in its parent.
    struct Kid {
        int32_t number = 0;
        TPDFObject* direct = nullptr;

        static Kid Of(TPDFObject* object) {
            if (auto* reference = As<TPDFIndRef>(object)) {
                return {reference->RefNumber, nullptr};
            }
            return {0, object};
        }
    };
    struct Level {
        std::vector<Kid> kids;
        size_t next = 0;
    };

    void Enter(const Kid& kid) {
        if (kid.direct == nullptr) {
            if (!entered_.insert(kid.number).second) {
                return;
            }
            if (std::optional<TNodeBytes> node =
                    visit_ != nullptr ? std::nullopt
                                      : TNodeBytes::Read(reader_.ObjectText(kid.number, region_))) {
                if (node->Type() == "Page" || !node->HasKids()) {
                    Leaf(node->Type(), nullptr);
                } else {
                    Level level;
                    for (int32_t number : node->Kids()) {
                        level.kids.push_back({number, nullptr});
                    }
                    pending_.push_back(std::move(level));
                }
                return;
            }
        }
        pages_.Clear();
        auto* dictionary = As<TPDFDictionary>(
            kid.direct != nullptr ? kid.direct : reader_.GetObject(kid.number, &pages_));
        if (dictionary == nullptr) {
            return;
        }
        const std::string type = dictionary->GetTypeName();
        auto* kids = type == "Page" ? nullptr : As<TPDFArray>(dictionary->GetValue(kKids, true));
        if (kids == nullptr) {
            Leaf(type, dictionary);
            return;
        }
        if (kid.direct == nullptr) {
            dictionary = As<TPDFDictionary>(reader_.GetObject(kid.number, &nodes_));
            kids =
                dictionary != nullptr ? As<TPDFArray>(dictionary->GetValue(kKids, true)) : nullptr;
            if (kids == nullptr) {
                return;
            }
        }
        Level level;
        for (TPDFObject* item : kids->Items) {
            level.kids.push_back(Kid::Of(item));
        }
        pending_.push_back(std::move(level));
    }

    void Leaf(const std::string& type, TPDFDictionary* page) {
        if (type == "Pages") {
            return;
        }
        ++count_;
        if (visit_ != nullptr && page != nullptr) {
            (*visit_)(*page);
        }
    }

    TSmartPDFReader& reader_;
    const Visit* visit_;
    TPDFStructure nodes_;
    TPDFStructure pages_;
    std::string region_;
    std::unordered_set<int32_t> entered_;
    std::vector<Level> pending_;
    int32_t count_ = 0;
};

}  // namespace

void ForEachPage(TSmartPDFReader& reader, const std::function<void(TPDFDictionary& page)>& visit) {
    PageTreeWalk(reader, &visit).Run();
}

int32_t CountPages(TSmartPDFReader& reader) {
    if (!reader.CountedPages) {
        reader.CountedPages = PageTreeWalk(reader, nullptr).Run();
    }
    return *reader.CountedPages;
}

}  // namespace foldant
