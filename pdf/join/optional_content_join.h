#pragma once

#include <cstdint>

#include "pdf/document/smart_pdf_document.h"

namespace foldant {

// Carries the optional content (layers) of joined documents into the first catalog's one
// "OCProperties": every document's groups, and a default configuration in which each appended
// group is listed as on or off as its own default configuration had it, with the order shown
// to the user, the radio-button groups, the locked groups and the automatic states joined. So
// every page shows what it showed alone. Nothing changes when no appended document has groups.
class TOptionalContentJoin {
  public:
    explicit TOptionalContentJoin(TSmartPDFDocument& first) : first_(first) {}

    void Append(TSmartPDFDocument& next, int32_t offset);

  private:
    TSmartPDFDocument& first_;
};

}  // namespace foldant
