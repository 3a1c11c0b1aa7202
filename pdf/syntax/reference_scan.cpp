/*
 * Copies one PDF object's text while replacing every indirect reference with whatever a
 * TReferenceRewriter appends for it. ReferenceScan descends through the value recursively and
 * moves `pos_` forward without copying. Untouched bytes are flushed into `out_` in one run only
 * when a reference must be replaced or a comment dropped, so `copied_` trails `pos_` and marks the
 * first byte not yet copied. While scanning the outermost dictionary, the scan records its Length
 * and reports each key to the rewriter. Stream data is then either located through that Length or
 * copied with the rest of the text unread. The three entry points differ only in the rewriter they
 * pass, the scope, the length lookup and whether a copy is built.
 */
#include "pdf/syntax/reference_scan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

// Nesting limit for the recursion through Value, Dictionary and Array; the outermost value is
// depth 0, so a value nested 201 levels deep refuses the whole body.
constexpr int kMaxDepth = 200;

// Adds a fixed offset to every object number.
class OffsetRewriter final : public TReferenceRewriter {
  public:
    explicit OffsetRewriter(int32_t offset) : offset_(offset) {}
    bool Rewrite(int64_t number, int64_t /*generation*/, std::string_view rest,
                 std::string& out) override {
        // The sum is taken in 64 bits, so an int32 offset cannot overflow it. For example, 5 with
        // offset 10 gives 15, while 3 with offset -5 gives -2, which is refused.
        const int64_t value = number + offset_;
        if (value > std::numeric_limits<int32_t>::max() || value < 0) {
            return false;
        }
        out += std::to_string(value);
        // `rest` keeps the generation and spacing as written, so "7  0 R" with offset 3 becomes
        // "10  0 R".
        out += rest;
        return true;
    }

  private:
    int32_t offset_;
};

class ReferenceScan {
  public:
    // Without `copy`, the scan only reports to the rewriter and makes no copy.
    ReferenceScan(std::string_view text, TReferenceRewriter& rewriter, ScanScope scope,
                  const StreamLengthLookup* lengthOf = nullptr, bool copy = true)
        : text_(text),
          rewriter_(rewriter),
          scope_(scope),
          lengthOf_(lengthOf),
          keepComments_(rewriter.KeepsComments()),
          copy_(copy) {
        if (copy_) {
            // Sixteen bytes of headroom because renumbered references can come out longer than
            // they were written.
            out_.reserve(text.size() + 16);
        }
    }

    std::optional<std::string> Run() {
        SkipWhite();
        const bool container = StartsWith("<<") || StartsWith("[");
        if (!container && scope_ == ScanScope::kContainers) {
            return std::nullopt;
        }
        // Exactly one value is scanned; anything after it other than a stream is left out, since
        // the output ends at Flush(pos_).
        if (!Value(0)) {
            return std::nullopt;
        }
        size_t after = pos_;
        while (after < text_.size() && IsPdfWhitespace(text_[after])) {
            ++after;
        }
        if (text_.substr(after, 6) == "stream" && lengthOf_ != nullptr) {
            return StreamData(after + 6);
        }
        if (text_.substr(after, 6) == "stream") {
            // The data is taken as it stands; only its dictionary holds references.
            if (scope_ != ScanScope::kWholeObjects || !StartsWith("<<", start_)) {
                return std::nullopt;
            }
            // Moving `pos_` to the end makes the final Flush copy the stream keyword, data and
            // everything after it byte for byte.
            Copy(text_.size());
        }
        Flush(pos_);
        return std::move(out_);
    }

