#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/os_error.h"

namespace foldant {

// Which file of an engine call could not be opened or created.
enum class TFileRole {
    Unknown,
    // The file whose pages come first: the first input of a join, the source of a copy.
    FirstInput,
    // A file joined after the first.
    Item,
    Output,
};

// The engine's one error: a file that cannot be opened or created. Everything else the engine
// reports as a refusal (false, none, a failure code). Its text is "Error" whatever the cause;
// the path, the file's role in the call and the system's error class say what happened.
class PdfError : public std::runtime_error {
  public:
    PdfError() : std::runtime_error("Error") {}
    PdfError(std::string path, platform::ErrorClass errorClass, TFileRole role = TFileRole::Unknown)
        : std::runtime_error("Error"), path_(std::move(path)), class_(errorClass), role_(role) {}

    const std::string& Path() const { return path_; }
    platform::ErrorClass Class() const { return class_; }
    TFileRole Role() const { return role_; }
    // The same error, told as the file of that role.
    PdfError As(TFileRole role) const { return PdfError(path_, class_, role); }

  private:
    std::string path_;
    platform::ErrorClass class_ = platform::ErrorClass::Other;
    TFileRole role_ = TFileRole::Unknown;
};

}  // namespace foldant
