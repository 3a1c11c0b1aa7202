/*
 * Turns PDF object syntax into objects created in a TPDFStructure. ParseAt places an ObjectScanner
 * at a 1-based start, skips blanks and comments, and calls Scan. Scan dispatches on the first
 * character to recursive readers for dictionaries, arrays, keywords, numbers with indirect
 * references, strings and names, and each reader gets its objects from the store's New* methods.
 * Nested containers collect their entries on shared thread-local stacks before one exact-size
 * copy, and a depth counter stops recursion at kMaxNesting. Unreadable input gives no object or a
 * shortened container, and any exception during scanning makes ParseAt return a new null object
 * with nothing consumed.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "pdf/objects/pdf_objects.h"
#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

// Deeper nesting of arrays and dictionaries ends the construct, so hostile input cannot exhaust
// the stack.
constexpr int kMaxNesting = 256;

// Drops the fraction toward zero and rejects anything outside the int32 range, NaN included
// because every comparison with NaN is false. For example, 12.9 gives 12 and 3e10 throws, which
// ParseAt catches.
int32_t TruncateToInt32(double value) {
    double truncated = std::trunc(value);
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) {
        throw std::range_error("object number out of range");
    }
    return static_cast<int32_t>(truncated);
}

// One recursive scan over the text. Positions are 0-based here; `pos_` may stand one past the
// end.
class ObjectScanner {
  public:
    // Holds only a view of the text, so the text must outlive the scanner; every object it builds
    // is added to store_.
    ObjectScanner(std::string_view text, TPDFStructure& store) : text_(text), store_(store) {}

    size_t Position() const { return pos_; }
    void SetPosition(size_t pos) { pos_ = pos; }

    // Blanks and comments, never the last character of the text.
    void Skip() {
        // Stops one character short of the end, so a blank or '%' in the last position stays
        // unconsumed. A comment runs up to, but not including, its CR or LF.
        while (pos_ + 1 < text_.size() && (IsPdfWhitespace(text_[pos_]) || text_[pos_] == '%')) {
            while (pos_ + 1 < text_.size() && IsPdfWhitespace(text_[pos_])) {
                ++pos_;
            }
            while (pos_ + 1 < text_.size() && text_[pos_] == '%') {
                while (pos_ + 1 < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') {
                    ++pos_;
                }
            }
        }
    }

    // Clears the changed flag so that a freshly parsed object is not marked as changed. Nested
    // objects get the same treatment through their own Scan calls.
    TPDFObject* Scan() {
        TPDFObject* object = Dispatch();
        if (object != nullptr) {
            object->SetChanged(false);
        }
        return object;
    }

  private:
    size_t Avail() const { return text_.size() - pos_; }
    bool StartsWith(std::string_view prefix) const {
        return text_.substr(pos_, prefix.size()) == prefix;
    }

    // The dictionary test comes before the '<' test, so a lone '<' goes to the hex-string reader.
    // An opener needs room after it: four characters for "<<" and two for the others. An opener at
    // the very end of the text therefore gives no object.
    TPDFObject* Dispatch() {
        if (pos_ >= text_.size()) {
            return nullptr;
        }
        const char c = text_[pos_];
        if (Avail() >= 4 && StartsWith("<<")) {
            return Nested([this] { return ScanDictionary(); });
        }
        if (Avail() >= 2 && c == '[') {
            return Nested([this] { return ScanArray(); });
        }
        if (c == 't' && IsKeyword("true")) {
            pos_ += 4;
            return &store_.NewBoolean(true);
        }
        if (c == 'f' && IsKeyword("false")) {
            pos_ += 5;
            return &store_.NewBoolean(false);
        }
        if (c == 'n' && IsKeyword("null")) {
            pos_ += 4;
            return &store_.NewNull();
        }
        // A leading '+' matches no branch, so "+5" gives no object.
        if (c == '-' || c == '.' || IsDigit(c)) {
            return ScanNumberOrReference();
        }
        if (Avail() >= 2 && c == '(') {
            return ScanLiteralString();
        }
        if (Avail() >= 2 && c == '<') {
            return ScanHexString();
        }
        if (Avail() >= 2 && c == '/') {
            return ScanName();
        }
        return nullptr;
    }

    // Once kMaxNesting containers are open, returns null without scanning, which ends the
    // enclosing container as if its contents had run out. If the inner scan throws, the counter is
    // not restored; ParseAt then discards the scanner.
    template <class F>
    TPDFObject* Nested(F scan) {
        if (depth_ >= kMaxNesting) {
            return nullptr;
        }
        ++depth_;
        TPDFObject* object = scan();
        --depth_;
        return object;
    }

    // The keyword must be followed by whitespace, a delimiter or the end of the text, so "nullx"
    // is not read as null.
    bool IsKeyword(std::string_view keyword) const {
        if (!StartsWith(keyword)) {
            return false;
        }
        size_t end = pos_ + keyword.size();
        return end == text_.size() || IsPdfWhitespace(text_[end]) || IsPdfDelimiter(text_[end]);
    }

    // A dictionary's entries and an array's items are gathered on a stack shared by every scan
    // (nested ones above their parent's) and copied out at their exact number once complete:
    // one allocation per container rather than one per doubling.
    using Entry = std::pair<TPDFName*, TPDFObject*>;
    // Each thread has its own stacks. Their capacity lasts across parses, so they stop
    // reallocating once they are large enough.
    static std::vector<Entry>& EntryStack() {
        thread_local std::vector<Entry> stack;
        return stack;
    }
    static std::vector<TPDFObject*>& ItemStack() {
        thread_local std::vector<TPDFObject*> stack;
        return stack;
    }

    // Takes the items above `base` off `stack` and gives them back on every path out, also
    // when a scan below throws.
    template <class T>
    class StackSegment {
      public:
        // Records the current height of the stack. Everything pushed later belongs to this
        // segment, and indexes count from that height.
        explicit StackSegment(std::vector<T>& stack) : stack_(stack), base_(stack.size()) {}
        StackSegment(const StackSegment&) = delete;
        StackSegment& operator=(const StackSegment&) = delete;
        // Cutting back to the recorded height drops this segment's entries along with anything a
        // nested scan left above them.
        ~StackSegment() { stack_.resize(base_); }
        auto begin() const { return stack_.begin() + static_cast<std::ptrdiff_t>(base_); }
        auto end() const { return stack_.end(); }
        size_t size() const { return stack_.size() - base_; }
        T& operator[](size_t i) const { return stack_[base_ + i]; }
        // Declared const because only the referenced vector changes, which lets callers hold a
        // segment as a const local and still push.
        void push_back(const T& value) const { stack_.push_back(value); }

      private:
        std::vector<T>& stack_;
        size_t base_;
    };

    // Reads key/value pairs until a key is not a name or a value is missing, then takes a closing
    // ">>" if one is there. Entries read so far are kept even without it. In "<</A 1/B>>", A→1 is
    // stored; /B finds no value at ">>", so the loop ends and B is dropped.
    TPDFObject* ScanDictionary() {
        pos_ += 2;
        TPDFDictionary& dictionary = store_.NewDictionary();
        const StackSegment<Entry> entries(EntryStack());
        // Large dictionaries look their keys up in a hash index, so that a dictionary of many
        // keys costs its own size rather than its size squared.
        std::unordered_map<std::string_view, size_t> keys;
        TPDFObject* key = nullptr;
        TPDFObject* value = nullptr;
        // When the key is not a name, for example a number, its value is still scanned, and then
        // the pair is discarded and the loop ends.
        do {
            Skip();
            key = Scan();
            Skip();
            value = Scan();
            auto* name = As<TPDFName>(key);
            if (name != nullptr && value != nullptr) {
                SetEntry(entries, keys, *name, *value);
            }
        } while (value != nullptr && As<TPDFName>(key) != nullptr);
        if (pos_ + 1 < text_.size() && StartsWith(">>")) {
            pos_ += 2;
        }
        // Must copy before the segment's destructor runs, because after that the shared stack no
        // longer holds these entries.
        dictionary.Entries.assign(entries.begin(), entries.end());
        return &dictionary;
    }

    // A later entry of a key replaces the earlier one in its place.
    static void SetEntry(const StackSegment<Entry>& entries,
                         std::unordered_map<std::string_view, size_t>& keys, TPDFName& name,
                         TPDFObject& value) {
        // Below 16 entries a linear search is used. Once a dictionary reaches 16 entries, the
        // index is built from all existing keys, and because keys then stays non-empty it is used
        // for every later entry.
        constexpr size_t kIndexedFrom = 16;
        if (keys.empty() && entries.size() < kIndexedFrom) {
            for (size_t i = 0; i < entries.size(); ++i) {
                // A duplicate replaces the pair at the first key's position. For example, "/A 1 /B
                // 2 /A 3" gives A→3 followed by B→2.
                if (entries[i].first->Value == name.Value) {
                    entries[i] = {&name, &value};
                    return;
                }
            }
            entries.push_back({&name, &value});
            return;
        }
        if (keys.empty()) {
            for (size_t i = 0; i < entries.size(); ++i) {
                keys.emplace(entries[i].first->Value, i);
            }
        }
        // Maps a name's text to its position within this segment; the string_view keys point into
        // the TPDFName values.
        auto [found, added] = keys.emplace(name.Value, entries.size());
        if (added) {
            entries.push_back({&name, &value});
        } else {
            entries[found->second] = {&name, &value};
        }
    }

    // Reads items until one fails to scan, then takes a closing ']' if one is there. Text that
    // stopped the loop and is not ']' stays unconsumed for the caller.
    TPDFObject* ScanArray() {
        pos_ += 1;
        TPDFArray& array = store_.NewArray();
        const StackSegment<TPDFObject*> items(ItemStack());
        // A list that starts with a reference reserves a slot for each "R" up to the bracket;
        // the items after the first fill them.
        int32_t reserved = 0;
        while (true) {
            Skip();
            TPDFObject* item = Scan();
            if (item == nullptr) {
                break;
            }
            items.push_back(item);
            if (items.size() == 1 && item->TypeTag == TPDFIndRef::kTag && pos_ + 1 < text_.size() &&
                text_[pos_] != ']') {
                reserved = CountReferencesAhead();
            } else if (items.size() > 1 && reserved > 0) {
                --reserved;
            }
        }
        if (pos_ < text_.size() && text_[pos_] == ']') {
            pos_ += 1;
        }
        // The capacity covers the items plus any slots still reserved, so adding that many more
        // items later needs no reallocation.
        array.Items.reserve(items.size() + static_cast<size_t>(reserved));
        array.Items.assign(items.begin(), items.end());
        array.Reserved = reserved;
        return &array;
    }

    // Starts one past pos_ and counts every 'R' character, including those inside names and
    // strings. It stops at the first ']' anywhere, even inside a nested array, or at the end of
    // the text.
    int32_t CountReferencesAhead() const {
        int32_t count = 0;
        for (size_t i = pos_ + 1; i < text_.size() && text_[i] != ']'; ++i) {
            count += text_[i] == 'R' ? 1 : 0;
        }
        return count;
    }

    static std::string CompleteNumberText(std::string_view token) {
        std::string text(token);
        if (!text.empty() && text.front() == '.') {
            text.insert(0, 1, '0');
        }
        if (!text.empty() && text.back() == '.') {
            text += '0';
        }
        return text;
    }

    TPDFNumeric& NumberFromText(double value) {
        TPDFNumeric& number = store_.NewNumber(value);
        number.FromFile = true;
        return number;
    }

    // The first pass accepts digits, one '.', and uppercase 'E', which only flags an exponent; a
    // '-' is accepted only as the first character. After an 'E', a second pass allows '-' and '.'
    // anywhere, so "1.5E-3" is taken whole. A lowercase 'e' ends the number.
    TPDFObject* ScanNumberOrReference() {
        size_t i = pos_;
        int dots = text_[i] == '.' ? 1 : 0;
        bool exponent = false;
        ++i;
        while (i < text_.size()) {
            char c = text_[i];
            if (c == '.' && dots == 0) {
                ++dots;
            } else if (c == 'E') {
                exponent = true;
            } else if (!IsDigit(c)) {
                break;
            }
            ++i;
        }
        if (exponent) {
            i = pos_ + 1;
            while (i < text_.size() &&
                   (IsDigit(text_[i]) || text_[i] == '.' || text_[i] == '-' || text_[i] == 'E')) {
                ++i;
            }
        }
        const std::string_view raw = text_.substr(pos_, i - pos_);
        double value = 0;
        // Short plain integers of up to 8 characters, sign included, go straight through
        // ParseInt32, and a failed parse gives 0. Such an integer may start an indirect reference
        // such as "12 0 R".
        if (!exponent && dots == 0 && raw.size() <= 8) {
            value = ParseInt32(raw).value_or(0);
            pos_ = i;
            if (TPDFObject* reference = TryReference(value)) {
                return reference;
            }
            return &NumberFromText(value);
        }
        // Pads only a leading or trailing '.', so ".5" becomes "0.5" and "3." becomes "3.0" before
        // decimal reading.
        const std::string token = CompleteNumberText(raw);
        if (exponent) {
            size_t e = token.find('E');
            value = ReadDecimal(std::string_view(token).substr(0, e));
            // Scales the mantissa by PowerOfTen; if ParseInt32 rejects the exponent text, the
            // mantissa stays unscaled.
            if (auto power = ParseInt32(std::string_view(token).substr(e + 1))) {
                value *= PowerOfTen(*power);
            }
        } else if (dots == 0 && token.size() <= 8) {
            value = ParseInt32(token).value_or(0);
        } else {
            value = ReadDecimal(token);
        }
        pos_ = i;
        // A number with a fraction cannot start a reference. Long integers and exponent forms
        // without a '.' are still tried as references.
        if (dots > 0) {
            return &NumberFromText(value);
        }
        if (TPDFObject* reference = TryReference(value)) {
            return reference;
        }
        return &NumberFromText(value);
    }

    // Looks past blanks for a second number, digits with at most one '.', followed by 'R'. On
    // success, both numbers are truncated to int32, which can throw. Otherwise the position
    // returns to just after the first number, which then stands alone. "5 0 R" gives reference 5
    // 0, while "5 0 obj" leaves pos_ after "5".
    TPDFObject* TryReference(double first) {
        const size_t remembered = pos_;
        Skip();
        if (pos_ < text_.size() && IsDigit(text_[pos_])) {
            size_t i = pos_;
            int dots = 0;
            while (i < text_.size() && (IsDigit(text_[i]) || (text_[i] == '.' && dots == 0))) {
                dots += text_[i] == '.' ? 1 : 0;
                ++i;
            }
            const std::string_view raw = text_.substr(pos_, i - pos_);
            const double second =
                dots == 0 ? ParseInt32(raw).value_or(0) : ReadDecimal(CompleteNumberText(raw));
            pos_ = i;
            Skip();
            if (pos_ < text_.size() && text_[pos_] == 'R') {
                pos_ += 1;
                return &store_.NewReference(TruncateToInt32(first), TruncateToInt32(second));
            }
        }
        pos_ = remembered;
        return nullptr;
    }

    // Finds the matching ')' by counting parentheses. A backslash skips the next character only
    // when that character is '(', ')' or '\' and one more character follows it. An unbalanced
    // string such as "(a(b)" gives no object and leaves pos_ on the '('.
    TPDFObject* ScanLiteralString() {
        size_t i = pos_ + 1;
        int64_t depth = 1;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) {
                    break;
                }
            } else if (c == '\\' && i + 3 <= text_.size() &&
                       (text_[i + 1] == '(' || text_[i + 1] == ')' || text_[i + 1] == '\\')) {
                ++i;
            }
            ++i;
        }
        if (depth != 0) {
            return nullptr;
        }
        std::string content = DecodeLiteral(text_.substr(pos_ + 1, i - pos_ - 1));
        pos_ = i + 1;
        return &store_.NewString(std::move(content), TPDFString::kLiteral);
    }

    // Turns a bare CR or CRLF into LF, maps the named escapes to control characters, and drops a
    // backslash before a line end so the lines join. One to three digits are read in base 8 and
    // kept modulo 256, so "\101" gives 65, which is 'A'.
    static std::string DecodeLiteral(std::string_view raw) {
        std::string out;
        out.reserve(raw.size());
        size_t i = 0;
        while (i < raw.size()) {
            const char c = raw[i];
            if (c == '\r') {
                out += '\n';
                i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            // A lone backslash at the very end is kept as it is.
            if (c != '\\' || i + 1 >= raw.size()) {
                out += c;
                ++i;
                continue;
            }
            const char next = raw[i + 1];
            i += 2;
            switch (next) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case '(':
                case ')':
                case '\\':
                    out += next;
                    break;
                case '\n':
                    break;
                case '\r':
                    if (i < raw.size() && raw[i] == '\n') {
                        ++i;
                    }
                    break;
                default:
                    if (IsDigit(next)) {
                        int value = next - '0';
                        for (int k = 0; k < 2 && i < raw.size() && IsDigit(raw[i]); ++k, ++i) {
                            value = value * 8 + (raw[i] - '0');
                        }
                        out += static_cast<char>(value & 255);
                    } else {
                        // An unrecognised escape keeps both characters, so "\q" stays "\q".
                        out += '\\';
                        out += next;
                    }
            }
        }
        return out;
    }

    // Takes everything up to the next '>' and skips non-hex characters inside; without a '>', it
    // consumes the rest of the text. Digits pair into bytes, and an odd final digit is padded with
    // zero, so "<41 4>" gives 0x41 then 0x40.
    TPDFObject* ScanHexString() {
        size_t close = text_.find('>', pos_ + 1);
        std::string_view raw;
        if (close == std::string_view::npos) {
            raw = text_.substr(pos_ + 1, text_.size() - 1 - (pos_ + 1));
            pos_ = text_.size();
        } else {
            raw = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
        }
        std::string bytes;
        bytes.reserve(raw.size() / 2 + 1);
        int high = -1;
        for (char c : raw) {
            int digit = HexValue(c);
            if (digit < 0) {
                continue;
            }
            if (high < 0) {
                high = digit;
            } else {
                bytes += static_cast<char>(high * 16 + digit);
                high = -1;
            }
        }
        if (high >= 0) {
            bytes += static_cast<char>(high * 16);
        }
        return &store_.NewString(std::move(bytes), TPDFString::kHexadecimal);
    }

    // Reads up to whitespace or a delimiter and decodes #xx pairs; a '#' without two hex digits
    // after it stays literal. For example, "/A#20B" gives "A B".
    TPDFObject* ScanName() {
        size_t end = pos_ + 1;
        while (end < text_.size() && !IsPdfWhitespace(text_[end]) && !IsPdfDelimiter(text_[end])) {
            ++end;
        }
        std::string_view raw = text_.substr(pos_ + 1, end - pos_ - 1);
        std::string name;
        name.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 &&
                HexValue(raw[i + 2]) >= 0) {
                name += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
                i += 2;
            } else {
                name += raw[i];
            }
        }
        pos_ = end;
        return &store_.NewName(std::move(name));
    }

    std::string_view text_;
    TPDFStructure& store_;
    // 0-based index of the next unread character.
    size_t pos_ = 0;
    // Number of containers currently open through Nested.
    int depth_ = 0;
};

}  // namespace

// start is 1-based: values below 1 act as 1, and values past the end land at the end. consumed
// counts from start to the end of the object, blanks skipped before it included. For "  12 " with
// start 1, the result is 12 and consumed is 4.
TPDFObject& TPDFStructure::ParseAt(std::string_view text, int64_t start, int64_t& consumed) {
    consumed = 0;
    // Empty text gives a new null object with nothing consumed.
    if (text.empty()) {
        return NewNull();
    }
    TPDFObject* result = nullptr;
    try {
        ObjectScanner scanner(text, *this);
        const auto first = static_cast<size_t>(std::max<int64_t>(start - 1, 0));
        scanner.SetPosition(std::min(first, text.size()));
        scanner.Skip();
        result = scanner.Scan();
        consumed = std::max<int64_t>(0, static_cast<int64_t>(scanner.Position()) - (start - 1));
    } catch (const std::exception&) {
        result = nullptr;
        consumed = 0;
    }
    return result != nullptr ? *result : NewNull();
}

}  // namespace foldant