  private:
    // The data after the "stream" keyword that ends at `keywordEnd`, appended as the long way
    // writes it: one line end before the data and one before "endstream".
    std::optional<std::string> StreamData(size_t keywordEnd) {
        const std::optional<int64_t> length = DeclaredLength();
        // The Length must be known and not negative, and the outermost value, which begins at
        // `start_`, must be a dictionary.
        if (!length || *length < 0 || !StartsWith("<<", start_)) {
            return std::nullopt;
        }
        size_t start = keywordEnd;
        // Only CRLF or LF may follow "stream"; a lone CR or anything else refuses the body.
        if (StartsWith("\r\n", start)) {
            start += 2;
        } else if (StartsWith("\n", start)) {
            start += 1;
        } else {
            return std::nullopt;
        }
        // `start` never passes the end, because the line end was matched above. Comparing in 64
        // bits means a huge Length cannot wrap `start + size`.
        if (static_cast<uint64_t>(*length) > text_.size() - start) {
            return std::nullopt;
        }
        const auto size = static_cast<size_t>(*length);
        size_t end = start + size;
        // The line end before "endstream" is optional, so a Length that already counts it still
        // fits.
        if (StartsWith("\r\n", end)) {
            end += 2;
        } else if (StartsWith("\n", end) || StartsWith("\r", end)) {
            end += 1;
        }
        if (!StartsWith("endstream", end)) {
            return std::nullopt;
        }
        rewriter_.StreamDataLength(size);
        // The whitespace between the dictionary and "stream" and anything after "endstream" are
        // not copied; the output uses fixed line ends around the data.
        Flush(pos_);
        out_.reserve(out_.size() + size + 24);
        out_ += "\nstream\n";
        out_.append(text_.substr(start, size));
        out_ += "\nendstream";
        return std::move(out_);
    }

    // The outermost dictionary's Length: a whole number as written, or the value of the object
    // a reference names.
    std::optional<int64_t> DeclaredLength() const {
        // Takes the first run of regular characters of the recorded Length. If the dictionary had
        // no Length, the token is empty and the stream is refused.
        size_t end = 0;
        while (end < lengthValue_.size() && IsPdfRegular(lengthValue_[end])) {
            ++end;
        }
        const std::string_view first = lengthValue_.substr(0, end);
        // At most twelve digits keeps the value well inside int64. A sign or a point such as
        // "12.0" fails AllDigits.
        if (!AllDigits(first) || first.size() > 12) {
            return std::nullopt;
        }
        int64_t value = 0;
        for (char c : first) {
            value = value * 10 + (c - '0');
        }
        // A token that spans the whole value is a direct number. Otherwise the value can only be
        // an "N G R" reference, since Value records nothing else longer.
        if (end == lengthValue_.size()) {
            return value;
        }
        // An empty lookup refuses the body, and an out-of-range number is refused before it is
        // narrowed to int32. The lookup gets the number as written, not as renumbered.
        if (!*lengthOf_ || value > kMaxObjectNumber) {
            return std::nullopt;
        }
        return (*lengthOf_)(static_cast<int32_t>(value));
    }

    bool StartsWith(std::string_view prefix) const { return StartsWith(prefix, pos_); }
    bool StartsWith(std::string_view prefix, size_t at) const {
        return text_.substr(at, prefix.size()) == prefix;
    }

