// Signed documents through the programs a user starts: a join never breaks a signature. Signed
// files are made here with poppler's pdfsig and a throw-away self-signed certificate from NSS's
// certutil; pdfsig, qpdf and pdftoppm judge the results.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/windows1252.h"
#include "tests/app/app_test_support.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using apptest::TestFolder;
using testing::CommandOutput;
using testing::CommandStatus;
using testing::ShellQuoted;

// Checks, by running the foldant-pdf, foldant and foldant-host programs as child processes, that
// joins and other commands never change a signed or certified file's signed bytes. A signed first
// file gets the other files appended as a new revision, while signed later files, certified first
// files and rewriting commands on signed input are refused. A single Signer, made on first use and
// kept for the whole process, creates signed inputs with pdfsig and reads the signature verdicts
// before and after. The fixture skips every test when a tool, the test certificate or the corpus
// is missing. ExpectJoinKeepsSignatures bundles the checks for a signed first file; the last two
// tests go through the host's respond conversation with the module.
std::string CorpusFile(const std::string& name) {
    return testing::CorpusPdf(name).string();
}

// The programs under test; FOLDANT_TEST_PROGRAMS names another build's folder of programs, to
// run the same checks against it.
std::string Program(const std::string& name) {
    // A set, non-empty FOLDANT_TEST_PROGRAMS wins; otherwise the programs come from this build's
    // bin folder.
    const char* other = std::getenv("FOLDANT_TEST_PROGRAMS");
    return (other != nullptr && *other != '\0' ? std::string(other)
                                               : std::string(FOLDANT_BINARY_DIR) + "/bin") +
           "/" + name;
}

struct CommandRun {
    // The value -1 remains when the shell did not exit normally.
    int exitCode = -1;
    std::string out;
    std::string err;
};

