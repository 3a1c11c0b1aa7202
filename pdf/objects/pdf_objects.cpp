/*
 * Implements the text form, change tracking, release and renumbering of the in-memory PDF values,
 * and the number formatting they share. WriteToText builds PDF syntax by recursing into
 * containers. IsChanged also reports a change in any member. Release has the owning store remove a
 * container's members before the container itself. ShiftObjectNumbers moves each reference reached
 * by a delta, and dictionaries resolve references through the store's OnResolveReference callback.
 */
#include "pdf/objects/pdf_objects.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "pdf/filters/pdf_filters.h"
#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Doubles at or beyond 2^63 in magnitude do not fit a signed 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

// nearbyint uses the current rounding mode, which by default sends ties to even, so 2.5 gives 2.
// NaN and results outside [-2^63, 2^63) fail here instead of overflowing the cast.
bool RoundToInt64(double value, int64_t& result) {
    double rounded = std::nearbyint(value);
    if (std::isnan(rounded) || rounded >= kInt64Limit || rounded < -kInt64Limit) {
        return false;
    }
    result = static_cast<int64_t>(rounded);
    return true;
}

// Bytes outside printable ASCII, the blank included, the delimiters and # itself are written in
// names as # followed by two hex digits.
bool IsNameEscaped(unsigned char byte) {
    if (byte <= 32 || byte >= 127) {
        return true;
    }
    switch (byte) {
        case '/':
        case '(':
        case ')':
        case '#':
        case '%':
        case '[':
        case ']':
        case '{':
        case '}':
        case '<':
        case '>':
            return true;
        default:
            return false;
    }
}

bool EndsWithLineFeed(const std::string& text) {
    return !text.empty() && text.back() == '\n';
}

}  // namespace

