#include "pdf/read/xref_rebuild.h"

#include <algorithm>

#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

// The file is scanned in windows this large; each one is read with a few bytes of the window
// before it, where a header that ends in it may begin, and a few of the window after it, where
// a keyword that begins in it may end.
constexpr int64_t kWindow = int64_t{1} << 20;
constexpr int64_t kLookBehind = 64;
constexpr int64_t kLookAhead = 16;
// Blanks taken between the parts of a header; more are not a header a writer made.
constexpr size_t kMaxBlanks = 8;
constexpr size_t kMaxNumberDigits = 10;
constexpr size_t kMaxGenerationDigits = 5;

bool IsRegular(char c) {
    return !IsPdfWhitespace(c) && !IsPdfDelimiter(c) && c != '}';
}

// The digits ending at `end` (exclusive), at most `most` of them and not preceded by another.
std::optional<int64_t> DigitsBefore(std::string_view text, size_t end, size_t most,
                                    size_t& start) {
    start = end;
    while (start > 0 && IsDigit(text[start - 1]) && end - start < most) {
        --start;
    }
    if (start == end || (start > 0 && IsDigit(text[start - 1]))) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (size_t i = start; i < end; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

size_t BlanksBefore(std::string_view text, size_t end) {
    size_t start = end;
    while (start > 0 && IsPdfWhitespace(text[start - 1]) && end - start < kMaxBlanks) {
        --start;
    }
    return end - start;
}

// The header whose "obj" keyword begins at `at`, read backwards from there.
std::optional<TFileScan::Header> HeaderEndingAt(std::string_view text, size_t at,
                                                int64_t textPosition) {
    if (at + 3 < text.size() && IsRegular(text[at + 3])) {
        return std::nullopt;
    }
    size_t generationStart = 0;
    const size_t generationEnd = at - BlanksBefore(text, at);
    const std::optional<int64_t> generation =
        DigitsBefore(text, generationEnd, kMaxGenerationDigits, generationStart);
    if (!generation || *generation > kMaxGeneration) {
        return std::nullopt;
    }
    const size_t blanks = BlanksBefore(text, generationStart);
    if (blanks == 0) {
        return std::nullopt;
    }
    size_t numberStart = 0;
    const std::optional<int64_t> number =
        DigitsBefore(text, generationStart - blanks, kMaxNumberDigits, numberStart);
    if (!number || *number < 1 || *number > kMaxObjectNumber) {
        return std::nullopt;
    }
    if (numberStart > 0) {
        const char before = text[numberStart - 1];
        if (before == '.' || before == '-' || before == '+') {
            return std::nullopt;
        }
    }
    return TFileScan::Header{static_cast<int32_t>(*number), static_cast<int32_t>(*generation),
                             textPosition + static_cast<int64_t>(numberStart)};
}

bool NameAt(std::string_view text, size_t at, std::string_view name) {
    return text.compare(at, name.size(), name) == 0 &&
           (at + name.size() >= text.size() || !IsRegular(text[at + name.size()]));
}

// Reads the digits at `i` as a whole number of at most `most` digits.
std::optional<int64_t> DigitsAt(std::string_view text, size_t& i, size_t most) {
    const size_t start = i;
    int64_t value = 0;
    while (i < text.size() && IsDigit(text[i]) && i - start < most) {
        value = value * 10 + (text[i++] - '0');
    }
    if (i == start || (i < text.size() && IsDigit(text[i]))) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<TObjectHeader> ReadObjectHeader(std::string_view text) {
    size_t i = 0;
    for (;;) {
        while (i < text.size() && IsPdfWhitespace(text[i])) {
            ++i;
        }
        if (i >= text.size() || text[i] != '%') {
            break;
        }
        while (i < text.size() && text[i] != '\n' && text[i] != '\r') {
            ++i;
        }
    }
    const size_t start = i;
    const std::optional<int64_t> number = DigitsAt(text, i, kMaxNumberDigits);
    if (!number || *number < 1 || *number > kMaxObjectNumber) {
        return std::nullopt;
    }
    const size_t numberEnd = i;
    while (i < text.size() && IsPdfWhitespace(text[i])) {
        ++i;
    }
    if (i == numberEnd) {
        return std::nullopt;
    }
    const std::optional<int64_t> generation = DigitsAt(text, i, kMaxGenerationDigits);
    if (!generation || *generation > kMaxGeneration) {
        return std::nullopt;
    }
    while (i < text.size() && IsPdfWhitespace(text[i])) {
        ++i;
    }
    if (text.compare(i, 3, "obj") != 0 || (i + 3 < text.size() && IsRegular(text[i + 3]))) {
        return std::nullopt;
    }
    return TObjectHeader{static_cast<int32_t>(*number), static_cast<int32_t>(*generation), start};
}

const TFileScan::Header* TFileScan::HeaderBefore(int64_t position) const {
    auto after = std::upper_bound(headers.begin(), headers.end(), position,
                                  [](int64_t p, const Header& h) { return p < h.offset; });
    return after == headers.begin() ? nullptr : &*(after - 1);
}

namespace {

// What the scan of one window finds, each list in file order.
struct Found {
    std::vector<TFileScan::Header> headers;
    std::vector<int64_t> trailers;
    std::vector<int64_t> xrefStreams;
    std::vector<int64_t> objectStreams;
    std::vector<int64_t> catalogs;
    std::vector<int64_t> streamStarts;
    std::vector<int64_t> streamEnds;
};

void ScanWindow(std::string_view text, size_t own, size_t end, int64_t from, Found& found) {
    for (size_t at = text.find("obj", own); at < end; at = text.find("obj", at + 3)) {
        if (std::optional<TFileScan::Header> header = HeaderEndingAt(text, at, from)) {
            found.headers.push_back(*header);
        }
    }
    for (size_t at = text.find("trailer", own); at < end; at = text.find("trailer", at + 7)) {
        if (at + 7 >= text.size() || !IsRegular(text[at + 7])) {
            found.trailers.push_back(from + static_cast<int64_t>(at) + 7);
        }
    }
    for (size_t at = text.find("stream", own); at < end; at = text.find("stream", at + 6)) {
        const int64_t position = from + static_cast<int64_t>(at);
        if (at >= 3 && text.compare(at - 3, 3, "end") == 0) {
            found.streamEnds.push_back(position);
        } else if ((at == 0 || !IsRegular(text[at - 1])) && at + 6 < text.size() &&
                   (text[at + 6] == '\r' || text[at + 6] == '\n')) {
            found.streamStarts.push_back(position);
        }
    }
    for (size_t at = text.find('/', own); at < end; at = text.find('/', at + 1)) {
        const int64_t position = from + static_cast<int64_t>(at);
        if (NameAt(text, at, "/XRef")) {
            found.xrefStreams.push_back(position);
        } else if (NameAt(text, at, "/ObjStm")) {
            found.objectStreams.push_back(position);
        } else if (NameAt(text, at, "/Catalog")) {
            found.catalogs.push_back(position);
        }
    }
}

// Keeps what lies outside stream data: a stream's bytes may hold anything, even text that reads
// as a header (an uncompressed object stream, an embedded file). A stream that never ends hides
// nothing, so a file cut inside one keeps the objects after its start.
TFileScan OutsideStreams(const Found& found) {
    enum Kind { kStart, kEnd, kHeader, kTrailer, kXRef, kObjStm, kCatalog };
    struct Event {
        int64_t position;
        Kind kind;
        size_t index;
    };
    std::vector<Event> events;
    const auto add = [&events](const std::vector<int64_t>& positions, Kind kind) {
        for (size_t i = 0; i < positions.size(); ++i) {
            events.push_back({positions[i], kind, i});
        }
    };
    add(found.streamStarts, kStart);
    add(found.streamEnds, kEnd);
    for (size_t i = 0; i < found.headers.size(); ++i) {
        events.push_back({found.headers[i].offset, kHeader, i});
    }
    add(found.trailers, kTrailer);
    add(found.xrefStreams, kXRef);
    add(found.objectStreams, kObjStm);
    add(found.catalogs, kCatalog);
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.position < b.position; });

    TFileScan scan;
    const auto keep = [&](const Event& event) {
        switch (event.kind) {
            case kHeader:
                scan.headers.push_back(found.headers[event.index]);
                break;
            case kTrailer:
                scan.trailers.push_back(event.position);
                break;
            case kXRef:
                scan.xrefStreams.push_back(event.position);
                break;
            case kObjStm:
                scan.objectStreams.push_back(event.position);
                break;
            case kCatalog:
                scan.catalogs.push_back(event.position);
                break;
            default:
                break;
        }
    };
    bool inStream = false;
    std::vector<Event> hidden;
    for (const Event& event : events) {
        if (event.kind == kStart) {
            inStream = true;
        } else if (event.kind == kEnd) {
            inStream = false;
            hidden.clear();
        } else if (inStream) {
            hidden.push_back(event);
        } else {
            keep(event);
        }
    }
    for (const Event& event : hidden) {
        keep(event);
    }
    return scan;
}

}  // namespace

TFileScan ScanFile(TByteStream& stream) {
    Found found;
    const int64_t size = stream.Size();
    for (int64_t base = 0; base < size; base += kWindow) {
        const int64_t from = std::max<int64_t>(0, base - kLookBehind);
        const std::string bytes = ReadBytesAt(stream, from, base - from + kWindow + kLookAhead);
        const std::string_view text(bytes);
        const size_t own = static_cast<size_t>(base - from);
        const size_t end = std::min(text.size(), own + static_cast<size_t>(kWindow));
        ScanWindow(text, own, end, from, found);
    }
    return OutsideStreams(found);
}

}  // namespace foldant
