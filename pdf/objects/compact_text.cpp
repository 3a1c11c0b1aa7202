/*
 * Writes a PDF object as compact text: arrays, dictionaries and stream dictionaries are walked
 * here and add no blanks of their own, while every other value takes its text from WriteToText. A
 * blank goes before such a value only when it would otherwise run into the text before it. Each
 * nested container raises the depth, so a loop of pointers ends in std::length_error.
 */
#include "pdf/objects/compact_text.h"

#include <stdexcept>

namespace foldant {

namespace {

// Deeper than any parse nests containers; guards against a structure built to loop.
constexpr int kMaxDepth = 256;

bool IsDelimiterOrBlank(char c) {
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
        case ' ':
        case '\n':
        case '\r':
        case '\t':
        case '\f':
        case '\0':
            return true;
        default:
            return false;
    }
}

// A blank is added only when the last character written and the token's first are both ordinary
// characters: writing [, 1 and 2 gives [1 2, with no blank after the bracket.
void Append(std::string& out, const std::string& token) {
    if (!out.empty() && !token.empty() && !IsDelimiterOrBlank(out.back()) &&
        !IsDelimiterOrBlank(token.front())) {
        out += ' ';
    }
    out += token;
}

void Write(const TPDFObject& object, std::string& out, int depth);

void WriteValue(const TPDFObject* object, std::string& out, int depth) {
    if (object == nullptr) {
        Append(out, "null");
    } else {
        Write(*object, out, depth + 1);
    }
}

void Write(const TPDFObject& object, std::string& out, int depth) {
    if (depth > kMaxDepth) {
        throw std::length_error("objects nested too deeply");
    }
    switch (object.TypeTag) {
        case TPDFArray::kTag: {
            out += '[';
            for (const TPDFObject* item : static_cast<const TPDFArray&>(object).Items) {
                WriteValue(item, out, depth);
            }
            out += ']';
            return;
        }
        case TPDFDictionary::kTag: {
            out += "<<";
            for (const auto& [key, value] : static_cast<const TPDFDictionary&>(object).Entries) {
                // An entry with no key object is dropped together with its value.
                if (key == nullptr) {
                    continue;
                }
                out += key->WriteToText();
                WriteValue(value, out, depth);
            }
            out += ">>";
            return;
        }
        case TPDFStream::kTag: {
            const auto& stream = static_cast<const TPDFStream&>(object);
            // The stream dictionary goes through Write so it stays compact; the data follows
            // unchanged, with a line end after the stream keyword and before endstream.
            Write(*stream.Dictionary, out, depth + 1);
            out += "\nstream\n";
            out += stream.Data;
            out += "\nendstream";
            return;
        }
        default:
            Append(out, object.WriteToText());
    }
}

}  // namespace

std::string CompactText(const TPDFObject& object) {
    std::string out;
    Write(object, out, 0);
    return out;
}

}  // namespace foldant
