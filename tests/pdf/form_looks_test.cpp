/*
 * Joins a form that leaves drawing its fields to the reader (/NeedAppearances true) with a form
 * whose fields carry their own looks, and checks the output with outside tools. The two forms are
 * written as PDF text through PdfBuilder, saved to a fresh temporary folder per test, and joined
 * by TPdfLibraryEx::JoinFiles in both orders, with and without Compact. pdftoppm renders are
 * compared byte for byte with the pages rendered alone, pdftotext must show every field value,
 * qpdf --check must pass, Python's pypdf reads the widgets' states and looks, and the built
 * foldant-pdf program reports on the files. Tests skip when pdftoppm or qpdf is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pdf/pdf_library.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/support/command_output.h"

// Joins of a form that leaves its fields to the reader ("NeedAppearances" true) with a form
// whose fields carry their own look, checked by what poppler and qpdf make of the output.

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing_pdf::PdfBuilder;

// /Length is the exact byte count of data, and data sits between "stream\n" and "\nendstream", the
// shape that kOwnLooks is later searched for in the output.
std::string Stream(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

std::string Widget(const std::string& entries) {
    // Every widget names object 3 as its page.
    return "<< /Type /Annot /Subtype /Widget /P 3 0 R " + entries + " >>";
}

// One page holding every kind of field, none with a look that shows its value: the text fields
// and lists have none, the radio group's state disagrees with its value, and the check box has
// only its off state.
std::string FormLeftToTheReader(const std::string& nameValue = "(J\\366rg M\\374ller)") {
    PdfBuilder pdf;
    // The form-wide /DA asks for font size 0, which lets the font size follow the box, and /DR
    // supplies the Helv and ZaDb fonts used by the looks drawn from the values.
    pdf.Object(1,
               "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 "
               "R 10 0 R 11 0 R 14 0 R 16 0 R] /NeedAppearances true /DA (/Helv 0 Tf 0 g) "
               "/DR << /Font << /Helv 20 0 R /ZaDb 21 0 R >> >> >> >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // /Annots lists the radio kids 12 and 13, not their parent 11, which has no /Rect and lives
    // only in /Fields.
    pdf.Object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /Helv "
               "20 0 R >> >> /Contents 4 0 R /Annots [5 "
               "0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 12 0 R 13 0 R 14 0 R 16 0 R] >>");
    pdf.Object(4, Stream("", "BT /Helv 9 Tf 50 760 Td (Fields drawn by the reader) Tj ET"));
    // The default value is written with octal escapes and must show as Jörg Müller in the text
    // check below; a caller may pass a different value string.
    pdf.Object(5, Widget("/FT /Tx /T (name) /Rect [50 700 300 720] /V " + nameValue +
                         " /MK << /BC [0 0 1] /BG [0.9 0.9 0.9] >>"));
    // /Ff 4096 marks a multiline field; its value runs far past the box width, so the text check
    // for "edge" at its end needs every wrapped line to be drawn.
    pdf.Object(6, Widget("/FT /Tx /T (notes) /Ff 4096 /Rect [50 560 250 680] /DA (/Helv 11 Tf 0 0 "
                         "0.5 rg) /V (The quick brown fox jumps over the lazy dog and keeps "
                         "running far beyond the edge of this box) /MK << /BC [0] >>"));
    // /Ff 16777216 is the comb flag: with /MaxLen 6 each of the six characters gets a cell of its
    // own, checked one by one later.
    pdf.Object(7, Widget("/FT /Tx /T (code) /Ff 16777216 /MaxLen 6 /Rect [50 520 230 545] /V "
                         "(AB12CD) /MK << /BC [0] >>"));
    // /Ff 8192 makes a password field, and its Courier font exists only in the widget's own /DR,
    // which the pypdf check of the secret field relies on.
    pdf.Object(8, Widget("/FT /Tx /T (secret) /Ff 8192 /Rect [50 480 200 500] /V (hunter2) /DA "
                         "(/Cour 10 Tf 0 g) /DR << /Font << /Cour 22 0 R >> >>"));
    // /Ff 131072 makes a combo box, which shows just its value, Green.
    pdf.Object(9, Widget("/FT /Ch /T (colour) /Ff 131072 /Opt [(Red) (Green) (Blue)] /V (Green) "
                         "/Rect [50 440 200 460] /MK << /BC [0] >>"));
    // /Ff 2097152 allows several choices; entries are pairs of export value and display text, and
    // the text check expects all four display names, not only the chosen b and d.
    pdf.Object(10, Widget("/FT /Ch /T (fruits) /Ff 2097152 /Opt [[(a) (Apple)] [(b) (Banana)] "
                          "[(c) (Cherry)] [(d) (Date)]] /V [(b) (d)] /Rect [300 380 450 470] "
                          "/DA (/Helv 12 Tf 0 g) /MK << /BC [0] >>"));
    // /Ff 49152 sets the radio and no-toggle-to-off flags; the value /M disagrees with the kids,
    // since kid 12 is on in state /S and kid 13, which has the /M look, is off.
    pdf.Object(11, "<< /FT /Btn /Ff 49152 /T (size) /V /M /Kids [12 0 R 13 0 R] >>");
    pdf.Object(12, Widget("/Parent 11 0 R /Rect [50 400 66 416] /AS /S /AP << /N << /S 17 0 R "
                          "/Off 18 0 R >> >> /MK << /CA (l) >>"));
    pdf.Object(13, Widget("/Parent 11 0 R /Rect [80 400 96 416] /AS /Off /AP << /N << /M 17 0 R "
                          "/Off 18 0 R >> >> /MK << /CA (l) >>"));
    // The check box's value is /Yes, but it is shown off and has only an /Off look, so a look for
    // /Yes must be made.
    pdf.Object(14, Widget("/FT /Btn /T (agree) /V /Yes /AS /Off /Rect [50 360 66 376] /AP << /N "
                          "<< /Off 18 0 R >> >> /MK << /CA (4) /BC [0] >> /DA (/ZaDb 0 Tf 0 g)"));
    pdf.Object(15, "null");
    // /R 90 turns the widget a quarter turn, which is why its box is tall and narrow.
    pdf.Object(16, Widget("/FT /Tx /T (turned) /Rect [400 500 420 600] /V (Turned) /MK << /R 90 "
                          "/BC [1 0 0] >>"));
    // Object 17 is the on look drawn with the ZapfDingbats glyph, and object 18 an empty off look
    // shared by all three buttons.
    pdf.Object(17, Stream("/Type /XObject /Subtype /Form /BBox [0 0 16 16] /Resources << /Font "
                          "<< /ZaDb 21 0 R >> >>",
                          "BT /ZaDb 12 Tf 2 3 Td (l) Tj ET"));
    pdf.Object(18, Stream("/Type /XObject /Subtype /Form /BBox [0 0 16 16]", ""));
    pdf.Object(20,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
               "/WinAnsiEncoding >>");
    pdf.Object(21, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    pdf.Object(22,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    pdf.Finish("/Root 1 0 R");
    return pdf.Text();
}

// The looks of the fields of FormWithItsOwnLooks, which no join may change.
const std::string kOwnLooks[] = {
    "1 0 0 rg 0 0 200 40 re f BT /Helv 30 Tf 0 0 1 rg 120 2 Td (Ada) Tj ET",
    "0 1 0 rg 5 5 30 30 re f",
    "0 0.5 0 rg 0 0 200 80 re f 1 1 0 rg 20 20 50 10 re f",
};

// Two pages whose fields carry looks that no reader would draw from their values: a readers'
// redraw would change how the pages look.
std::string FormWithItsOwnLooks() {
    PdfBuilder pdf;
    // No /NeedAppearances here; /DA gives font size 0, so a reader redrawing this field would not
    // produce the red box of kOwnLooks[0].
    pdf.Object(1,
               "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R] /DA "
               "(/Helv 0 Tf 0 g) /DR << /Font << /Helv 12 0 R >> >> >> >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // Both pages share content stream 5.
    pdf.Object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 7 0 R] "
               "/Contents 5 0 R >>");
    pdf.Object(4,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [8 0 R] "
               "/Contents 5 0 R >>");
    pdf.Object(5, Stream("", "0 0 1 rg 10 10 20 20 re f"));
    // Text field owner's value is Ada, but its look is kOwnLooks[0], a red filled box with blue
    // text at 30 points.
    pdf.Object(6, Widget("/FT /Tx /T (owner) /V (Ada) /Rect [20 200 220 240] /DA (/Helv 0 Tf 0 g) "
                         "/AP << /N 9 0 R >>"));
    // The check box is on, and its /On look is a green square (kOwnLooks[1]).
    pdf.Object(7, Widget("/FT /Btn /T (tick) /V /On /AS /On /Rect [20 100 60 140] /AP << /N << "
                         "/On 10 0 R /Off 11 0 R >> >>"));
    // The choice value is Two, but its look (kOwnLooks[2]) draws only coloured rectangles and no
    // text.
    pdf.Object(8, Widget("/FT /Ch /T (pick) /Opt [(One) (Two)] /V (Two) /Rect [20 100 220 180] "
                         "/DA (/Helv 10 Tf 0 g) /AP << /N 13 0 R >>"));
    pdf.Object(9, Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << "
                         "/Helv 12 0 R >> >>",
                         kOwnLooks[0]));
    pdf.Object(10, Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", kOwnLooks[1]));
    pdf.Object(11, Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", ""));
    pdf.Object(12,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
               "/WinAnsiEncoding >>");
    pdf.Object(13, Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 80]", kOwnLooks[2]));
    pdf.Finish("/Root 1 0 R");
    return pdf.Text();
}

class FormLooks : public ::testing::Test {
  protected:
    // Both tools are needed by every test, so a missing one skips the test before any file is
    // made.
    void SetUp() override {
        if (testing::CommandStatus("pdftoppm -v") != 0 ||
            testing::CommandStatus("qpdf --version") != 0) {
            GTEST_SKIP() << "skipped: pdftoppm or qpdf is not installed";
        }
        // Each test gets a folder with a random number in its name, removed again in TearDown.
        folder_ = fs::temp_directory_path() /
                  ("foldant-form-looks-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string Render(const fs::path& file, int page) {
        const fs::path prefix = folder_ / "page";
        // The old image is deleted first, so a page pdftoppm fails to render reads as an empty
        // string instead of the previous page.
        fs::remove(prefix.string() + ".ppm");
        // Renders one page at 50 dpi; -singlefile writes prefix.ppm with no page-number suffix.
        testing::CommandStatus("pdftoppm -r 50 -f " + std::to_string(page) + " -l " +
                               std::to_string(page) + " -singlefile " + testing::ShellQuoted(file) +
                               " " + testing::ShellQuoted(prefix));
        std::ifstream image(prefix.string() + ".ppm", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(image), {});
    }

    std::string Text(const fs::path& file, int page) {
        // The "-" argument sends pdftotext's output to stdout, which CommandOutput captures.
        return testing::CommandOutput("pdftotext -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " " + testing::ShellQuoted(file) +
                                      " -");
    }

    std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs one join with the given Compact setting; the names of fields left undrawn are copied
    // out only when undrawn is not null.
    bool Join(const fs::path& first, const fs::path& second, const fs::path& output, bool compact,
              std::vector<std::string>* undrawn = nullptr) {
        TPdfLibraryEx library;
        library.Compact = compact;
        const bool joined = library.JoinFiles(first.string(), second.string(), output.string());
        if (undrawn != nullptr) {
            *undrawn = library.UndrawnFields;
        }
        return joined;
    }

    fs::path folder_;
};

TEST_F(FormLooks, TheOtherFormLooksAsAloneAndEveryValueShowsInEitherOrder) {
    const fs::path left = Write("left.pdf", FormLeftToTheReader());
    const fs::path own = Write("own.pdf", FormWithItsOwnLooks());
    // The form's own pages rendered alone are the reference every joined copy must match.
    const std::vector<std::string> ownPages = {Render(own, 1), Render(own, 2)};
    ASSERT_FALSE(ownPages[0].empty());
    const fs::path output = folder_ / "joined.pdf";
    for (bool compact : {false, true}) {
        for (bool leftFirst : {true, false}) {
            SCOPED_TRACE(std::string(compact ? "compact, " : "plain, ") +
                         (leftFirst ? "drawn form first" : "drawn form second"));
            // Seeded with "?" so the emptiness check fails if Join never wrote the list.
            std::vector<std::string> undrawn{"?"};
            ASSERT_TRUE(leftFirst ? Join(left, own, output, compact, &undrawn)
                                  : Join(own, left, output, compact, &undrawn));
            EXPECT_TRUE(undrawn.empty());
            EXPECT_EQ(testing::CommandStatus("qpdf --check " + testing::ShellQuoted(output)), 0);
            const std::string bytes = Bytes(output);
            // Once the join has drawn every field, the reader flag is dropped from the output.
            EXPECT_EQ(bytes.find("/NeedAppearances true"), std::string::npos);
            for (const std::string& look : kOwnLooks) {
                // Each original look must survive unfiltered and byte for byte, even in compact
                // output.
                EXPECT_NE(bytes.find("stream\n" + look + "\nendstream"), std::string::npos) << look;
            }
            // FormLeftToTheReader has one page, so the own form's pages start at 2 when it comes
            // second and at 1 when it comes first.
            const int ownFirst = leftFirst ? 2 : 1;
            for (int page = 0; page < 2; ++page) {
                EXPECT_TRUE(Render(output, ownFirst + page) == ownPages[static_cast<size_t>(page)])
                    << "page " << page + 1 << " of the form with its own looks changed";
            }
            // The left form's single page is page 1, or page 3 after the own form's two pages.
            const std::string text = Text(output, leftFirst ? 1 : 3);
            for (const char* value : {"Jörg Müller", "quick brown fox", "lazy dog", "edge", "Green",
                                      "Apple", "Banana", "Cherry", "Date", "Turned"}) {
                EXPECT_NE(text.find(value), std::string::npos) << value << " missing in\n" << text;
            }
            // Comb cells hold one character each, and a password shows a bullet per character.
            for (const char* cell : {"A", "B", "1", "2", "C", "D"}) {
                EXPECT_NE(text.find(cell), std::string::npos) << cell;
            }
            // Seven bullets, one for each character of the seven-character value, which itself
            // must not appear.
            EXPECT_NE(text.find("•••••••"), std::string::npos) << text;
            EXPECT_EQ(text.find("hunter2"), std::string::npos);
        }
    }
}

TEST_F(FormLooks, ButtonsShowTheirValueAfterTheJoin) {
    const fs::path left = Write("left.pdf", FormLeftToTheReader());
    const fs::path own = Write("own.pdf", FormWithItsOwnLooks());
    const fs::path output = folder_ / "joined.pdf";
    ASSERT_TRUE(Join(left, own, output, false));
    // Prints each first-page widget's name (its own /T or its parent's), its /AS state and the
    // sorted keys of its normal looks.
    const std::string checked = testing::CommandOutput(
        "/usr/bin/python3 -c \"import pypdf,sys\n"
        "r=pypdf.PdfReader(sys.argv[1])\n"
        "for a in r.pages[0]['/Annots']:\n"
        "  a=a.get_object(); p=a.get('/Parent'); t=a.get('/T') or p.get_object()['/T']\n"
        "  if '/AS' in a: print(t, a['/AS'], sorted(a['/AP']['/N'].keys()))\n\" " +
        testing::ShellQuoted(output));
    // The radio kid shown in state /S, which disagrees with the value /M, is turned off.
    EXPECT_NE(checked.find("size /Off ['/Off', '/S']"), std::string::npos) << checked;
    // The kid whose look matches the value /M is switched on.
    EXPECT_NE(checked.find("size /M ['/M', '/Off']"), std::string::npos) << checked;
    // The check box gains a /Yes look and shows it, matching its value.
    EXPECT_NE(checked.find("agree /Yes ['/Off', '/Yes']"), std::string::npos) << checked;
    // A font only the widget's own resources hold is the one its look is drawn in.
    const std::string font = testing::CommandOutput(
        "/usr/bin/python3 -c \"import pypdf,sys\n"
        "r=pypdf.PdfReader(sys.argv[1])\n"
        "for a in r.pages[0]['/Annots']:\n"
        "  a=a.get_object()\n"
        "  if a.get('/T')=='secret': "
        "print(a['/AP']['/N'].get_object()['/Resources']['/Font']['/Cour']['/BaseFont'])\" " +
        testing::ShellQuoted(output));
    // The secret field's look must name Courier from its own /DR, not the form-wide Helv.
    EXPECT_EQ(font, "/Courier\n");
}

// The built join program; the Windows build's ends in ".exe" and ends its lines with CR LF.
fs::path JoinProgram() {
#ifdef _WIN32
    // FOLDANT_BINARY_DIR must be defined when this file is compiled; the program sits in its bin
    // folder.
    return fs::path(FOLDANT_BINARY_DIR) / "bin" / "foldant-pdf.exe";
#else
    return fs::path(FOLDANT_BINARY_DIR) / "bin" / "foldant-pdf";
#endif
}

TEST_F(FormLooks, CheckTellsTheFlagAndTheWidgetsWithoutALook) {
    const fs::path program = JoinProgram();
    if (!fs::exists(program)) {
        GTEST_SKIP() << "skipped: " << program << " is not built";
    }
    const fs::path left = Write("left.pdf", FormLeftToTheReader());
    const fs::path own = Write("own.pdf", FormWithItsOwnLooks());
    const fs::path output = folder_ / "joined.pdf";
    ASSERT_TRUE(Join(own, left, output, false));
    // Carriage returns are removed and the report is cut to start at "need appearances:", so
    // Windows line ends and any earlier lines do not affect the comparisons.
    const auto report = [&](const fs::path& file) {
        std::string text = testing::CommandOutput(testing::ProgramCommand(program) + " check " +
                                                  testing::ShellQuoted(file));
        std::erase(text, '\r');
        const size_t at = text.find("need appearances:");
        return at == std::string::npos ? text : text.substr(at);
    };
    // Seven text and choice widgets have no look; the buttons have one for some state.
    EXPECT_EQ(report(left), "need appearances: yes\nfields without appearance: 7\n");
    EXPECT_EQ(report(own), "need appearances: no\nfields without appearance: 0\n");
    // Order own then left, so the joined file's report covers both forms.
    EXPECT_EQ(report(output), "need appearances: no\nfields without appearance: 0\n");
}

TEST_F(FormLooks, AValueTheFontCannotWriteKeepsTheFormAskingAndIsNamed) {
    // The name value becomes a UTF-16 hex string with a FEFF prefix, whose characters the test
    // expects the form's WinAnsi fonts cannot write.
    const fs::path left = Write("left.pdf", FormLeftToTheReader("<FEFF4E2D6587>"));
    const fs::path own = Write("own.pdf", FormWithItsOwnLooks());
    const fs::path output = folder_ / "joined.pdf";
    std::vector<std::string> undrawn;
    ASSERT_TRUE(Join(own, left, output, false, &undrawn));
    // Only the field whose value could not be drawn is reported; every other field is still drawn.
    EXPECT_EQ(undrawn, std::vector<std::string>{"name"});
    // One undrawn field keeps the reader flag in the output so that readers still draw that field.
    EXPECT_NE(Bytes(output).find("/NeedAppearances true"), std::string::npos);
    // The fields that could be drawn are, so they show their values whatever the reader does.
    EXPECT_NE(Text(output, 3).find("Green"), std::string::npos);
    // The join command names the field, through the merge job.
    const fs::path program = JoinProgram();
    if (fs::exists(program)) {
        // The command writes to a file of its own, command.pdf, leaving joined.pdf untouched.
        std::string report =
            testing::CommandOutput(testing::ProgramCommand(program) + " join -o " +
                                   testing::ShellQuoted(folder_ / "command.pdf") + " " +
                                   testing::ShellQuoted(own) + " " + testing::ShellQuoted(left));
        std::erase(report, '\r');
        EXPECT_NE(report.find("field left to readers: name\n"), std::string::npos) << report;
    }
}

// SimpleDocument has no form, so the join has nothing to merge the reader form with.
TEST_F(FormLooks, AJoinWithOnlyOneFormKeepsItAsItIs) {
    const fs::path left = Write("left.pdf", FormLeftToTheReader());
    const fs::path plain = Write("plain.pdf", testing_pdf::SimpleDocument(1));
    const fs::path output = folder_ / "joined.pdf";
    for (bool leftFirst : {true, false}) {
        ASSERT_TRUE(leftFirst ? Join(left, plain, output, false)
                              : Join(plain, left, output, false));
        const std::string bytes = Bytes(output);
        // With one form only, its flag stays and no look is made, so no "/Tx BMC" text-field
        // marker appears in the output.
        EXPECT_NE(bytes.find("/NeedAppearances true"), std::string::npos);
        EXPECT_EQ(bytes.find("/Tx BMC"), std::string::npos);
    }
}

}  // namespace
}  // namespace foldant
