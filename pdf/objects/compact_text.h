#pragma once

#include <string>

#include "pdf/objects/pdf_objects.h"

namespace foldant {

// The object's PDF syntax as WriteToText gives it, without the blanks and line ends that only
// make it readable: a blank stands only between two tokens that would otherwise run together.
// Numbers, names, strings and stream data are written exactly as WriteToText writes them.
std::string CompactText(const TPDFObject& object);

}  // namespace foldant
