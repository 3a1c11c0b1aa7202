#pragma once

#include <string>
#include <vector>

#include "pdf/document/smart_pdf_document.h"

namespace foldant {

// A joined file has one form, and a form that asks readers to draw its fields asks it for the
// fields of every joined file: readers would redraw fields that carry their own look, and it
// would change. So when more than one of the documents has fields, each document whose form
// asks for it has its fields drawn before the join, and its form stops asking. A join in which
// only one document has fields leaves that form as it is. Call before the documents are joined:
// the drawn looks are new objects of their documents. The full names of the fields that could
// not be drawn; their form keeps asking readers to draw, since showing a value beats keeping a
// look.
std::vector<std::string> DrawFieldsLeftToReaders(const std::vector<TSmartPDFDocument*>& documents);

}  // namespace foldant