std::string FormatNumber(double value, int32_t precision) {
    if (precision <= 0) {
        int64_t whole = 0;
        if (!RoundToInt64(value, whole)) {
            throw std::range_error("number out of range");
        }
        return std::to_string(whole);
    }
    int64_t scaled = 0;
    if (!RoundToInt64(value * PowerOfTen(precision), scaled)) {
        throw std::range_error("number out of range");
    }
    // A value that rounds to nothing at this precision, such as 0.00004 with four digits (0.4
    // scaled, rounded to 0), is written as plain 0.
    if (scaled == 0) {
        return "0";
    }
    std::string s = std::to_string(scaled);
    const auto length = static_cast<int32_t>(s.size());
    // Leading zeros make room for the point: -0.05 at precision 4 scales to -500, is padded to
    // -00500 and becomes -0.0500 once the point goes in four digits from the end.
    if (s[0] == '-') {
        if (precision - (length - 1) >= 0) {
            s.insert(1, static_cast<size_t>(precision - (length - 1) + 1), '0');
        }
    } else if (precision - length >= 0) {
        s.insert(0, static_cast<size_t>(precision - length + 1), '0');
    }
    s.insert(s.size() - static_cast<size_t>(precision), 1, '.');
    // Trailing zeros go, and then a point with nothing after it: 12 at precision 4 is 120000, then
    // 12.0000, and ends as 12. The loop stops at the point, so it cannot eat digits before it.
    if (s.back() == '0') {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s;
}

void TPDFObject::Release() {
    Owner.Remove(*this);
}

void TPDFObject::SetIndirect(int32_t objectNumber, int32_t generation) {
    ObjectNumber = objectNumber;
    Generation = generation;
    IsIndirect = true;
}

std::string ExactNumberText(double value) {
    // Beyond 2^53 a double has no fractional part and every integer text reads back exactly.
    constexpr double kIntegerLimit = 9007199254740992.0;
    if (!std::isfinite(value)) {
        throw std::range_error("number out of range");
    }
    // Integral values below 2^53 are written through int64. Any other value uses the fixed,
    // shortest round-trip format of to_chars, and 400 characters hold the longest such text a
    // finite double needs.
    if (value == std::trunc(value) && std::fabs(value) < kIntegerLimit) {
        return std::to_string(static_cast<int64_t>(value));
    }
    std::array<char, 400> text{};
    const std::to_chars_result written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (written.ec != std::errc()) {
        throw std::range_error("number out of range");
    }
    return std::string(text.data(), written.ptr);
}

std::string TPDFNumeric::WriteToText() const {
    // A number read from a file and never set again keeps its exact text; any other number, one
    // set through SetValue included, is rounded to the store's Precision.
    if (FromFile && !Changed) {
        return ExactNumberText(Value);
    }
    return FormatNumber(Value, Owner.Precision);
}

void TPDFNumeric::SetValue(double value) {
    Value = value;
    Changed = true;
}

int32_t TPDFNumeric::AsInteger() const {
    int64_t rounded = 0;
    if (!RoundToInt64(Value, rounded)) {
        return 0;
    }
    // The unsigned casts keep the low 32 bits with wrap-around instead of undefined behaviour:
    // 4294967297 gives 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rounded)));
}

std::string TPDFName::WriteToText() const {
    std::string text;
    text.reserve(Value.size() + 1);
    text += '/';
    for (unsigned char byte : Value) {
        if (IsNameEscaped(byte)) {
            text += '#';
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 15];
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

void TPDFName::SetValue(std::string value) {
    Value = std::move(value);
    Changed = true;
}

std::string TPDFString::WriteToText() const {
    std::string text;
    if (Mode == kLiteral) {
        text.reserve(Value.size() + 2);
        text += '(';
        for (char c : Value) {
            // Backspace, tab, line feed, form feed and carriage return get their named escapes,
            // and parentheses and backslash get a backslash before them. Every other byte,
            // non-ASCII included, is copied as it is.
            switch (c) {
                case 8:
                    text += "\\b";
                    break;
                case 9:
                    text += "\\t";
                    break;
                case 10:
                    text += "\\n";
                    break;
                case 12:
                    text += "\\f";
                    break;
                case 13:
                    text += "\\r";
                    break;
                case '(':
                case ')':
                case '\\':
                    text += '\\';
                    text += c;
                    break;
                default:
                    text += c;
            }
        }
        text += ')';
    } else if (Mode == kHexadecimal) {
        text.reserve(Value.size() * 2 + 2);
        text += '<';
        for (unsigned char byte : Value) {
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 15];
        }
        text += '>';
    }
    return text;
}

void TPDFString::SetValue(std::string value) {
    Value = std::move(value);
    Changed = true;
}

bool TPDFArray::IsChanged() const {
    if (Changed) {
        return true;
    }
    for (const TPDFObject* item : Items) {
        if (item != nullptr && item->IsChanged()) {
            return true;
        }
    }
    return false;
}

std::string TPDFArray::WriteToText() const {
    std::string text = "[ ";
    size_t lineStart = 0;
    for (const TPDFObject* item : Items) {
        if (item != nullptr) {
            text += item->WriteToText();
        }
        // A nested dictionary's text already ends with a line feed, so no blank follows it.
        if (!EndsWithLineFeed(text)) {
            text += ' ';
        }
        // Once the current line passes 80 characters, a line feed follows the item and a new line
        // starts.
        if (text.size() - lineStart > 80) {
            text += '\n';
            lineStart = text.size();
        }
    }
    text += ']';
    return text;
}

void TPDFArray::Release() {
    // Items go straight to the store's Remove rather than through their own Release, unlike a
    // dictionary's values.
    for (TPDFObject* item : Items) {
        if (item != nullptr) {
            Owner.Remove(*item);
        }
    }
    Changed = true;
    Owner.Remove(*this);
}

void TPDFArray::ShiftObjectNumbers(int32_t delta) {
    // Changed is set only when some item is non-null, so an empty array stays unchanged; a
    // dictionary marks itself changed either way.
    for (TPDFObject* item : Items) {
        if (item != nullptr) {
            item->ShiftObjectNumbers(delta);
            Changed = true;
        }
    }
}

bool TPDFArray::RefersTo(const TPDFObject& object) const {
    for (const TPDFObject* item : Items) {
        if (item == &object) {
            return true;
        }
    }
    return false;
}

void TPDFArray::Add(TPDFObject& object) {
    // Each added item uses up one reserved place, down to zero.
    if (Reserved > 0) {
        --Reserved;
    }
    Items.push_back(&object);
    Changed = true;
}

void TPDFArray::Reserve(int32_t n) {
    // Reserve only grows: an n no larger than the one already reserved leaves both the vector and
    // Reserved as they are.
    if (Reserved < n) {
        Items.reserve(Items.size() + static_cast<size_t>(n));
        Reserved = n;
    }
}

TPDFObject* TPDFArray::Item(int32_t index) const {
    return index >= 0 && index < Count() ? Items[static_cast<size_t>(index)] : nullptr;
}

void TPDFArray::SetItem(int32_t index, TPDFObject& object) {
    // An index out of range is ignored; an item that is replaced is removed from the store first.
    if (index < 0 || index >= Count()) {
        return;
    }
    TPDFObject*& slot = Items[static_cast<size_t>(index)];
    if (slot != nullptr) {
        Owner.Remove(*slot);
    }
    slot = &object;
    Changed = true;
}

// Items are compared by their written text, so an equal value made separately matches: for items
// /A and /B, a new name /B gives 1. The result is -1 when nothing matches.
int32_t TPDFArray::IndexOfText(const TPDFObject& object) const {
    const std::string wanted = object.WriteToText();
    for (int32_t i = 0; i < Count(); ++i) {
        const TPDFObject* item = Items[static_cast<size_t>(i)];
        if (item != nullptr && item->WriteToText() == wanted) {
            return i;
        }
    }
    return -1;
}

bool TPDFDictionary::IsChanged() const {
    if (Changed) {
        return true;
    }
    for (const auto& [key, value] : Entries) {
        if (value != nullptr && value->IsChanged()) {
            return true;
        }
    }
    return false;
}

std::string TPDFDictionary::WriteToText() const {
    std::string text = "<<\n";
    for (const auto& [key, value] : Entries) {
        // An entry whose text cannot be formatted, such as a number out of range, becomes a
        // comment line, so one bad value does not stop the whole dictionary.
        try {
            std::string entry = key != nullptr ? key->WriteToText() : std::string();
            entry += ' ';
            if (value != nullptr) {
                entry += value->WriteToText();
            }
            text += entry;
        } catch (const std::exception&) {
            text += "% bug \n";
        }
        if (!EndsWithLineFeed(text)) {
            text += '\n';
        }
    }
    text += ">>\n";
    return text;
}

void TPDFDictionary::Release() {
    // Keys and values go through their own Release, so nested containers are taken out of the
    // store member by member.
    for (auto& [key, value] : Entries) {
        if (key != nullptr) {
            key->Release();
        }
        if (value != nullptr) {
            value->Release();
        }
    }
    Changed = true;
    Owner.Remove(*this);
}

void TPDFDictionary::ShiftObjectNumbers(int32_t delta) {
    for (auto& [key, value] : Entries) {
        if (value != nullptr) {
            value->ShiftObjectNumbers(delta);
        }
    }
    Changed = true;
}

bool TPDFDictionary::RefersTo(const TPDFObject& object) const {
    for (const auto& [key, value] : Entries) {
        if (key == &object || value == &object) {
            return true;
        }
    }
    return false;
}

int32_t TPDFDictionary::IndexOfKey(std::string_view name) const {
    // Linear search that returns the first match; slots without a key object are skipped.
    for (size_t i = 0; i < Entries.size(); ++i) {
        const TPDFName* key = Entries[i].first;
        if (key != nullptr && key->Value == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void TPDFDictionary::SetEntry(TPDFName& key, TPDFObject& value) {
    int32_t index = IndexOfKey(key.Value);
    // An existing key keeps its place with the new pair, so entry order is preserved; a new key
    // goes at the end.
    if (index >= 0) {
        Entries[static_cast<size_t>(index)] = {&key, &value};
    } else {
        Entries.emplace_back(&key, &value);
    }
    Changed = true;
}

void TPDFDictionary::Add(std::string_view name, TPDFObject& value) {
    // A dictionary is never made its own value; in that case the call only marks it changed.
    if (&value != this) {
        SetEntry(Owner.KeyName(name), value);
    }
    Changed = true;
}

TPDFObject* TPDFDictionary::GetValue(std::string_view name, bool resolve) const {
    int32_t index = IndexOfKey(name);
    if (index < 0) {
        return nullptr;
    }
    TPDFObject* value = Entries[static_cast<size_t>(index)].second;
    if (resolve) {
        if (auto* reference = As<TPDFIndRef>(value)) {
            return reference->Resolve();
        }
    }
    return value;
}

std::string TPDFDictionary::GetTypeName() const {
    auto* name = As<TPDFName>(GetValue(kType));
    return name != nullptr ? name->Value : std::string();
}

int32_t TPDFDictionary::GetInteger(std::string_view name, int32_t defaultValue) const {
    // With resolve on, an indirect number is read; a missing entry, a non-number or an unresolved
    // reference gives defaultValue.
    auto* number = As<TPDFNumeric>(GetValue(name, true));
    return number != nullptr ? number->AsInteger() : defaultValue;
}

// Only unlinks the entry; its key and value stay in the store, unlike with DeleteKey.
void TPDFDictionary::RemoveKey(std::string_view name) {
    int32_t index = IndexOfKey(name);
    if (index < 0) {
        return;
    }
    Entries.erase(Entries.begin() + index);
    Changed = true;
}

void TPDFDictionary::DeleteKey(std::string_view name) {
    int32_t index = IndexOfKey(name);
    if (index < 0) {
        return;
    }
    auto [key, value] = Entries[static_cast<size_t>(index)];
    // Only dictionary and array values are released; other values stay in the store.
    if (value != nullptr &&
        (value->TypeTag == TPDFDictionary::kTag || value->TypeTag == TPDFArray::kTag)) {
        value->Release();
    }
    // A shared key name is kept, since the store shares that name object between dictionaries.
    if (key != nullptr && !IsSharedKeyName(name)) {
        Owner.Remove(*key);
    }
    RemoveKey(name);
}

void TPDFDictionary::Assign(const TPDFDictionary& source) {
    // Within one store the entry pointers are copied, so both dictionaries then hold the same
    // values. From another store the source is written out and parsed here, which gives this store
    // its own objects; references keep the source's numbers.
    if (&source.Owner == &Owner) {
        if (&source != this) {
            Entries = source.Entries;
        }
    } else if (auto* copy = As<TPDFDictionary>(&Owner.Parse(source.WriteToText()))) {
        Entries = copy->Entries;
    }
    Changed = true;
}

TPDFDictionary::Entry TPDFDictionary::EntryAt(int32_t index) const {
    // An index out of range gives a pair of nulls.
    if (index < 0 || index >= EntryCount()) {
        return {nullptr, nullptr};
    }
    return Entries[static_cast<size_t>(index)];
}

std::string TPDFStream::WriteToText() const {
    std::string text = Dictionary->WriteToText();
    text.reserve(text.size() + Data.size() + 18);
    text += "stream\n";
    text += Data;
    text += "\nendstream";
    return text;
}

void TPDFStream::Release() {
    Dictionary->Release();
    Owner.Remove(*this);
}

void TPDFStream::ShiftObjectNumbers(int32_t delta) {
    Dictionary->ShiftObjectNumbers(delta);
    Changed = true;
}

bool TPDFStream::RefersTo(const TPDFObject& object) const {
    return Dictionary->RefersTo(object);
}

void TPDFStream::SetDictionary(TPDFDictionary& dictionary) {
    // The old dictionary is removed only when a different one takes its place, so setting the same
    // dictionary again keeps it alive.
    TPDFDictionary* old = Dictionary;
    Dictionary = &dictionary;
    if (old != &dictionary) {
        Owner.Remove(*old);
    }
    Changed = true;
}

void TPDFStream::SetRawData(std::string bytes) {
    Data = std::move(bytes);
    const auto size = static_cast<double>(Data.size());
    // Length becomes the byte count of the data as stored, after any encoding. A numeric Length is
    // updated in place; a missing one, or one given as a reference, is replaced by a new number.
    if (auto* length = As<TPDFNumeric>(Dictionary->GetValue(kLength))) {
        length->SetValue(size);
    } else {
        Dictionary->Add(kLength, Owner.NewNumber(size));
    }
    Changed = true;
}

void TPDFStream::SetData(const std::string& bytes, bool compress) {
    // Any old Filter is deleted. With compress, the bytes go through FlateEncode and Filter is set
    // to FlateDecode alone; without it, the bytes are stored as given with no filter.
    if (compress) {
        SetRawData(FlateEncode(bytes));
        Dictionary->DeleteKey(kFilter);
        Dictionary->Add(kFilter, Owner.NewName("FlateDecode"));
    } else {
        SetRawData(bytes);
        Dictionary->DeleteKey(kFilter);
    }
    Changed = true;
}

std::string TPDFIndRef::WriteToText() const {
    return std::to_string(RefNumber) + ' ' + std::to_string(RefGeneration) + " R";
}

void TPDFIndRef::ShiftObjectNumbers(int32_t delta) {
    // Adds in unsigned arithmetic, so an overflow wraps instead of being undefined; the generation
    // stays as it is.
    RefNumber =
        static_cast<int32_t>(static_cast<uint32_t>(RefNumber) + static_cast<uint32_t>(delta));
}

TPDFObject* TPDFIndRef::Resolve() const {
    if (!Owner.OnResolveReference) {
        return nullptr;
    }
    return Owner.OnResolveReference(const_cast<TPDFIndRef&>(*this), RefNumber, RefGeneration);
}

}  // namespace foldant
