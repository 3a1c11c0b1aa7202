/*
 * Judges whether a file on disk reads back as a whole PDF by opening it through a file stream, a
 * buffered reader and the PDF reader, then counting its pages.
 */
#include "pdf/read/read_back.h"

#include "pdf/io/buffered_read_stream.h"
#include "pdf/io/pdf_error.h"
#include "pdf/io/wide_file_stream.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "platform/windows1252.h"

namespace foldant {

bool ReadsBackComplete(const std::string& path, int32_t minimumPages) {
    try {
        TWideFileStream file(AnsiToUtf16(path), TWideFileStream::kModeRead);
        TBufferedReadStream input(file);
        TSmartPDFReader reader(input);
        // Pages are counted only once the reader opened and found a trailer; CountPages keeps the
        // count on the reader.
        return reader.FailureCode == TSmartPDFReader::kOpened && reader.Trailer != nullptr &&
               CountPages(reader) >= minimumPages;
    } catch (const PdfError&) {
        return false;
    }
}

}  // namespace foldant
