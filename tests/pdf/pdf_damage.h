#pragma once

// Damage of the kinds found in files from the field, done to a clean file's bytes: offsets a
// generator counted wrong, comment lines before objects, a stray end marker, lost line ends,
// lost or misleading cross-reference data, binary bytes re-encoded as UTF-8, a cut-off tail.
// The edits that need a cross-reference table expect a file with one table and no Prev.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace foldant::testing {

enum class Damage {
    // Every table entry's offset `amount` bytes beyond its object's header.
    kOffsetsLate,
    // `amount` blanks after the header line, so every offset points that far before its object.
    kOffsetsEarly,
    // A comment line at every offset, the offsets pointing at the comments: a valid file.
    kCommentBeforeEveryObject,
    // "%%EOF" and a line end before the middle object, the offsets not moved.
    kStrayEof,
    // The line end before every "endstream" removed, the offsets not moved.
    kNoEolBeforeEndstream,
    kNoStartXRef,
    // Blanks where the table began; startxref still points there.
    kStartXRefIntoBlanks,
    // The trailer names a previous section at an offset where there is none.
    kBrokenPrev,
    kUtf8,
    // The last `amount` per cent of the bytes cut off.
    kCutTail,
    // The trailer dictionary blanked out.
    kNoTrailer,
};

inline const char* DamageName(Damage damage) {
    switch (damage) {
        case Damage::kOffsetsLate:
            return "offsets late";
        case Damage::kOffsetsEarly:
            return "offsets early";
        case Damage::kCommentBeforeEveryObject:
            return "comment before every object";
        case Damage::kStrayEof:
            return "stray %%EOF";
        case Damage::kNoEolBeforeEndstream:
            return "no line end before endstream";
        case Damage::kNoStartXRef:
            return "no startxref";
        case Damage::kStartXRefIntoBlanks:
            return "startxref into blanks";
        case Damage::kBrokenPrev:
            return "broken Prev";
        case Damage::kUtf8:
            return "bytes re-encoded as UTF-8";
        case Damage::kCutTail:
            return "cut-off tail";
        case Damage::kNoTrailer:
            return "no trailer";
    }
    return "?";
}

namespace damage_detail {

inline bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where each in-use table entry "oooooooooo ggggg n" begins.
inline std::vector<size_t> InUseEntries(std::string_view pdf) {
    std::vector<size_t> entries;
    for (size_t at = pdf.find(" n", 16); at != std::string_view::npos;
         at = pdf.find(" n", at + 2)) {
        const size_t start = at - 16;
        if (AllDigits(pdf.substr(start, 10)) && pdf[start + 10] == ' ' &&
            AllDigits(pdf.substr(start + 11, 5))) {
            entries.push_back(start);
        }
    }
    return entries;
}

inline int64_t EntryOffset(std::string_view pdf, size_t entry) {
    return std::stoll(std::string(pdf.substr(entry, 10)));
}

inline void SetEntryOffset(std::string& pdf, size_t entry, int64_t offset) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(offset));
    pdf.replace(entry, 10, digits);
}

// The number after the last "startxref": where it stands and how long it is.
inline std::pair<size_t, size_t> StartXRefNumber(std::string_view pdf) {
    size_t at = pdf.rfind("startxref");
    if (at == std::string_view::npos) {
        return {std::string_view::npos, 0};
    }
    at += 9;
    while (at < pdf.size() && (pdf[at] == '\r' || pdf[at] == '\n' || pdf[at] == ' ')) {
        ++at;
    }
    size_t end = at;
    while (end < pdf.size() && pdf[end] >= '0' && pdf[end] <= '9') {
        ++end;
    }
    return {at, end - at};
}

inline int64_t StartXRef(std::string_view pdf) {
    const auto [at, length] = StartXRefNumber(pdf);
    return length == 0 ? -1 : std::stoll(std::string(pdf.substr(at, length)));
}

inline size_t AfterFirstLine(std::string_view pdf) {
    size_t end = pdf.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        return pdf.size();
    }
    if (pdf[end] == '\r' && end + 1 < pdf.size() && pdf[end + 1] == '\n') {
        ++end;
    }
    return end + 1;
}

}  // namespace damage_detail

