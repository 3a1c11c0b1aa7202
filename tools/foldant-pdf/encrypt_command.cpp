/*
 * Runs the encrypt command. It parses the arguments, rejects IN and OUT naming one file, and
 * decodes the eight permission characters into engine flags. The engine then writes an encrypted
 * copy of IN at the requested level into a TFileReplacement work file, which is committed over OUT
 * only on success. Afterwards the engine's FailureCode separates a file error (status 2) from a
 * refusal of IN (status 1).
 */
#include "tools/foldant-pdf/encrypt_command.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "merge/permission_code.h"
#include "pdf/crypto/pdf_crypt.h"
#include "pdf/pdf_library.h"
#include "platform/windows1252.h"
#include "util/file_replacement.h"

namespace foldant {

namespace {

constexpr int kCopied = 0;
constexpr int kRefused = 1;
constexpr int kFailed = 2;
// The number of characters --permissions must have.
constexpr size_t kPermissionLength = 8;

struct EncryptRequest {
    std::string output;
    std::string input;
    // -1 means "not given", and because ParseArguments rejects a negative level, --level is
    // effectively required.
    int level = -1;
    // By default all eight permission characters are '1'.
    std::string permissions = "11111111";
};

// Accepts exactly one digit that IsProtectionLevel approves, so "10", "a" and "" all fail.
std::optional<int> ParseLevel(const std::string& text) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9' || !IsProtectionLevel(text[0] - '0')) {
        return std::nullopt;
    }
    return text[0] - '0';
}

// A bad --level value fails the whole parse at once. --permissions is checked only for its length
// here, so "1010" (four characters) fails, while any eight characters pass on to
// DecodePermissions.
std::optional<EncryptRequest> ParseArguments(const std::vector<std::string>& arguments) {
    EncryptRequest request;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "-o" && hasValue) {
            request.output = arguments[++i];
        } else if (argument == "--level" && hasValue) {
            const std::optional<int> level = ParseLevel(arguments[++i]);
            if (!level) {
                return std::nullopt;
            }
            request.level = *level;
        } else if (argument == "--permissions" && hasValue) {
            request.permissions = arguments[++i];
        } else if (argument.empty() || argument[0] == '-' || !request.input.empty()) {
            return std::nullopt;
        } else {
            request.input = argument;
        }
    }
    if (request.output.empty() || request.input.empty() || request.level < 0 ||
        request.permissions.size() != kPermissionLength) {
        return std::nullopt;
    }
    return request;
}

// The eight characters read as the start of a permission code that asks for 128 bits, the
// level at which all eight are read.
TPermissionRequest DecodePermissions(const std::string& eight) {
    TPermissionRequest request;
    DecodePermissionCode(eight + "1", request);
    return request;
}

// Codes not listed here, apart from kNotWritten, which RunEncrypt handles first, get the generic
// "could not be copied".
const char* RefusalReason(TPdfLibrary::Refusal failureCode) {
    switch (failureCode) {
        case TPdfLibrary::kEncrypted:
            return "is encrypted";
        case TPdfLibrary::kNotReadable:
            return "is not a PDF or too damaged to read";
        case TPdfLibrary::kSigned:
            return "is signed, its signatures would break";
        default:
            return "could not be copied";
    }
}

}  // namespace

int RunEncrypt(const std::vector<std::string>& arguments) {
    const std::optional<EncryptRequest> request = ParseArguments(arguments);
    if (!request) {
        std::fprintf(stderr, "usage: foldant-pdf %s\n", kEncryptUsage);
        return kFailed;
    }
    // The engine replaces the output before it reads the input, so one file as both would
    // lose its content.
    std::error_code ignored;
    // Any error from equivalent, for example when OUT does not exist yet, leaves the result false,
    // so the copy goes ahead.
    if (std::filesystem::equivalent(request->input, request->output, ignored)) {
        std::fprintf(stderr, "foldant-pdf encrypt: IN and OUT are the same file\n");
        return kFailed;
    }
    // The permissions are decoded before the engine is created, because EncryptedCopy takes the
    // two flag sets separately.
    const TPermissionRequest permissions = DecodePermissions(request->permissions);
    TPdfLibraryEx engine;
    try {
        // OUT is replaced only by a complete copy, so a refusal or a full disk leaves it as it was.
        TFileReplacement replacement(Utf8ToAnsi(request->output));
        if (engine.EncryptedCopy(Utf8ToAnsi(request->input), replacement.WorkFile(),
                                 permissions.PermissionFlags, permissions.ExtraFlags,
                                 static_cast<uint8_t>(request->level))) {
            if (replacement.Commit() == TFileReplacement::Result::Replaced) {
                return kCopied;
            }
            std::fprintf(stderr, "foldant-pdf encrypt: cannot write %s\n", request->output.c_str());
            return kFailed;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "foldant-pdf encrypt: %s\n", error.what());
        return kFailed;
    }
    // The work file could not be written, so this is a file error and not a refusal of IN.
    if (engine.FailureCode == TPdfLibrary::kNotWritten) {
        std::fprintf(stderr, "foldant-pdf encrypt: cannot write %s\n", request->output.c_str());
        return kFailed;
    }
    std::fprintf(stderr, "foldant-pdf encrypt: %s %s\n", request->input.c_str(),
                 RefusalReason(engine.FailureCode));
    return kRefused;
}

}  // namespace foldant
