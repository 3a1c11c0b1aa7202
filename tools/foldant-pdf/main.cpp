// foldant-pdf: the PDF engine from the command line.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/io/pdf_error.h"
#include "pdf/io/wide_file_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/document_features.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/signatures.h"
#include "pdf/read/smart_pdf_reader.h"
#include "platform/file_stream.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/windows1252.h"
#include "tools/foldant-pdf/compact_command.h"
#include "tools/foldant-pdf/encrypt_command.h"
#include "tools/foldant-pdf/join_command.h"

namespace {

using foldant::TSmartPDFReader;

// Exit status for usage errors, and also for exceptions that escape a command into main.
constexpr int kExitUsage = 2;
// For a command that checks its own arguments.
constexpr size_t kAnyCount = static_cast<size_t>(-1);

// One row of the dispatch table. main checks minArguments and maxArguments before it calls run.
struct Command {
    std::string_view name;
    std::string_view usage;
    size_t minArguments;
    size_t maxArguments;
    int (*run)(const std::vector<std::string>& arguments);
};

// Counts the numbers 1..ObjectCount that yield no object. The objects go into a scratch store
// that is renewed regularly, so memory stays flat however large the file is.
int32_t CountUnreadable(TSmartPDFReader& reader) {
    // The counter is int32_t like ObjectCount, and it can never exceed that count.
    int32_t unreadable = 0;
    auto scratch = std::make_unique<foldant::TPDFStructure>();
    for (int32_t n = 1; n <= reader.ObjectCount(); ++n) {
        // A null result from GetObject is what counts an object number as unreadable.
        if (reader.GetObject(n, scratch.get()) == nullptr) {
            ++unreadable;
        }
        // The store is replaced once it holds more than 100 objects. The old store is freed by
        // unique_ptr, and objects later in the loop go into the new one.
        if (scratch->Count() > 100) {
            scratch = std::make_unique<foldant::TPDFStructure>();
        }
    }
    return unreadable;
}

// Each signature on a line of its own, so a user sees what a join would keep.
void PrintSignatures(TSmartPDFReader& reader) {
    // The count line comes first so that a file with no signatures still prints one line, and the
    // certification line always follows.
    const foldant::TSignatures signatures = foldant::ReadSignatures(reader);
    std::printf("signatures: %zu\n", signatures.Items.size());
    for (const foldant::TSignature& signature : signatures.Items) {
        std::printf("signature: %s, %s%s, %s\n", signature.FieldName.c_str(),
                    signature.SubFilter.empty() ? "no SubFilter" : signature.SubFilter.c_str(),
                    signature.TimeStamp ? " (document timestamp)" : "",
                    signature.CoversRevision ? "covers its whole revision"
                                             : "does not cover its whole revision");
    }
    if (signatures.Certified) {
        // The permission value is printed only for a certified file.
        std::printf("certified: permission %d\n", signatures.Permission);
    } else {
        std::printf("certified: no\n");
    }
}

// The engine says only "Error" when a file cannot be opened; the user wants to know why.
[[noreturn]] void ThrowOpenError(const std::string& utf8Path) {
    // If the probe opens the file without an OS error, the message stays a bare "Error". An
    // exception of any other type from the probe propagates instead of the runtime_error.
    std::string reason = "Error";
    try {
        foldant::platform::FileStream::Open(
            foldant::Utf8ToUtf16(utf8Path), foldant::platform::FileAccess::Read,
            foldant::platform::FileShare::ReadWrite, foldant::platform::FileCreation::OpenExisting);
    } catch (const foldant::platform::OsError& error) {
        reason += ": " + foldant::platform::SystemErrorText(error.Errno());
    }
    throw std::runtime_error(reason);
}

// main guarantees exactly one argument. The report is printed line by line, and the exit status is
// 0 only when the reader has no failure code and ReadsWhole also accepts the file.
int RunCheck(const std::vector<std::string>& arguments) {
    const std::u16string path = foldant::Utf8ToUtf16(arguments[0]);
    std::unique_ptr<foldant::TWideFileStream> opened;
    try {
        opened =
            std::make_unique<foldant::TWideFileStream>(path, foldant::TWideFileStream::kModeRead);
    } catch (const foldant::PdfError&) {
        // The runtime_error from ThrowOpenError reaches main's catch, which prints the command
        // line with it and exits 2.
        ThrowOpenError(arguments[0]);
    }
    foldant::TWideFileStream& file = *opened;
    TSmartPDFReader reader(file);
    // Both counts walk the whole file, so they are computed before any output is printed.
    const int32_t unreadable = CountUnreadable(reader);
    const int32_t pages = foldant::CountPages(reader);
    std::printf("version: %s\n", reader.Version.c_str());
    std::printf("failure: %d\n", reader.FailureCode);
    std::printf("encrypted: %s\n", reader.Encrypted ? "yes" : "no");
    std::printf("objects: %d\n", reader.ObjectCount());
    std::printf("unreadable: %d\n", unreadable);
    std::printf("pages: %d\n", pages);
    PrintSignatures(reader);
    const foldant::TDocumentFeatures features = foldant::ReadDocumentFeatures(reader);
    std::printf("labels: %s\n", features.Labels ? "yes" : "no");
    std::printf("tagged: %s\n", features.Tagged ? "yes" : "no");
    std::printf("layers: %s\n", features.Layers ? "yes" : "no");
    std::printf("attached files: %d\n", features.AttachedFiles);
    foldant::TSmartPDFDocument document(reader);
    std::printf("need appearances: %s\n", document.NeedAppearances() ? "yes" : "no");
    std::printf("fields without appearance: %d\n", document.WidgetsWithoutAppearance());
    // A file the join would refuse is not sound, whatever its cross-reference data says.
    const bool whole = foldant::TPdfLibrary::ReadsWhole(file);
    return reader.FailureCode == 0 && whole ? 0 : 1;
}

// Row order is the order of the usage lines. join, encrypt and compact take any count because they
// parse their own arguments.
const Command kCommands[] = {
    {"check", "check FILE", 1, 1, RunCheck},
    {"join", foldant::kJoinUsage, 0, kAnyCount, foldant::RunJoin},
    {"encrypt", foldant::kEncryptUsage, 0, kAnyCount, foldant::RunEncrypt},
    {"compact", foldant::kCompactUsage, 0, kAnyCount, foldant::RunCompact},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const Command& command : kCommands) {
        // A string_view need not be null-terminated, so its length is passed explicitly.
        std::fprintf(out, "  foldant-pdf %.*s\n", static_cast<int>(command.usage.size()),
                     command.usage.data());
    }
}

int Usage() {
    PrintUsage(stderr);
    return kExitUsage;
}

}  // namespace

// Dispatches the first word to a row of kCommands, and falls back to the usage text for a missing
// or unknown command.
int main(int argc, char** argv) {
    foldant::platform::Utf8Arguments utf8(argc, argv);
    argc = utf8.Count();
    argv = utf8.Values();
    if (argc < 2) {
        return Usage();
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h") {
        PrintUsage(stdout);
        // Help exits 1 when stdout cannot be flushed.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    for (const Command& command : kCommands) {
        if (command.name != name) {
            continue;
        }
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        // For check, any count other than one goes to the usage text.
        if (arguments.size() < command.minArguments || arguments.size() > command.maxArguments) {
            return Usage();
        }
        try {
            return command.run(arguments);
        } catch (const std::exception& error) {
            // The command line is rebuilt so that the error line shows the command and arguments
            // that failed, for example "foldant-pdf check a.pdf: Error: ...".
            std::string context = argv[1];
            for (const std::string& argument : arguments) {
                context += ' ' + argument;
            }
            std::fprintf(stderr, "foldant-pdf %s: %s\n", context.c_str(), error.what());
            return kExitUsage;
        }
    }
    // No row matched the first word.
    return Usage();
}
