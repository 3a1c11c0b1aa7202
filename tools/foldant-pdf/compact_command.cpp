/*
 * Runs the compact command. It parses the arguments into a request, has the PDF engine write a
 * compacted copy of IN into the work file of a TFileReplacement for OUT, and commits that work
 * file only when the engine reports success. When the engine fails, its FailureCode decides
 * between a file error (status 2) and a refusal of IN (status 1), and the reason goes to stderr.
 */
#include "tools/foldant-pdf/compact_command.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "pdf/pdf_library.h"
#include "platform/windows1252.h"
#include "util/file_replacement.h"

namespace foldant {

namespace {

// Exit statuses, in the same order as in kCompactUsage's documentation.
constexpr int kWritten = 0;
constexpr int kRefused = 1;
constexpr int kFailed = 2;

struct CompactRequest {
    std::string output;
    std::string input;
    bool objectStreams = true;
};

// Accepts exactly one positional input. A second one, an empty word or any other dash word returns
// nullopt. A trailing -o has no value, so it falls through to the dash test and also fails. When
// both object-stream flags are given, the last one wins.
std::optional<CompactRequest> ParseArguments(const std::vector<std::string>& arguments) {
    CompactRequest request;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-o" && i + 1 < arguments.size()) {
            request.output = arguments[++i];
        } else if (argument == "--object-streams" || argument == "--no-object-streams") {
            request.objectStreams = argument == "--object-streams";
        } else if (argument.empty() || argument[0] == '-' || !request.input.empty()) {
            return std::nullopt;
        } else {
            request.input = argument;
        }
    }
    if (request.output.empty() || request.input.empty()) {
        return std::nullopt;
    }
    return request;
}

}  // namespace

int RunCompact(const std::vector<std::string>& arguments) {
    const std::optional<CompactRequest> request = ParseArguments(arguments);
    if (!request) {
        std::fprintf(stderr, "usage: foldant-pdf %s\n", kCompactUsage);
        return kFailed;
    }
    TPdfLibraryEx engine;
    engine.ObjectStreams = request->objectStreams;
    try {
        TFileReplacement replacement(Utf8ToAnsi(request->output));
        // The engine takes ANSI paths, and it writes only to the work file, never to OUT directly.
        if (engine.CompactFile(Utf8ToAnsi(request->input), replacement.WorkFile())) {
            if (replacement.Commit() == TFileReplacement::Result::Replaced) {
                return kWritten;
            }
            std::fprintf(stderr, "foldant-pdf compact: cannot write %s\n", request->output.c_str());
            return kFailed;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "foldant-pdf compact: %s\n", error.what());
        return kFailed;
    }
    // The work file could not be written, so this is a file error and not a refusal of IN.
    if (engine.FailureCode == TPdfLibrary::kNotWritten) {
        std::fprintf(stderr, "foldant-pdf compact: cannot write %s\n", request->output.c_str());
        return kFailed;
    }
    // Any failure code not tested below keeps this default reason.
    const char* reason = "is not a PDF or too damaged to read";
    if (engine.FailureCode == TPdfLibrary::kEncrypted) {
        reason = "is encrypted";
    } else if (engine.FailureCode == TPdfLibrary::kSigned) {
        reason = "is signed, its signatures would break";
    }
    std::fprintf(stderr, "foldant-pdf compact: %s %s\n", request->input.c_str(), reason);
    return kRefused;
}

}  // namespace foldant
