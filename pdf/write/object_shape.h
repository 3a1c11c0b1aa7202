#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/syntax/reference_scan.h"
#include "pdf/write/body_digest.h"

namespace foldant {

// One indirect object taken apart into the bytes that stay as they are and the references
// between them, so that objects can be compared and renumbered without building them.
struct TObjectShape {
    struct Reference {
        // Where the reference stood in `skeleton`.
        size_t at = 0;
        int32_t number = 0;
        int32_t generation = 0;
    };

    // The body with every reference cut out; stream data included.
    std::string skeleton;
    std::vector<Reference> references;
    // Whether another object with the same bytes may stand in for this one. Pages, page-tree
    // nodes, annotations, fields, outline items, structure elements and the like are told
    // apart by who refers to them, not by their bytes, so each stays itself.
    bool mergeable = true;
    // The catalog or a node or leaf of the page tree: what a reader needs first, and so written
    // first.
    bool pageTree = false;
    // The body is the null object; references to it may be written as null.
    bool null = false;
    // A stream whose dictionary names no filter or a text encoding first, whose data might be
    // compressed when written (pdf/write/stream_compression.h).
    bool compressibleStream = false;
    // Whether `skeleton` holds the bytes. A large body is told by the digest and size of its
    // skeleton, whether it is held or let go once it is taken apart; one let go is read again
    // when it is written.
    bool held = true;
    bool digested = false;
    // A small body whose skeleton lies in a pool (pdf/write/skeleton_pool.h): `digest.first` is
    // its handle there, `size` its length, and bodies alike share the handle.
    bool pooled = false;
    TBodyDigest digest;
    size_t size = 0;

    // Tells the body by its digest and size from now on.
    void Digest() {
        digest = DigestOf(skeleton);
        size = skeleton.size();
        digested = true;
    }
    // Keeps only the digest and size of the skeleton.
    void LetGo() {
        if (!digested) {
            Digest();
        }
        // A swap gives the buffer back, which assigning an empty string would keep.
        std::string().swap(skeleton);
        held = false;
    }
    // Keeps the skeleton only as its handle in a pool.
    void PoolAs(uint64_t handle) {
        size = skeleton.size();
        digest = {handle, 0};
        digested = true;
        pooled = true;
        std::string().swap(skeleton);
    }
    // Whether `other`, taken apart from the bytes read again, is the body this one let go.
    bool SameAsLetGo(const TObjectShape& other) const;

    // The body with the references put back, each as `rewrite` writes it.
    template <class Rewrite>
    std::string Rebuild(Rewrite&& rewrite) const {
        return RebuildFrom(skeleton, rewrite);
    }
    // The same with the skeleton given, for one kept elsewhere.
    template <class Rewrite>
    std::string RebuildFrom(std::string_view text, Rewrite&& rewrite) const {
        std::string body;
        body.reserve(text.size() + references.size() * 8);
        size_t from = 0;
        for (const Reference& reference : references) {
            body.append(text.substr(from, reference.at - from));
            rewrite(reference, body);
            from = reference.at;
        }
        body.append(text.substr(from));
        return body;
    }
};

// None when the reference scan cannot vouch for the body (pdf/syntax/reference_scan.h). Every
// reference's number moves up by `offset`; with `lengthOf`, stream data is taken only when its
// Length fits, as the join's copy takes it (CopyRenumbered).
std::optional<TObjectShape> TakeApart(std::string_view body, int32_t offset = 0,
                                      const StreamLengthLookup* lengthOf = nullptr);

}  // namespace foldant
