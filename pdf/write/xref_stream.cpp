/*
 * Builds the text of a cross-reference stream object from a list of rows. The rows are sorted by
 * number, and the first row given for each number is kept. Negative numbers are dropped, and a
 * free object 0 is put in front when it is missing. The byte widths come from the largest first
 * and second values. Each row is one type byte plus both values big-endian, and runs of
 * consecutive numbers become start/count pairs in Index. The packed rows go through the Up
 * predictor and Flate, then follow a dictionary that also copies the remaining trailer entries.
 */
#include "pdf/write/xref_stream.h"

#include <algorithm>
#include <string_view>

#include "pdf/filters/fast_deflate.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Trailer entries that describe the cross-reference data itself; the stream writes its own.
constexpr std::string_view kSectionKeys[] = {
    kType, kSize, kW, kIndex, kFilter, kDecodeParms, kLength, kXRefStm, "DL",
};

// Finds the smallest byte count, from 1 to 8, that holds the value read as unsigned, so zero still
// takes one byte. For 70000 (0x11170), shifts by 8 and 16 leave bits, and the shift by 24 leaves
// none, so the result is 3.
int BytesFor(int64_t value) {
    int bytes = 1;
    while (bytes < 8 && (static_cast<uint64_t>(value) >> (8 * bytes)) != 0) {
        ++bytes;
    }
    return bytes;
}

// Writes only the low `width` bytes, most significant first; any higher bytes are dropped, so the
// width has to come from BytesFor over a value at least this large.
void AppendBigEndian(std::string& row, int64_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        row += static_cast<char>((static_cast<uint64_t>(value) >> shift) & 0xFF);
    }
}

// Each row preceded by the PNG "Up" filter byte and stored as its difference from the row above.
std::string UpPredicted(const std::string& rows, size_t width) {
    std::string out;
    // Reserves one filter byte per row plus one spare; `rows` always holds whole rows of `width`
    // bytes.
    out.reserve(rows.size() + rows.size() / width + 1);
    for (size_t row = 0; row < rows.size(); row += width) {
        out += '\x02';
        for (size_t i = 0; i < width; ++i) {
            // The first row is taken against zeros and so stays as it is. The unsigned subtraction
            // wraps modulo 256, which a reader undoes by adding the byte above.
            const auto above = row >= width ? static_cast<unsigned char>(rows[row - width + i]) : 0;
            out += static_cast<char>(static_cast<unsigned char>(rows[row + i]) - above);
        }
    }
    return out;
}

}  // namespace

std::string XRefStreamText(std::vector<TXRefStreamEntry> entries, const TPDFDictionary& trailer,
                           int32_t size) {
    // A stable sort keeps rows with equal numbers in their given order, so unique below keeps the
    // first one given.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const TXRefStreamEntry& a, const TXRefStreamEntry& b) { return a.number < b.number; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const TXRefStreamEntry& a, const TXRefStreamEntry& b) {
                                  return a.number == b.number;
                              }),
                  entries.end());
    // Negative numbers are removed only after deduplication; the order does not matter because
    // they never equal a kept number.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const TXRefStreamEntry& e) { return e.number < 0; }),
                  entries.end());
    // With no rows, or with a lowest number above 0, object 0 is inserted as free with next free
    // number 0 and generation 65535, so the table always starts at 0.
    if (entries.empty() || entries.front().number != 0) {
        entries.insert(entries.begin(), {0, TXRefStreamEntry::kFree, 0, 65535});
    }

    // Starting at 0, offsets up to 70000 with all generations 0 give widths 3 and 1, so W is [1 3
    // 1] and each row is 5 bytes.
    int64_t widestFirst = 0;
    int64_t widestSecond = 0;
    for (const TXRefStreamEntry& entry : entries) {
        widestFirst = std::max(widestFirst, entry.first);
        widestSecond = std::max(widestSecond, entry.second);
    }
    const int firstWidth = BytesFor(widestFirst);
    const int secondWidth = BytesFor(widestSecond);
    const size_t rowWidth = 1 + static_cast<size_t>(firstWidth + secondWidth);

    std::string rows;
    rows.reserve(entries.size() * rowWidth);
    std::string index;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TXRefStreamEntry& entry = entries[i];
        // A subsection opens at the first row and wherever a number does not follow the previous
        // one; the inner loop measures the run. For numbers 0,1,2,7,8 the result is Index [0 3 7
        // 2].
        if (i == 0 || entry.number != entries[i - 1].number + 1) {
            size_t run = i + 1;
            while (run < entries.size() && entries[run].number == entries[run - 1].number + 1) {
                ++run;
            }
            if (!index.empty()) {
                index += ' ';
            }
            index += std::to_string(entry.number) + ' ' + std::to_string(run - i);
        }
        // The type byte is the Kind value 0, 1 or 2, which fits the fixed first width of 1.
        rows += static_cast<char>(entry.kind);
        AppendBigEndian(rows, entry.first, firstWidth);
        AppendBigEndian(rows, entry.second, secondWidth);
    }
    // The prediction is applied before compression, so the rising offsets of adjacent rows turn
    // into small, repetitive differences.
    const std::string data = FastFlateEncode(UpPredicted(rows, rowWidth));

    // Size is the caller's value and is not derived from the rows, which may stop short of it.
    std::string text = "<</Type/XRef/Size " + std::to_string(size) + "/W[1 " +
                       std::to_string(firstWidth) + ' ' + std::to_string(secondWidth) + "]/Index[" +
                       index + ']';
    // Entries with a null key or value are skipped, as are keys in kSectionKeys, because this
    // dictionary writes its own values for the section and a copied one would contradict them.
    for (const auto& [key, value] : trailer.Entries) {
        if (key == nullptr || value == nullptr ||
            std::find(std::begin(kSectionKeys), std::end(kSectionKeys), key->Value) !=
                std::end(kSectionKeys)) {
            continue;
        }
        text += key->WriteToText();
        text += ' ';
        text += value->WriteToText();
    }
    // Columns equals the row width, so a reader splits rows exactly as UpPredicted did; Predictor
    // 12 is the PNG Up predictor matching each row's filter byte, and Length counts only the
    // compressed bytes.
    text += "/Filter/FlateDecode/DecodeParms<</Columns " + std::to_string(rowWidth) +
            "/Predictor 12>>/Length " + std::to_string(data.size()) + ">>\nstream\n";
    text += data;
    text += "\nendstream";
    return text;
}

}  // namespace foldant
