/*
 * Copies the original file's bytes unchanged, lets the caller's objects follow, then closes the
 * file with a cross-reference section of the same kind as the original's newest one. The
 * constructor reads the bytes at the original's startxref to choose between a table and a stream.
 * CopyOriginal must run before Finish, because it records where the writer's object records for
 * the new revision begin. Finish sets "Prev" and then writes either a table through the writer or
 * a stream built here; all offsets are shifted by baseOffset_.
 */
#include "pdf/write/incremental_update.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

// The original is copied in blocks of this size.
constexpr int64_t kCopyBlock = int64_t{1} << 20;

// Deleting first leaves a single entry for the key, holding the new value, whatever the dictionary
// held before.
void SetEntry(TPDFDictionary& dictionary, std::string_view key, TPDFObject& value) {
    dictionary.DeleteKey(key);
    dictionary.Add(key, value);
}

// The bytes that hold `value`, at least one.
int ByteWidth(uint64_t value) {
    // For example, 70000 needs 3 bytes: 70000>>8 and 70000>>16 are nonzero but 70000>>24 is zero;
    // the cap of 8 keeps the shift below 64 bits.
    int width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) {
        ++width;
    }
    return width;
}

// Most significant byte first; 0x0102 at width 3 gives the bytes 00 01 02.
void AppendBigEndian(std::string& out, uint64_t value, int width) {
    for (int k = width - 1; k >= 0; --k) {
        out += static_cast<char>((value >> (8 * k)) & 0xFF);
    }
}

}  // namespace

TIncrementalUpdate::TIncrementalUpdate(TSmartPDFReader& original, TSmartPDFWriter& writer)
    : original_(original),
      writer_(writer),
      baseOffset_(original.HeaderRelative ? -static_cast<int64_t>(original.HeaderOffset) : 0) {
    // StartXRef counts from the header, so the header's offset is added to get a position in the
    // file.
    const int64_t sectionStart =
        original.StartXRef + (original.HeaderRelative ? original.HeaderOffset : 0);
    const std::string head = ReadBytesAt(original.Stream, sectionStart, 32);
    size_t i = 0;
    while (i < head.size() && IsPdfWhitespace(head[i])) {
        ++i;
    }
    // Anything other than the keyword "xref" after the whitespace is taken as a cross-reference
    // stream.
    lastIsStream_ = std::string_view(head).substr(i, 4) != "xref";
}

TIncrementalUpdate::Result TIncrementalUpdate::CopyOriginal() {
    TByteStream& source = original_.Stream;
    const int64_t size = source.Size();
    if (size <= 0) {
        return Result::kOriginalUnreadable;
    }
    char last = 0;
    for (int64_t position = 0; position < size; position += kCopyBlock) {
        const int64_t count = std::min(kCopyBlock, size - position);
        const std::string block = ReadBytesAt(source, position, count);
        // A short read stops the copy with an error rather than leaving out part of the original.
        if (static_cast<int64_t>(block.size()) != count) {
            return Result::kOriginalUnreadable;
        }
        writer_.WriteRaw(block);
        last = block.back();
    }
    // The new revision starts on a line of its own, after the original's end-of-file marker.
    if (last != '\n' && last != '\r') {
        writer_.WriteRaw("\n");
    }
    // Every record the writer holds from this index on belongs to the new revision.
    firstRecord_ = writer_.Numbers.size();
    return writer_.WriteFailed() ? Result::kNotWritten : Result::kWritten;
}

TIncrementalUpdate::Result TIncrementalUpdate::Finish(TPDFDictionary& trailer) {
    TPDFStructure& store = trailer.Owner;
    // "Prev" points back to the original's newest section, counted from its header as StartXRef
    // is.
    SetEntry(trailer, kPrev, store.NewNumber(static_cast<double>(original_.StartXRef)));
    // A hybrid file's pointer to its cross-reference stream belongs to its own section.
    trailer.DeleteKey(kXRefStm);
    if (lastIsStream_) {
        WriteXRefStream(trailer);
    } else {
        writer_.WriteXRefAndTrailer(trailer, false, baseOffset_);
    }
    writer_.Flush();
    return writer_.WriteFailed() ? Result::kNotWritten : Result::kWritten;
}

// The section as a stream object of its own, numbered after every other object, with its own
// entry in it; the data is left unfiltered, which every reader takes.
void TIncrementalUpdate::WriteXRefStream(TPDFDictionary& trailer) {
    TPDFStructure& store = trailer.Owner;
    auto* sizeEntry = As<TPDFNumeric>(trailer.GetValue(kSize));
    // The stream's own number is raised past "Size" and every number just written; for example,
    // "Size" 40 with new objects 12 and 41 gives 42.
    int32_t number = sizeEntry != nullptr ? sizeEntry->AsInteger() : 0;
    for (size_t k = firstRecord_; k < writer_.Numbers.size(); ++k) {
        number = std::max(number, writer_.Numbers[k] + 1);
    }
    // Nothing has been written since the last object, so the current position is where the stream
    // object will start.
    const int64_t ownOffset = writer_.Position() + baseOffset_;

    struct Row {
        int32_t number;
        int64_t offset;
        int32_t generation;
    };
    std::vector<Row> rows;
    for (size_t k = firstRecord_; k < writer_.Numbers.size(); ++k) {
        rows.push_back(
            {writer_.Numbers[k], writer_.Offsets[k] + baseOffset_, writer_.Generations[k]});
    }
    rows.push_back({number, ownOffset, 0});
    // The first record of a number written twice stands, as in the table.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.number < b.number; });
    // std::unique keeps the first row of each run, and the stable sort kept the rows in the order
    // they were written.
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const Row& a, const Row& b) { return a.number == b.number; }),
               rows.end());

    // The stream's own offset is the largest in the section, so its byte width fits every row.
    const int offsetWidth = ByteWidth(static_cast<uint64_t>(std::max<int64_t>(ownOffset, 0)));
    std::string data;
    data.reserve(rows.size() * static_cast<size_t>(3 + offsetWidth));
    std::vector<int32_t> index;
    for (size_t k = 0; k < rows.size(); ++k) {
        // "Index" holds pairs of a first number and a count for each run of consecutive numbers;
        // numbers 5, 6 and 9 give [5 2 9 1].
        if (k == 0 || rows[k].number != rows[k - 1].number + 1) {
            index.push_back(rows[k].number);
            index.push_back(0);
        }
        ++index.back();
        // Type 1 marks an object in use at the given offset.
        AppendBigEndian(data, 1, 1);
        AppendBigEndian(data, static_cast<uint64_t>(rows[k].offset), offsetWidth);
        AppendBigEndian(data, static_cast<uint64_t>(rows[k].generation), 2);
    }

    SetEntry(trailer, kType, store.NewName("XRef"));
    SetEntry(trailer, kSize, store.NewNumber(number + 1));
    SetEntry(trailer, kW, store.NewIntegerArray({1, offsetWidth, 2}));
    SetEntry(trailer, kIndex, store.NewIntegerArray(index));
    SetEntry(trailer, kLength, store.NewNumber(static_cast<double>(data.size())));
    std::string text = trailer.WriteToText();
    text += "\nstream\n";
    text += data;
    text += "\nendstream";
    writer_.WriteObject(number, 0, text);
    writer_.WriteRaw("startxref\n" + std::to_string(ownOffset) + "\n%%EOF\n");
}

}  // namespace foldant