    // Passes white space and comments, which are copied with the tokens around them.
    void SkipWhite() {
        while (pos_ < text_.size()) {
            if (IsPdfWhitespace(text_[pos_])) {
                ++pos_;
            } else if (text_[pos_] == '%') {
                const size_t start = pos_;
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') {
                    ++pos_;
                }
                // When comments are dropped, the text before the comment is flushed and a line end
                // stands in its place, so the tokens around it stay apart.
                if (!keepComments_ && copy_) {
                    Flush(start);
                    out_ += '\n';
                    copied_ = pos_;
                }
            } else {
                break;
            }
        }
    }

    // Passes a token that is copied as written. The bytes are copied in one piece up to the next
    // reference that is rewritten, rather than token by token.
    void Copy(size_t end) { pos_ = end; }

    // `end` must not lie before `copied_`. Without a copy only the mark moves, which keeps
    // TryReference's flush consistent.
    void Flush(size_t end) {
        if (copy_) {
            out_.append(text_.substr(copied_, end - copied_));
        }
        copied_ = end;
    }

    bool Value(int depth) {
        if (depth > kMaxDepth || pos_ >= text_.size()) {
            return false;
        }
        if (depth == 0) {
            start_ = pos_;
        }
        const char c = text_[pos_];
        // "<<" is tested before '<', so a dictionary is never taken for a hex string.
        if (StartsWith("<<")) {
            return Dictionary(depth);
        }
        if (c == '[') {
            return Array(depth);
        }
        if (c == '(') {
            return LiteralString();
        }
        if (c == '<') {
            return HexString();
        }
        if (c == '/') {
            return Name();
        }
        if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
            return NumberOrReference();
        }
        // Any other starting character, such as ')' or '{', ends up here and fails unless it
        // begins true, false or null.
        return Keyword();
    }

    bool Dictionary(int depth) {
        Copy(pos_ + 2);
        for (;;) {
            SkipWhite();
            if (pos_ >= text_.size()) {
                return false;
            }
            if (StartsWith(">>")) {
                Copy(pos_ + 2);
                return true;
            }
            const size_t keyStart = pos_ + 1;
            // Dictionary keys must be names; a number or string key refuses the body.
            if (text_[pos_] != '/' || !Name()) {
                return false;
            }
            const std::string_view key = text_.substr(keyStart, pos_ - keyStart);
            SkipWhite();
            const size_t valueStart = pos_;
            // A key followed directly by ">>" has no value and refuses the body.
            if (pos_ >= text_.size() || StartsWith(">>") || !Value(depth + 1)) {
                return false;
            }
            // Only the outermost Length is recorded. A repeated key overwrites the earlier one, so
            // the last one wins.
            if (depth == 0 && key == kLength) {
                lengthValue_ = text_.substr(valueStart, pos_ - valueStart);
            }
            if (depth == 0) {
                // For "/Type /Page" the callbacks get key "Type" with name value "Page", then the
                // value text "/Page".
                const bool name = text_[valueStart] == '/';
                rewriter_.TopLevelKey(
                    key, name ? text_.substr(valueStart + 1, pos_ - valueStart - 1) : "");
                rewriter_.TopLevelValue(key, text_.substr(valueStart, pos_ - valueStart));
            }
        }
    }

    bool Array(int depth) {
        Copy(pos_ + 1);
        for (;;) {
            SkipWhite();
            if (pos_ >= text_.size()) {
                return false;
            }
            if (text_[pos_] == ']') {
                Copy(pos_ + 1);
                return true;
            }
            if (!Value(depth + 1)) {
                return false;
            }
        }
    }

    bool LiteralString() {
        size_t i = pos_ + 1;
        int open = 1;
        while (i < text_.size()) {
            const char c = text_[i];
            // A backslash skips the next byte, so "\)" never closes the string; nested "(a(b)c)"
            // closes only at the last parenthesis.
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '(') {
                ++open;
            } else if (c == ')' && --open == 0) {
                Copy(i + 1);
                return true;
            }
            ++i;
        }
        return false;
    }

    bool HexString() {
        size_t i = pos_ + 1;
        while (i < text_.size() && text_[i] != '>') {
            const char c = text_[i];
            // Only hex digits and white space may appear before '>'; an odd digit count is still
            // accepted.
            const bool hex = IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && !IsPdfWhitespace(c)) {
                return false;
            }
            ++i;
        }
        if (i >= text_.size()) {
            return false;
        }
        Copy(i + 1);
        return true;
    }

    bool Name() {
        size_t i = pos_ + 1;
        // Always succeeds; a lone "/" is an empty name, and "#xx" escapes are regular characters
        // copied as written.
        while (i < text_.size() && IsPdfRegular(text_[i])) {
            ++i;
        }
        Copy(i);
        return true;
    }

    size_t RegularEnd(size_t from) const {
        while (from < text_.size() && IsPdfRegular(text_[from])) {
            ++from;
        }
        return from;
    }

    static bool AllDigits(std::string_view token) {
        if (token.empty()) {
            return false;
        }
        for (char c : token) {
            if (!IsDigit(c)) {
                return false;
            }
        }
        return true;
    }

    static bool IsNumber(std::string_view token) {
        // RegularEnd from a digit, sign or point gives at least one byte, so `token[0]` exists.
        // "+", "." and "1.2.3" are refused.
        size_t i = token[0] == '-' || token[0] == '+' ? 1 : 0;
        bool digits = false;
        bool point = false;
        for (; i < token.size(); ++i) {
            if (IsDigit(token[i])) {
                digits = true;
            } else if (token[i] == '.' && !point) {
                point = true;
            } else {
                return false;
            }
        }
        return digits;
    }

    bool NumberOrReference() {
        const size_t end = RegularEnd(pos_);
        const std::string_view first = text_.substr(pos_, end - pos_);
        if (!IsNumber(first)) {
            return false;
        }
        // Only an unsigned integer can start a reference. When it does not, the number alone is
        // copied and the following tokens are scanned as values of their own.
        if (AllDigits(first) && TryReference(first, end)) {
            return true;
        }
        Copy(end);
        return true;
    }

    // "N G R" with plain white space between the parts.
    bool TryReference(std::string_view number, size_t end) {
        size_t i = end;
        while (i < text_.size() && IsPdfWhitespace(text_[i])) {
            ++i;
        }
        const size_t generationStart = i;
        const size_t generationEnd = RegularEnd(i);
        if (generationEnd == generationStart ||
            !AllDigits(text_.substr(generationStart, generationEnd - generationStart))) {
            return false;
        }
        i = generationEnd;
        while (i < text_.size() && IsPdfWhitespace(text_[i])) {
            ++i;
        }
        // The R must stand alone ("Rx" does not match), and comments between the parts are not
        // allowed.
        if (i >= text_.size() || text_[i] != 'R' || RegularEnd(i) != i + 1) {
            return false;
        }
        int64_t value = 0;
        for (char c : number) {
            value = value * 10 + (c - '0');
            // An object number that is too large is not treated as a reference. "99999999999 0 R"
            // then leaves "R" to Keyword, which refuses the body.
            if (value > kMaxObjectNumber) {
                return false;
            }
        }
        int64_t generation = 0;
        for (char c : text_.substr(generationStart, generationEnd - generationStart)) {
            // Generations are clamped to kMaxGeneration rather than refused.
            generation = std::min<int64_t>(generation * 10 + (c - '0'), int64_t{kMaxGeneration});
        }
        // Flushing up to the number keeps the rewriter's text in order behind the bytes before it.
        Flush(pos_);
        if (!rewriter_.Rewrite(value, generation, text_.substr(end, i + 1 - end), out_)) {
            return false;
        }
        if (!copy_) {
            // Without a copy, what the rewriter appended is discarded so `out_` stays empty.
            out_.clear();
        }
        pos_ = i + 1;
        // Setting `copied_` past the R keeps the reference as written out of the output.
        copied_ = pos_;
        return true;
    }

    bool Keyword() {
        const size_t end = RegularEnd(pos_);
        const std::string_view word = text_.substr(pos_, end - pos_);
        // Only these three keywords are values; "R", "obj" or "endobj" on their own refuse the
        // body.
        if (word != "true" && word != "false" && word != "null") {
            return false;
        }
        Copy(end);
        return true;
    }

    std::string_view text_;
    TReferenceRewriter& rewriter_;
    ScanScope scope_;
    // Set for the join's copy, which takes stream data whose length fits.
    const StreamLengthLookup* lengthOf_;
    bool keepComments_;
    bool copy_;
    // The outermost dictionary's Length as written: a number, or "N G R".
    std::string_view lengthValue_;
    size_t pos_ = 0;
    // Where the bytes not yet copied to `out_` start.
    size_t copied_ = 0;
    // Where the outermost value starts.
    size_t start_ = 0;
    std::string out_;
};

}  // namespace

// Restricted to dictionaries and arrays; a stream is taken only when `lengthOf` lets its Length be
// read.
std::optional<std::string> CopyRenumbered(std::string_view body, int32_t offset,
                                          const StreamLengthLookup* lengthOf) {
    OffsetRewriter rewriter(offset);
    return ReferenceScan(body, rewriter, ScanScope::kContainers, lengthOf).Run();
}

std::optional<std::string> CopyRewritten(std::string_view body, TReferenceRewriter& rewriter,
                                         ScanScope scope, const StreamLengthLookup* lengthOf) {
    return ReferenceScan(body, rewriter, scope, lengthOf).Run();
}

bool ScanReferences(std::string_view body, TReferenceRewriter& rewriter, ScanScope scope) {
    // No lookup and no copy, so a stream in kWholeObjects scope counts as accepted without its
    // data being read.
    return ReferenceScan(body, rewriter, scope, nullptr, false).Run().has_value();
}

}  // namespace foldant
