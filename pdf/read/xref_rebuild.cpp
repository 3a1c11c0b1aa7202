#include "pdf/read/xref_rebuild.h"

#include <algorithm>

#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

// The file is scanned in windows this large; each one is read with some bytes of the window
// before it, where a header that ends in it may begin and the dictionary of a stream that begins
// in it stands, and a few of the window after it, where a keyword that begins in it may end.
constexpr int64_t kWindow = int64_t{1} << 20;
constexpr int64_t kLookBehind = 1024;
constexpr int64_t kLookAhead = 16;
// Blanks taken between the parts of a header; more are not a header a writer made.
constexpr size_t kMaxBlanks = 8;
constexpr size_t kMaxNumberDigits = 10;
constexpr size_t kMaxGenerationDigits = 5;

bool IsRegular(char c) {
    return !IsPdfWhitespace(c) && !IsPdfDelimiter(c) && c != '}';
}

// The digits ending at `end` (exclusive), at most `most` of them and not preceded by another.
std::optional<int64_t> DigitsBefore(std::string_view text, size_t end, size_t most, size_t& start) {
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
    struct StreamStart {
        int64_t keyword = 0;
        int64_t data = 0;
        // The dictionary's Length when it is a direct number, else -1.
        int64_t length = -1;
    };
    std::vector<StreamStart> streamStarts;
    std::vector<int64_t> streamEnds;
};

// The direct Length of the dictionary that ends before the "stream" keyword at `at`, or -1.
// Only the bytes just before the keyword are searched, however many streams a file starts.
int64_t LengthBefore(std::string_view window, size_t at) {
    const size_t lowest = at > static_cast<size_t>(kLookBehind) ? at - kLookBehind : 0;
    const std::string_view text = window.substr(lowest, at - lowest);
    // /Length1, /Length2 and /Length3 of a font may stand between; a few tries find the key.
    size_t end = text.size();
    for (int tries = 0; tries < 8; ++tries) {
        const size_t key = text.substr(0, end).rfind("/Length");
        if (key == std::string_view::npos) {
            return -1;
        }
        end = key;
        size_t i = key + 7;
        if (i < text.size() && IsRegular(text[i])) {
            continue;
        }
        while (i < text.size() && IsPdfWhitespace(text[i])) {
            ++i;
        }
        const std::optional<int64_t> length = DigitsAt(text, i, kMaxNumberDigits);
        if (!length) {
            return -1;
        }
        // "N G R" is a reference, whose value the scan does not know.
        size_t j = i;
        while (j < text.size() && IsPdfWhitespace(text[j])) {
            ++j;
        }
        if (DigitsAt(text, j, kMaxGenerationDigits)) {
            while (j < text.size() && IsPdfWhitespace(text[j])) {
                ++j;
            }
            if (j < text.size() && text[j] == 'R') {
                return -1;
            }
        }
        return *length;
    }
    return -1;
}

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
            const bool crlf = text[at + 6] == '\r' && at + 7 < text.size() && text[at + 7] == '\n';
            found.streamStarts.push_back(
                {position, position + (crlf ? 8 : 7), LengthBefore(text, at)});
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

// Where the stream that starts at `start` ends: at the "endstream" its Length leads to, else at
// the first one after it; -1 when none follows.
int64_t StreamEnd(const Found::StreamStart& start, const std::vector<int64_t>& ends) {
    // The data may be followed by a line end before the keyword.
    constexpr int64_t kSlack = 4;
    if (start.length >= 0) {
        const int64_t expected = start.data + start.length;
        auto at = std::lower_bound(ends.begin(), ends.end(), expected);
        if (at != ends.end() && *at <= expected + kSlack) {
            return *at;
        }
    }
    auto next = std::upper_bound(ends.begin(), ends.end(), start.keyword);
    return next != ends.end() ? *next : -1;
}

// Keeps what lies outside stream data: a stream's bytes may hold anything, even text that reads
// as a header (an uncompressed object stream, an embedded file with objects and streams of its
// own). A stream that never ends hides nothing, so a file cut inside one keeps what follows.
TFileScan OutsideStreams(const Found& found) {
    enum Kind { kStart, kHeader, kTrailer, kXRef, kObjStm, kCatalog };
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
    for (size_t i = 0; i < found.streamStarts.size(); ++i) {
        events.push_back({found.streamStarts[i].keyword, kStart, i});
    }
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
    int64_t streamEnd = -1;
    std::vector<Event> hidden;
    for (const Event& event : events) {
        if (inStream && streamEnd >= 0 && event.position > streamEnd) {
            inStream = false;
            hidden.clear();
        }
        if (inStream) {
            hidden.push_back(event);
        } else if (event.kind == kStart) {
            inStream = true;
            streamEnd = StreamEnd(found.streamStarts[event.index], found.streamEnds);
        } else {
            keep(event);
        }
    }
    for (const Event& event : hidden) {
        if (event.kind != kStart) {
            keep(event);
        }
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