CommandRun RunFoldantPdf(const TestFolder& folder, const std::vector<std::string>& arguments) {
    // Each run is bounded by timeout 120, and every argument is shell-quoted, so paths with spaces
    // or non-ASCII bytes arrive as one argument each.
    std::string command = "timeout 120 " + ShellQuoted(Program("foldant-pdf"));
    for (const std::string& argument : arguments) {
        command += " " + ShellQuoted(argument);
    }
    // Output and errors go to two files in the test folder, which every run overwrites, and are
    // read back whole.
    const std::string out = folder.Path("run-out.txt");
    const std::string err = folder.Path("run-err.txt");
    const int status =
        std::system((command + " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err)).c_str());
    // WIFEXITED is false when a signal ended the shell, which gives -1 instead of a status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, apptest::ReadWholeFile(out),
            apptest::ReadWholeFile(err)};
}

int PagesOf(const std::string& file) {
    // pdfinfo's Pages line is stripped to its digits. No digits, as for a file pdfinfo cannot
    // read, gives -1, so a failed count never matches a real one.
    const std::string text =
        CommandOutput("pdfinfo " + ShellQuoted(file) + " | grep '^Pages:' | tr -dc 0-9");
    return text.empty() ? -1 : std::atoi(text.c_str());
}

// Each page rendered at a low resolution, as pdftoppm draws it.
std::vector<std::string> Rendered(const std::string& file, int firstPage, int lastPage,
                                  const std::string& scratch) {
    std::vector<std::string> pages;
    // Each page is rendered alone with -f and -l equal and -singlefile, so pdftoppm writes
    // stem.ppm without a page suffix. Its bytes are kept and the file removed, and a page that did
    // not render gives an empty string.
    for (int page = firstPage; page <= lastPage; ++page) {
        const std::string stem = scratch + "-" + std::to_string(page);
        CommandStatus("pdftoppm -r 24 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                      " -singlefile " + ShellQuoted(file) + " " + ShellQuoted(stem));
        pages.push_back(apptest::ReadWholeFile(stem + ".ppm"));
        fs::remove(stem + ".ppm");
    }
    return pages;
}

// Whether the file's newest cross-reference section is a stream rather than a table.
bool LastSectionIsStream(const std::string& file) {
    const std::string bytes = apptest::ReadWholeFile(file);
    // The function reads the offset after the last startxref and looks at the bytes there: a table
    // starts with the xref keyword, and anything else counts as a stream. Without startxref, it
    // returns false.
    const size_t marker = bytes.rfind("startxref");
    if (marker == std::string::npos) {
        return false;
    }
    // The +9 skips the nine letters of startxref, and atoll skips the line break before the
    // number; for example, "startxref\n1234" gives offset 1234.
    const long long offset = std::atoll(bytes.c_str() + marker + 9);
    return bytes.compare(static_cast<size_t>(offset), 4, "xref") != 0;
}

// A throw-away signer: an NSS database holding one self-signed certificate, made once for all
// tests of this file.
class Signer {
  public:
    // None, with the reason in `why`, when the tools are missing.
    static const Signer* Get(std::string& why) {
        // Make runs only at the first call and writes its reason into the static why_. Every later
        // call copies out the same reason, so all tests skip with one message.
        static std::optional<Signer> signer = Make(why_);
        why = why_;
        return signer ? &*signer : nullptr;
    }

    Signer() = default;
    // Clearing the source's path means a moved-from Signer, such as the local in Make, deletes no
    // database when it is destroyed; only the Signer kept in the static optional removes it.
    Signer(Signer&& other) noexcept : database_(std::move(other.database_)) {
        other.database_.clear();
    }
    Signer& operator=(Signer&&) = delete;
    // The database goes with the last test of the program.
    ~Signer() {
        // This runs for the static Signer at program exit; the error code keeps a failed removal
        // from throwing out of the destructor.
        if (!database_.empty()) {
            std::error_code ignored;
            fs::remove_all(database_, ignored);
        }
    }

    // Adds a signature (a new revision) to `in`, written to `out`.
    bool Sign(const std::string& in, const std::string& out) const {
        // Signing succeeds only when pdfsig exits with 0 and the output file exists; pdfsig signs
        // with the certificate that Make stored under the nickname signer.
        return CommandStatus("pdfsig -add-signature -nssdir sql:" + ShellQuoted(database_) +
                             " -nick signer " + ShellQuoted(in) + " " + ShellQuoted(out)) == 0 &&
               fs::exists(out);
    }

    // What pdfsig says of each signature's validity, in order.
    std::vector<std::string> Validations(const std::string& file) const {
        // pdfsig's validation lines are kept in its order, and an unsigned file gives an empty
        // vector, which callers treat as having no signature.
        const std::string text =
            CommandOutput("pdfsig -nssdir sql:" + ShellQuoted(database_) + " " + ShellQuoted(file) +
                          " | grep 'Signature Validation:'");
        std::vector<std::string> lines;
        size_t start = 0;
        // The text is split at newlines: a last line without one is still taken, and a trailing
        // newline adds no empty entry. For example, "a\nb\n" gives two lines.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

  private:
    static std::optional<Signer> Make(std::string& why) {
        // Every tool the tests call must be installed, and the first missing one becomes the
        // reason for skipping.
        for (const char* tool : {"pdfsig", "certutil", "qpdf", "pdftoppm", "pdfinfo"}) {
            if (!apptest::FindProgram(tool)) {
                why = std::string("skipped: ") + tool +
                      " is not installed (poppler-utils, libnss3-tools, qpdf)";
                return std::nullopt;
            }
        }
        Signer signer;
        // A random number in the folder name keeps separate runs apart; the folder is emptied
        // first in case that name already exists.
        signer.database_ = (fs::temp_directory_path() /
                            ("foldant-signer-" + std::to_string(std::random_device{}())))
                               .string();
        fs::remove_all(signer.database_);
        fs::create_directories(signer.database_);
        const std::string db = "sql:" + ShellQuoted(signer.database_);
        // certutil -z reads this file as the random seed for the key it generates.
        const std::string noise = signer.database_ + "/noise";
        // Three steps run in order: a database with an empty password, 64 random bytes of noise,
        // then a self-signed RSA certificate under the nickname signer. A failure in any step
        // makes every test skip.
        if (CommandStatus("certutil -N -d " + db + " --empty-password") != 0 ||
            CommandStatus("head -c 64 /dev/urandom >" + ShellQuoted(noise)) != 0 ||
            CommandStatus("certutil -S -d " + db +
                          " -n signer -s 'CN=Foldant Test Signer' -x -t CT,C,C -k rsa -g 2048"
                          " -v 12 --keyUsage digitalSignature,nonRepudiation -z " +
                          ShellQuoted(noise)) != 0) {
            why = "skipped: certutil could not make a test certificate";
            return std::nullopt;
        }
        return signer;
    }

    static inline std::string why_;
    std::string database_;
};

class SignedDocuments : public ::testing::Test {
  protected:
    // The signer check comes first, so a missing tool is reported before a missing corpus, and
    // both skips happen before any test body runs.
    void SetUp() override {
        std::string why;
        signer_ = Signer::Get(why);
        if (signer_ == nullptr) {
            GTEST_SKIP() << why;
        }
        if (!testing::CorpusAvailable()) {
            GTEST_SKIP() << testing::CorpusMissing();
        }
    }

    // Joins `first` with `others` (plain and compact) and checks what a signed first file must
    // give: its bytes unchanged at the start, every signature judged as before, a section of
    // the kind of its last one, all pages, a clean file and every page drawn as in its input.
    void ExpectJoinKeepsSignatures(const TestFolder& folder, const std::string& first,
                                   const std::vector<std::string>& others) {
        // The verdicts, original bytes and page total are taken once before the loop, because both
        // runs must match the same input.
        const std::vector<std::string> before = signer_->Validations(first);
        ASSERT_FALSE(before.empty()) << first << " carries no signature";
        const std::string original = apptest::ReadWholeFile(first);
        int pages = PagesOf(first);
        for (const std::string& other : others) {
            pages += PagesOf(other);
        }
        // The join runs once plain and once with --compact, each into its own output file, with a
        // scoped trace naming the pass.
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(first + (compact ? " compact" : " plain"));
            const std::string out = folder.Path(compact ? "joined-compact.pdf" : "joined.pdf");
            std::vector<std::string> arguments = {"join", "-o", out, first};
            arguments.insert(arguments.end(), others.begin(), others.end());
            if (compact) {
                arguments.push_back("--compact");
            }
            const CommandRun run = RunFoldantPdf(folder, arguments);
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            const std::string joined = apptest::ReadWholeFile(out);
            EXPECT_GT(joined.size(), original.size());
            // The joined file must begin with every byte of the signed one, so the other files can
            // only have been appended as a new revision.
            EXPECT_EQ(joined.compare(0, original.size(), original), 0)
                << "the signed bytes were rewritten";
            EXPECT_EQ(signer_->Validations(out), before);
            // The appended section must be the same kind, table or stream, as the input's last
            // section.
            EXPECT_EQ(LastSectionIsStream(out), LastSectionIsStream(first));
            EXPECT_EQ(PagesOf(out), pages);
            EXPECT_EQ(CommandStatus("qpdf --check " + ShellQuoted(out)), 0);
            // The expected renderings are the first file's pages followed by each other file's
            // pages in argument order; scratch names are derived from out, so the two passes do
            // not collide.
            std::vector<std::string> expected = Rendered(first, 1, PagesOf(first), out + "-in");
            for (const std::string& other : others) {
                for (std::string& page : Rendered(other, 1, PagesOf(other), out + "-other")) {
                    expected.push_back(std::move(page));
                }
            }
            const std::vector<std::string> drawn = Rendered(out, 1, pages, out + "-out");
            ASSERT_EQ(drawn.size(), expected.size());
            for (size_t page = 0; page < drawn.size(); ++page) {
                EXPECT_FALSE(drawn[page].empty());
                // The pages are compared with == instead of EXPECT_EQ, so a failure prints the
                // page number and not the image bytes.
                EXPECT_TRUE(drawn[page] == expected[page]) << "page " << page + 1 << " differs";
            }
        }
    }

    std::string Signed(const TestFolder& folder, const std::string& input, const std::string& name,
                       int times = 1) {
        // Each pass signs the previous result into name-k.pdf and returns the last path. For
        // example, times 2 signs into name-1.pdf and then name-2.pdf, which then carries two
        // signatures. A failed signing is recorded as an expectation failure, but the chain goes
        // on.
        std::string current = input;
        for (int k = 1; k <= times; ++k) {
            const std::string next = folder.Path(name + "-" + std::to_string(k) + ".pdf");
            EXPECT_TRUE(signer_->Sign(current, next)) << current;
            current = next;
        }
        return current;
    }

    const Signer* signer_ = nullptr;
};

// A certified document: a signature whose reference names the document's modification
// detection with permission `permission`, named from the catalog's "Perms" too when `perms`.
std::string CertifiedDocument(int permission, bool perms) {
    // This builds a one-page document whose AcroForm field, object 4, points at signature object
    // 5, with SigFlags 3. When perms is set, the catalog's Perms also names object 5 as DocMDP.
    // The signature's reference carries a DocMDP transform with P set to permission, while its
    // ByteRange and Contents are fixed.
    const std::string p = std::to_string(permission);
    return testing_pdf::DocumentOfPages(
        1,
        "/AcroForm << /Fields [ 4 0 R ] /SigFlags 3 >>" +
            (perms ? std::string(" /Perms << /DocMDP 5 0 R >>") : std::string()),
        {"<< /FT /Sig /T (Author) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] "
         "/P 3 0 R /F 132 >>",
         "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
         "/ByteRange [0 100 300 50] /Contents <00> /Reference [ << /Type /SigRef "
         "/TransformMethod /DocMDP /TransformParams << /Type /TransformParams /P " +
             p + " /V /1.2 >> >> ] >>"});
}

TEST_F(SignedDocuments, ASignedFirstFileTakesTheOthersAsARevisionOfItsOwn) {
    TestFolder folder;
    const std::string plain = folder.Sample("Lieferschein 2026-0815.pdf", "plain.pdf");
    const std::string form = CorpusFile("j-form_two_pages.pdf");
    // Last section a table, signed once and twice, and one whose last section is a stream.
    const std::string table = Signed(folder, CorpusFile("j-Embedded_font.pdf"), "table");
    const std::string twice = Signed(folder, CorpusFile("j-Embedded_font.pdf"), "twice", 2);
    const std::string stream = Signed(folder, CorpusFile("j-bug1782564.pdf"), "stream");
    ASSERT_FALSE(LastSectionIsStream(table));
    ASSERT_TRUE(LastSectionIsStream(stream));
    ASSERT_EQ(signer_->Validations(twice).size(), 2u);
    for (const std::string& first : {table, twice, stream}) {
        ExpectJoinKeepsSignatures(folder, first, {plain, form});
    }
}

TEST_F(SignedDocuments, SignedFilesOfTheCorpusKeepTheirSignatures) {
    TestFolder folder;
    const std::string plain = folder.Sample("Rechnung 2026-0815.pdf", "plain.pdf");
    // Corpus files that arrive already signed are each joined with a plain file and a two-page
    // form file.
    for (const char* name :
         {"q-digitally-signed.pdf", "j-signed_verified.pdf", "j-issue16553.pdf"}) {
        ExpectJoinKeepsSignatures(folder, CorpusFile(name),
                                  {plain, CorpusFile("j-form_two_pages.pdf")});
    }
}

TEST_F(SignedDocuments, SignedLaterFilesAreRefusedAndTheOthersJoined) {
    TestFolder folder;
    const std::string first = folder.Sample("Rechnung 2026-0815.pdf", "first.pdf");
    const std::string plain = folder.Sample("Lieferschein 2026-0815.pdf", "plain.pdf");
    const std::string second = Signed(folder, CorpusFile("j-Embedded_font.pdf"), "second");
    const std::string third = CorpusFile("q-digitally-signed.pdf");
    // A signature value without byte ranges signs nothing: the file is joined, the value is not.
    const std::string half = folder.Text(
        "half.pdf", testing_pdf::DocumentOfPages(
                        1, "/AcroForm << /Fields [ 4 0 R ] >>",
                        {"<< /FT /Sig /T (Half) /V 5 0 R /Type /Annot /Subtype /Widget /Rect "
                         "[0 0 9 9] /P 3 0 R >>",
                         "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /Contents <3000> >>"}));
    // pdfsig still lists this value as a signature, yet the join is expected to take the file.
    ASSERT_FALSE(signer_->Validations(half).empty());
    const std::string out = folder.Path("out.pdf");
    // The report gives one line per later file in argument order, with the refused signed files
    // showing their reason; any refusal makes the exit code 1.
    const CommandRun run =
        RunFoldantPdf(folder, {"join", "-o", out, first, second, plain, third, half});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "not joined " + second + ": signed, its signatures would break\njoined " +
                           plain + "\nnot joined " + third +
                           ": signed, its signatures would break\njoined " + half + "\n");
    // The output is still written, holding first, plain and the half file's single page, but not
    // the refused files.
    EXPECT_EQ(PagesOf(out), PagesOf(first) + PagesOf(plain) + 1);
    EXPECT_TRUE(signer_->Validations(out).empty()) << "a copied signature no longer verifies";
    EXPECT_EQ(CommandStatus("qpdf --check " + ShellQuoted(out)), 0);
}

TEST_F(SignedDocuments, ACertifiedFirstFileIsNotChangedAtAnyPermission) {
    TestFolder folder;
    const std::string plain = folder.Sample("Lieferschein 2026-0815.pdf", "plain.pdf");
    // Permissions 1 to 3, each with and without the catalog's Perms entry, must all be refused,
    // with no output file written.
    for (int permission = 1; permission <= 3; ++permission) {
        for (const bool perms : {true, false}) {
            const std::string first =
                folder.Text("certified.pdf", CertifiedDocument(permission, perms));
            const std::string out = folder.Path("out.pdf");
            const CommandRun run = RunFoldantPdf(folder, {"join", "-o", out, first, plain});
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_NE(run.out.find("not joined " + first + ": certified, changes not allowed"),
                      std::string::npos)
                << run.out;
            EXPECT_FALSE(fs::exists(out));
            // check must report the permission read from the signature's DocMDP reference.
            const CommandRun check = RunFoldantPdf(folder, {"check", first});
            EXPECT_NE(check.out.find("certified: permission " + std::to_string(permission)),
                      std::string::npos)
                << check.out;
        }
    }
}

TEST_F(SignedDocuments, NothingElseRewritesASignedFile) {
    TestFolder folder;
    const std::string signedFile = Signed(folder, CorpusFile("j-Embedded_font.pdf"), "signed");
    const std::string plain = folder.Sample("Lieferschein 2026-0815.pdf", "plain.pdf");
    const std::string out = folder.Path("out.pdf");
    // These commands, compact, encrypt and a join with permissions, must each refuse a signed
    // input with a message that mentions signed, and must write no output.
    const std::vector<std::vector<std::string>> commands = {
        {"compact", "-o", out, signedFile},
        {"encrypt", "-o", out, "--level", "2", signedFile},
        {"join", "--permissions", "111111111", "-o", out, signedFile, plain},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const CommandRun run = RunFoldantPdf(folder, command);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find("signed"), std::string::npos) << run.out << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(SignedDocuments, CheckListsEachSignature) {
    TestFolder folder;
    const std::string twice = Signed(folder, CorpusFile("j-Embedded_font.pdf"), "twice", 2);
    const CommandRun run = RunFoldantPdf(folder, {"check", twice});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("signatures: 2\n"), std::string::npos) << run.out;
    // The field names come from pdfsig's own listing, so check's output is matched against names
    // the test does not choose.
    const std::string names =
        CommandOutput("pdfsig " + ShellQuoted(twice) + " | sed -n 's/.*Signature Field Name: //p'");
    size_t start = 0;
    int seen = 0;
    while (start < names.size()) {
        const size_t end = names.find('\n', start);
        const std::string name = names.substr(start, end - start);
        EXPECT_NE(run.out.find("signature: " + name +
                               ", adbe.pkcs7.detached, covers its whole revision\n"),
                  std::string::npos)
            << run.out;
        ++seen;
        // A last name without a newline gives end npos, which ends the loop after that name has
        // been checked.
        start = end == std::string::npos ? names.size() : end + 1;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_NE(run.out.find("certified: no\n"), std::string::npos);
    // Byte ranges that end nowhere near an end-of-file marker cover no revision.
    const std::string certified = folder.Text("certified.pdf", CertifiedDocument(2, true));
    const CommandRun other = RunFoldantPdf(folder, {"check", certified});
    EXPECT_NE(other.out.find("signature: Author, adbe.pkcs7.detached, does not cover its whole "
                             "revision\ncertified: permission 2\n"),
              std::string::npos)
        << other.out;
}

// The module's response conversation, as the suite starts it.
class SignedDocumentsInTheModule : public SignedDocuments {
  protected:
    void SetUp() override {
        // GTEST_SKIP in the base SetUp returns only from that function, so UseNoDisplay runs even
        // then, while the test body is still skipped.
        SignedDocuments::SetUp();
        apptest::UseNoDisplay();
    }

    apptest::ProgramRun Respond(const TestFolder& folder, const std::string& target,
                                const std::vector<std::string>& copies) {
        // The host and module come from the same folder that Program picks, so
        // FOLDANT_TEST_PROGRAMS redirects both.
        std::vector<std::string> arguments = {"respond", "--module", Program("foldant"), "--target",
                                              target};
        arguments.insert(arguments.end(), copies.begin(), copies.end());
        return apptest::RunProgram(Program("foldant-host"), arguments, folder);
    }
};

TEST_F(SignedDocumentsInTheModule, ASignedTargetKeepsItsSignaturesAndSignedCopiesStayInTheMail) {
    TestFolder folder;
    const std::string target = Signed(folder, CorpusFile("j-Embedded_font.pdf"), "target");
    const std::string original = apptest::ReadWholeFile(target);
    const std::vector<std::string> before = signer_->Validations(target);
    const std::string plain = folder.Sample("Lieferschein 2026-0815.pdf", "plain.pdf");
    const std::string signedCopy = Signed(folder, CorpusFile("j-bug1782564.pdf"), "copy");
    // The expected total counts only the plain copy's pages, since the signed copy is left in the
    // mail, as the report that replaces only plain shows.
    const int pages = PagesOf(target) + PagesOf(plain);

    const apptest::ProgramRun run = Respond(folder, target, {signedCopy, plain});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("replaces 1 attachment(s):\n  " + AnsiToUtf8(plain) + "\n"),
              std::string::npos)
        << run.output;
    const std::string joined = apptest::ReadWholeFile(target);
    // The target must still begin with its original signed bytes, and its signatures must be
    // judged as they were before.
    EXPECT_EQ(joined.compare(0, original.size(), original), 0);
    EXPECT_EQ(signer_->Validations(target), before);
    EXPECT_EQ(PagesOf(target), pages);
    EXPECT_EQ(CommandStatus("qpdf --check " + ShellQuoted(target)), 0);
}

TEST_F(SignedDocumentsInTheModule, ACertifiedTargetStaysAsItWas) {
    TestFolder folder;
    const std::string target = folder.Text("certified.pdf", CertifiedDocument(3, true));
    const std::string original = apptest::ReadWholeFile(target);
    const std::string plain = folder.Sample("Lieferschein 2026-0815.pdf", "plain.pdf");
    const std::string other = folder.Sample("Rechnung 2026-0815.pdf", "other.pdf");

    // Neither copy may appear in the report, but the refusal reason must, and the target's bytes
    // must stay unchanged, while the conversation still ends with exit code 0.
    const apptest::ProgramRun run = Respond(folder, target, {plain, other});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find(AnsiToUtf8(plain) + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(AnsiToUtf8(other) + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("certified, changes not allowed"), std::string::npos) << run.output;
    EXPECT_EQ(apptest::ReadWholeFile(target), original);
}

}  // namespace
}  // namespace foldant