// The bytes of `pdf` with the damage done; `amount` as the kind says.
inline std::string Damaged(const std::string& pdf, Damage damage, int amount = 5) {
    using namespace damage_detail;
    std::string out = pdf;
    switch (damage) {
        case Damage::kOffsetsLate:
            for (size_t entry : InUseEntries(out)) {
                SetEntryOffset(out, entry, EntryOffset(out, entry) + amount);
            }
            break;
        case Damage::kOffsetsEarly:
            out.insert(AfterFirstLine(out), std::string(static_cast<size_t>(amount), ' '));
            break;
        case Damage::kCommentBeforeEveryObject: {
            // The comment names the object, so a reader that takes the first "obj" it sees
            // after an offset reads the comment.
            const std::string comment = "% obj\n";
            std::vector<int64_t> offsets;
            for (size_t entry : InUseEntries(out)) {
                offsets.push_back(EntryOffset(out, entry));
            }
            std::sort(offsets.begin(), offsets.end());
            offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
            const auto moved = [&](int64_t old) {
                const auto before = std::lower_bound(offsets.begin(), offsets.end(), old);
                return old + static_cast<int64_t>(comment.size()) * (before - offsets.begin());
            };
            const int64_t startXRef = StartXRef(out);
            for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
                out.insert(static_cast<size_t>(*it), comment);
            }
            for (size_t entry : InUseEntries(out)) {
                SetEntryOffset(out, entry, moved(EntryOffset(out, entry)));
            }
            const auto [at, length] = StartXRefNumber(out);
            out.replace(at, length, std::to_string(moved(startXRef)));
            break;
        }
        case Damage::kStrayEof: {
            std::vector<int64_t> offsets;
            for (size_t entry : InUseEntries(out)) {
                offsets.push_back(EntryOffset(out, entry));
            }
            std::sort(offsets.begin(), offsets.end());
            if (!offsets.empty()) {
                out.insert(static_cast<size_t>(offsets[offsets.size() / 2]), "%%EOF\n");
            }
            break;
        }
        case Damage::kNoEolBeforeEndstream:
            for (size_t at = out.find("endstream"); at != std::string::npos;
                 at = out.find("endstream", at + 9)) {
                size_t eol = 0;
                while (eol < 2 && at > eol &&
                       (out[at - eol - 1] == '\n' || out[at - eol - 1] == '\r')) {
                    ++eol;
                }
                out.erase(at - eol, eol);
                at -= eol;
            }
            break;
        case Damage::kNoStartXRef: {
            const size_t at = out.rfind("startxref");
            const size_t eof = out.find("%%EOF", at);
            if (at != std::string::npos) {
                out.erase(at, eof == std::string::npos ? std::string::npos : eof - at);
            }
            break;
        }
        case Damage::kStartXRefIntoBlanks: {
            const int64_t table = StartXRef(out);
            if (table >= 0 && static_cast<size_t>(table) <= out.size()) {
                out.insert(static_cast<size_t>(table), std::string(4096, ' '));
            }
            break;
        }
        case Damage::kBrokenPrev: {
            const size_t trailer = out.rfind("trailer");
            const size_t open = out.find("<<", trailer);
            if (trailer != std::string::npos && open != std::string::npos) {
                out.insert(open + 2, " /Prev 17 ");
            }
            break;
        }
        case Damage::kUtf8: {
            std::string encoded;
            encoded.reserve(out.size() + out.size() / 4);
            for (unsigned char c : out) {
                if (c < 0x80) {
                    encoded += static_cast<char>(c);
                } else {
                    encoded += static_cast<char>(0xC0 | (c >> 6));
                    encoded += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            out = encoded;
            break;
        }
        case Damage::kCutTail:
            out.resize(out.size() - out.size() * static_cast<size_t>(amount) / 100);
            break;
        case Damage::kNoTrailer: {
            const size_t trailer = out.rfind("trailer");
            const size_t startXRef = out.find("startxref", trailer);
            if (trailer != std::string::npos && startXRef != std::string::npos) {
                std::fill(out.begin() + static_cast<std::ptrdiff_t>(trailer),
                          out.begin() + static_cast<std::ptrdiff_t>(startXRef), ' ');
            }
            break;
        }
    }
    return out;
}

}  // namespace foldant::testing
