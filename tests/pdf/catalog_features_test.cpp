// What hangs from each input's catalog besides pages and forms: page labels, attached files and
// e-invoices, layers and tagged structure, joined plainly and compactly and read back by outside
// readers (pypdf, pdfinfo, pdftoppm, qpdf).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/io/byte_stream.h"
#include "pdf/join/join_support.h"
#include "pdf/pdf_library.h"
#include "pdf/read/document_features.h"
#include "pdf/read/number_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/pdf/feature_documents.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing::ShellQuoted;
using testing_pdf::AttachmentDocument;
using testing_pdf::EInvoice;
using testing_pdf::LayeredDocument;
using testing_pdf::PdfBuilder;
using testing_pdf::TaggedDocument;

std::string ReadWhole(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// All four outside tools must answer; otherwise SetUp skips every parameterized test instead of
// failing it.
bool HasTools() {
    return testing::CommandStatus("/usr/bin/python3 -c 'import pypdf'") == 0 &&
           testing::CommandStatus("qpdf --version") == 0 &&
           testing::CommandStatus("pdfinfo -v") == 0 && testing::CommandStatus("pdftoppm -v") == 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& lines,
                                    const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // rfind from position 0 can only match at the start, so this keeps the lines that begin
        // with the prefix.
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// The lines of `part` that `whole` holds fewer times than `part` does.
std::vector<std::string> Missing(const std::vector<std::string>& whole,
                                 const std::vector<std::string>& part) {
    // Counts make repeats matter: a line that part holds twice must appear twice in whole. For
    // example, whole {x} and part {x, x} give {x}.
    std::map<std::string, int> counts;
    for (const std::string& line : whole) {
        ++counts[line];
    }
    std::vector<std::string> missing;
    for (const std::string& line : part) {
        // Lines absent from whole start from 0 and go negative at once.
        if (--counts[line] < 0) {
            missing.push_back(line);
        }
    }
    return missing;
}

class CatalogFeatureJoin : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!HasTools()) {
            GTEST_SKIP() << "pypdf (/usr/bin/python3), qpdf or poppler's tools not available";
        }
        // Each test gets its own random folder under the system temp directory.
        scratch_ = fs::temp_directory_path() /
                   ("foldant-catalog-" + std::to_string(std::random_device{}()));
        fs::create_directories(scratch_);
    }
    void TearDown() override {
        // SetUp returns before setting scratch_ when the tools are missing, and this check keeps
        // TearDown from removing anything then.
        if (!scratch_.empty()) {
            fs::remove_all(scratch_);
        }
    }

    bool Compact() const { return GetParam(); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = scratch_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The one-pass join of the files, compact or plain as the test's parameter says, checked
    // by qpdf.
    fs::path Join(const std::vector<fs::path>& inputs) {
        // The counter gives every join within one test its own file name.
        const fs::path joined = scratch_ / ("joined-" + std::to_string(++joins_) + ".pdf");
        std::vector<std::string> items;
        // The first input is the target and is passed apart from the other items.
        for (size_t i = 1; i < inputs.size(); ++i) {
            items.push_back(inputs[i].string());
        }
        TPdfLibraryEx library;
        // The test's parameter decides whether the library writes compact or plain output.
        library.Compact = Compact();
        EXPECT_TRUE(library.JoinFiles(inputs[0].string(), items, joined.string()));
        // 2>&1 folds qpdf's messages into the output that is shown when the check fails.
        const testing::ShellResult checked =
            testing::RunShell("qpdf --check " + ShellQuoted(joined) + " 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        return joined;
    }

    static std::vector<std::string> Features(const fs::path& file, const std::string& prefix) {
        // FOLDANT_SOURCE_DIR is joined to the script path as a string literal at compile time;
        // stderr is kept so failures show the script's errors.
        const testing::ShellResult run = testing::RunShell("/usr/bin/python3 " FOLDANT_SOURCE_DIR
                                                           "/tests/pdf/catalog_features.py " +
                                                           ShellQuoted(file) + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        // Only lines starting with the prefix are kept, so one script serves every kind of
        // feature.
        return WithPrefix(Lines(run.output), prefix);
    }

    // What each input shows under `prefix`, one input after the other.
    static std::vector<std::string> Concatenated(const std::vector<fs::path>& inputs,
                                                 const std::string& prefix) {
        std::vector<std::string> all;
        for (const fs::path& input : inputs) {
            const std::vector<std::string> own = Features(input, prefix);
            all.insert(all.end(), own.begin(), own.end());
        }
        return all;
    }

    // pdfinfo's structure lines, without what a join must renumber or rename: object numbers
    // and element identifiers, which are checked apart.
    // With `attributes`, the elements' attributes (their classes') stand in for their text.
    static std::vector<std::string> StructureText(const fs::path& file,
                                                  std::vector<std::string>* identifiers = nullptr,
                                                  bool attributes = false) {
        // pdfinfo's -struct prints the elements with their attributes and -struct-text prints them
        // with their text. Its stderr is dropped so only the structure lines are compared.
        const testing::ShellResult run = testing::RunShell(
            std::string("pdfinfo ") + (attributes ? "-struct " : "-struct-text ") +
            ShellQuoted(file) + " 2>/dev/null");
        EXPECT_EQ(run.status, 0);
        std::vector<std::string> lines;
        for (std::string line : Lines(run.output)) {
            if (line.empty()) {
                continue;
            }
            // Everything after the word Object is cut, since a join renumbers objects; "x Object
            // 12" becomes "x Object".
            if (const size_t object = line.find("Object "); object != std::string::npos) {
                line.erase(object + 6);
            }
            // The first " <...> " span holds the element identifier. It is cut out together with
            // the space before it and recorded when asked for, so "P <a1> text" becomes "P text"
            // and records a1.
            const size_t open = line.find(" <");
            // close is searched from open, so an earlier "> " in the line is not taken.
            const size_t close = line.find("> ", open == std::string::npos ? 0 : open);
            if (open != std::string::npos && close != std::string::npos) {
                if (identifiers != nullptr) {
                    identifiers->push_back(line.substr(open + 2, close - open - 2));
                }
                line.erase(open, close + 1 - open);
            }
            lines.push_back(line);
        }
        return lines;
    }

    // Every page rendered by pdftoppm, as its image bytes.
    std::vector<std::string> Rendered(const fs::path& file) {
        // Each rendering gets its own prefix, so images left by earlier renderings in the same
        // folder are not collected.
        const fs::path prefix = scratch_ / ("render-" + std::to_string(++renders_));
        EXPECT_EQ(testing::CommandStatus("pdftoppm -r 36 " + ShellQuoted(file) + " " +
                                         ShellQuoted(prefix)),
                  0);
        std::vector<fs::path> images;
        for (const auto& entry : fs::directory_iterator(scratch_)) {
            // pdftoppm names its images from the prefix followed by a dash, so only names starting
            // with prefix- belong to this rendering.
            if (entry.path().filename().string().rfind(prefix.filename().string() + "-", 0) == 0) {
                images.push_back(entry.path());
            }
        }
        // The sorted names keep the pages in order.
        std::sort(images.begin(), images.end());
        std::vector<std::string> pages;
        for (const fs::path& image : images) {
            pages.push_back(ReadWhole(image));
        }
        return pages;
    }

    void ExpectPagesLookAsAlone(const fs::path& joined, const std::vector<fs::path>& inputs) {
        std::vector<std::string> expected;
        // Each input is rendered alone, and its images are chained in input order as the pages the
        // joined file must show.
        for (const fs::path& input : inputs) {
            const std::vector<std::string> own = Rendered(input);
            expected.insert(expected.end(), own.begin(), own.end());
        }
        const std::vector<std::string> shown = Rendered(joined);
        // ASSERT stops the test before indexing when the page counts differ.
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            // Pages are compared as raw image bytes, and a failure names the page number instead
            // of printing the bytes.
            EXPECT_TRUE(shown[i] == expected[i]) << "page " << i + 1 << " looks otherwise";
        }
    }

    static TDocumentFeatures FeaturesOf(const fs::path& file) {
        // Reads the file through the library's own reader, apart from the outside tools.
        TMemoryStream stream(ReadWhole(file));
        TSmartPDFReader reader(stream);
        return ReadDocumentFeatures(reader);
    }

    fs::path scratch_;
    int joins_ = 0;
    int renders_ = 0;
};

// Every TEST_P in this suite runs twice, named Plain and Compact after its parameter.
INSTANTIATE_TEST_SUITE_P(PlainAndCompact, CatalogFeatureJoin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Compact" : "Plain";
                         });

std::string Labelled(int pages, const std::string& nums) {
    // An empty nums string gives a document with no /PageLabels entry.
    return testing_pdf::DocumentOfPages(
        pages, nums.empty() ? "" : "/PageLabels << /Nums [ " + nums + " ] >>");
}

TEST_P(CatalogFeatureJoin, EveryFileKeepsItsPageLabels) {
    const fs::path roman =
        Write("roman.pdf", Labelled(4, "0 << /S /r >> 2 << /S /D /P (A-) /St 3 >>"));
    const fs::path appendix =
        Write("appendix.pdf", Labelled(3, "0 << /S /A /P (App ) >> 1 << /S /D /St 10 >>"));
    const fs::path plain = Write("plain.pdf", Labelled(2, ""));
    const fs::path late = Write("late.pdf", Labelled(3, "0 << /S /D /St 7 >> 1 << /S /R >>"));

    // A labelled file after an unlabelled one, and one unlabelled file used twice, must still show
    // every file's labels in input order.
    for (const std::vector<fs::path>& inputs :
         {std::vector<fs::path>{roman, appendix}, {plain, appendix}, {roman, plain, late, plain}}) {
        const fs::path joined = Join(inputs);
        EXPECT_EQ(Features(joined, "label"), Concatenated(inputs, "label"))
            << inputs[0] << " then " << inputs[1];
        EXPECT_TRUE(FeaturesOf(joined).Labels);
    }
    // Without labels anywhere the output has none, as before.
    EXPECT_FALSE(FeaturesOf(Join({plain, plain})).Labels);
}

TEST_P(CatalogFeatureJoin, CorpusPairsKeepLabelsStructureLayersAndAttachments) {
    if (!testing::CorpusAvailable()) {
        GTEST_SKIP() << testing::CorpusMissing();
    }
    const fs::path corpus = testing::CorpusFolder() / "pdf";
    const fs::path plain = corpus / "j-Embedded_font.pdf";
    // Each corpus file is joined after its partner and also after a plain file, so it is checked
    // at a later place in both cases.
    const auto pairsOf = [&](const char* first, const char* second) {
        return std::vector<std::vector<fs::path>>{{corpus / first, corpus / second},
                                                  {plain, corpus / second}};
    };
    for (const auto& inputs : pairsOf("j-labelled_pages.pdf", "q-11-pages-with-labels.pdf")) {
        EXPECT_EQ(Features(Join(inputs), "label"), Concatenated(inputs, "label"));
    }
    for (const auto& inputs : pairsOf("j-bug1937438_from_word.pdf", "j-issue16263.pdf")) {
        const fs::path joined = Join(inputs);
        std::vector<std::string> expected = StructureText(inputs[0]);
        const std::vector<std::string> second = StructureText(inputs[1]);
        expected.insert(expected.end(), second.begin(), second.end());
        // This test uses Missing rather than equality: the joined tree may hold more lines, but
        // every line of both inputs must be there.
        EXPECT_EQ(Missing(StructureText(joined), expected), std::vector<std::string>{});
        // The features script writes a parent-bad line for a key into the parent tree that does
        // not lead to its own elements, and none may appear.
        EXPECT_EQ(WithPrefix(Features(joined, "parent"), "parent-bad"), std::vector<std::string>{});
    }
    for (const auto& inputs : pairsOf("j-Test-plusminus.pdf", "j-issue13520.pdf")) {
        const fs::path joined = Join(inputs);
        EXPECT_EQ(Features(joined, "layer\t"), Concatenated(inputs, "layer\t"));
        ExpectPagesLookAsAlone(joined, inputs);
    }
    for (const auto& inputs : pairsOf("q-add-attachments-1.pdf", "q-add-attachments-2.pdf")) {
        std::vector<std::string> kept;
        // Only the text from the last tab on is compared, after sorting, since attachment names
        // may change and their order may differ.
        for (const std::string& line : Features(Join(inputs), "file")) {
            kept.push_back(line.substr(line.rfind('\t')));
        }
        std::vector<std::string> expected;
        for (const std::string& line : Concatenated(inputs, "file")) {
            expected.push_back(line.substr(line.rfind('\t')));
        }
        std::sort(kept.begin(), kept.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected);
    }
}

TEST_P(CatalogFeatureJoin, EveryFileKeepsItsAttachmentsWithTheirBytes) {
    const fs::path first =
        Write("first.pdf",
              AttachmentDocument({{"notes.txt", "first notes"}, {"data.csv", "a;b\n1;2\n"}}));
    const fs::path second =
        Write("second.pdf",
              AttachmentDocument({{"notes.txt", "second notes"}, {"photo.bin", "\x01\x02\x03"}}));
    const fs::path none = Write("none.pdf", AttachmentDocument({}));

    for (const std::vector<fs::path>& inputs :
         {std::vector<fs::path>{first, second}, {none, second}, {first, second, second}}) {
        const fs::path joined = Join(inputs);
        const std::vector<std::string> files = Features(joined, "file");
        std::vector<std::string> digests;
        std::vector<std::string> names;
        for (const std::string& line : files) {
            names.push_back(line.substr(0, line.rfind('\t')));
            digests.push_back(line.substr(line.rfind('\t')));
        }
        std::vector<std::string> expected;
        for (const std::string& line : Concatenated(inputs, "file")) {
            expected.push_back(line.substr(line.rfind('\t')));
        }
        std::sort(digests.begin(), digests.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(digests, expected);
        std::sort(names.begin(), names.end());
        // After sorting, adjacent_find finds any name that is listed twice.
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end())
            << "a name is given twice";
        // The library's own count must equal the number of attached files the outside reader saw.
        EXPECT_EQ(FeaturesOf(joined).AttachedFiles, static_cast<int32_t>(expected.size()));
    }
    const std::vector<std::string> both = Features(Join({first, second}), "file");
    // second's notes.txt clashes with first's, so exactly one notes-2.txt appears.
    EXPECT_EQ(WithPrefix(both, "file\tnotes-2.txt").size(), 1u);
}

TEST_P(CatalogFeatureJoin, EInvoicesKeepEveryInvoiceAndTheFirstStaysTheDocumentsOwn) {
    const fs::path first = Write("invoice-1.pdf", EInvoice("RE-2026-0815", "119.00", true));
    const fs::path second = Write("invoice-2.pdf", EInvoice("RE-2026-0816", "238.00", true));
    // Listed as associated file only, not among the attachments.
    const fs::path third = Write("invoice-3.pdf", EInvoice("RE-2026-0817", "357.00", false));

    for (const std::vector<fs::path>& inputs :
         {std::vector<fs::path>{first, second}, {first, second, third}}) {
        const fs::path joined = Join(inputs);
        std::vector<std::string> kept;
        for (const std::string& line : Features(joined, "file")) {
            kept.push_back(line.substr(line.rfind('\t')));
        }
        for (const fs::path& input : inputs) {
            // Each input's own associated file, taken from its af line, must be among the joined
            // attachments, found by the text after its last tab. at(0) throws if an input lists
            // none.
            const std::string invoice = Features(input, "af").at(0);
            EXPECT_NE(std::find(kept.begin(), kept.end(), invoice.substr(invoice.rfind('\t'))),
                      kept.end())
                << "the invoice data of " << input << " is lost";
        }
        // There is one attachment per invoice, including the third one, which was only an
        // associated file.
        EXPECT_EQ(kept.size(), inputs.size());
        // The document's associated file and its XMP metadata come from the first input only.
        EXPECT_EQ(Features(joined, "af"), Features(first, "af"));
        EXPECT_EQ(Features(joined, "xmp"), Features(first, "xmp"));
    }
}

TEST_P(CatalogFeatureJoin, EveryPageShowsTheLayersItShowedAlone) {
    const fs::path first = Write(
        "first.pdf", LayeredDocument(2, {{"Text", true}, {"Draft", false}}, false, true, false));
    const fs::path second = Write(
        "second.pdf",
        LayeredDocument(2, {{"Marks", false}, {"Photo", true}, {"Grid", false}}, true, true, true));
    const fs::path unordered =
        Write("unordered.pdf", LayeredDocument(1, {{"Hidden", false}}, false, false, false));
    const fs::path plain = Write("plain.pdf", testing_pdf::DocumentOfPages(1));

    for (const std::vector<fs::path>& inputs :
         {std::vector<fs::path>{first, second}, {plain, second}, {first, unordered, second}}) {
        const fs::path joined = Join(inputs);
        EXPECT_EQ(Features(joined, "layer\t"), Concatenated(inputs, "layer\t"));
        ExpectPagesLookAsAlone(joined, inputs);
    }
    // 6 is the 2 + 1 + 3 layers that the three inputs define.
    EXPECT_EQ(Features(Join({first, unordered, second}), "layers-order"),
              std::vector<std::string>{"layers-order\t6"});
}

TEST_P(CatalogFeatureJoin, EveryLineOfEachFilesStructureIsInTheJoinedTree) {
    const fs::path first = Write(
        "first.pdf", TaggedDocument({{"First one", "First two"}, {"First three"}}, "P", "Inline"));
    const fs::path second =
        Write("second.pdf",
              TaggedDocument({{"Second one"}, {"Second two", "Second three"}}, "H1", "Block"));
    // An untagged file that says so: the joined file is tagged all the same.
    const fs::path plain =
        Write("plain.pdf", testing_pdf::DocumentOfPages(2, "/MarkInfo << /Marked false >>"));

    // plain sits between tagged files, and first appears twice, so an untagged file and repeated
    // structure within one list are both covered.
    for (const std::vector<fs::path>& inputs : {std::vector<fs::path>{first, second},
                                                {plain, second},
                                                {plain, second, first},
                                                {first, plain, second, first}}) {
        const fs::path joined = Join(inputs);
        std::vector<std::string> expected;
        for (const fs::path& input : inputs) {
            const std::vector<std::string> own = StructureText(input);
            expected.insert(expected.end(), own.begin(), own.end());
        }
        std::vector<std::string> identifiers;
        const std::vector<std::string> structure = StructureText(joined, &identifiers);
        // On failure, the whole joined structure text is printed.
        EXPECT_EQ(Missing(structure, expected), std::vector<std::string>{})
            << "joined structure:\n"
            << testing::RunShell("pdfinfo -struct-text " + ShellQuoted(joined)).output;
        // Roles and classes that two files map otherwise keep each file's meaning.
        std::vector<std::string> attributes;
        for (const fs::path& input : inputs) {
            const std::vector<std::string> own = StructureText(input, nullptr, true);
            attributes.insert(attributes.end(), own.begin(), own.end());
        }
        // With attributes, each line shows classes instead of text, so each file's role and class
        // mappings are compared.
        EXPECT_EQ(Missing(StructureText(joined, nullptr, true), attributes),
                  std::vector<std::string>{});
        // Identifiers that two files share are told apart.
        std::sort(identifiers.begin(), identifiers.end());
        // After sorting, adjacent_find finds any identifier used twice.
        EXPECT_EQ(std::adjacent_find(identifiers.begin(), identifiers.end()), identifiers.end());
        // Every page's and annotation's key into the parent tree leads to its own elements.
        const std::vector<std::string> parents = Features(joined, "parent");
        EXPECT_EQ(WithPrefix(parents, "parent-bad"), std::vector<std::string>{});
        // The join must have as many parent lines as the inputs had together, so no page or
        // annotation lost its key.
        EXPECT_EQ(parents.size(), WithPrefix(Concatenated(inputs, "parent"), "parent").size());
        EXPECT_TRUE(FeaturesOf(joined).Tagged);
        // grep -c exits 0 only when some line matched, so the status shows that pdfinfo reports
        // Tagged: yes.
        EXPECT_EQ(testing::RunShell("pdfinfo " + ShellQuoted(joined) + " | grep -c '^Tagged: *yes'")
                      .status,
                  0);
    }
}

TEST(FreeKey, PutsTheSuffixBeforeTheExtensionInTheKeysOwnEncoding) {
    // taken starts with 4 keys.
    std::set<std::string> taken{"factur-x.xml", "factur-x-2.xml", ".profile", "notes"};
    // The suffix counts up from -2 until it is free: factur-x-2.xml is taken, so -3 is used before
    // the extension.
    EXPECT_EQ(FreeKey(taken, "factur-x.xml"), "factur-x-3.xml");
    // A name that starts with its only dot gets the suffix at the end, as if it had no extension.
    EXPECT_EQ(FreeKey(taken, ".profile"), ".profile-2");
    EXPECT_EQ(FreeKey(taken, "notes"), "notes-2");
    EXPECT_EQ(FreeKey(taken, "new.txt"), "new.txt");
    // A UTF-16BE key with its byte order mark, 8 bytes long. The suffix is written in two-byte
    // units, giving 12 bytes.
    const std::string wide("\xFE\xFF\0a\0.\0x", 8);
    taken.insert(wide);
    EXPECT_EQ(FreeKey(taken, wide), std::string("\xFE\xFF\0a\0-\0"
                                                "2\0.\0x",
                                                12));
    // Each key FreeKey returned was added to taken: 4 + 1 wide key + 5 results = 10.
    EXPECT_EQ(taken.size(), 10u);
}

TEST(NumberTree, ReadsKidsInTreeOrderAndEndsWhereKidsLeadBack) {
    PdfBuilder pdf;
    // Object 1 lists itself among its kids and object 3 lists itself and object 2 again; the
    // reading must end anyway.
    pdf.Object(1, "<< /Kids [ 2 0 R 3 0 R 1 0 R ] >>");
    // Pairs with a name key or a real key (/NotAKey 5 and 2.5 6) are skipped, which leaves keys 0
    // and 4 here.
    pdf.Object(2, "<< /Limits [ 0 4 ] /Nums [ 0 4 0 R /NotAKey 5 2.5 6 4 [ 9 0 R ] ] >>");
    // Object 3 gives key 7, and its trailing 9 has no value and adds nothing. Revisiting 2 adds no
    // duplicates, so 3 entries remain.
    pdf.Object(3, "<< /Kids [ 3 0 R 2 0 R ] /Nums [ 7 6 0 R 9 ] >>");
    pdf.Finish("");
    TMemoryStream stream(pdf.Text());
    TSmartPDFReader reader(stream);
    // References are resolved through the reader, and other objects pass through unchanged.
    auto resolve = [&reader](TPDFObject* object) {
        auto* reference = As<TPDFIndRef>(object);
        return reference != nullptr ? reader.GetObject(reference->RefNumber, nullptr) : object;
    };
    TPDFStructure store;
    const std::vector<TNumberTreeEntry> entries =
        ReadNumberTree(&store.NewReference(1, 0), resolve);
    // Entries come in the order the kids are read: 0 and 4 from object 2, then 7 from object 3.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Key, 0);
    EXPECT_EQ(entries[1].Key, 4);
    EXPECT_EQ(entries[1].Value->WriteToText(), "[ 9 0 R ]");
    EXPECT_EQ(entries[2].Key, 7);
}

TEST(NumberTree, BuildsSortedLeavesWithLimitsThatReadBack) {
    TPDFStructure store;
    std::vector<TNumberTreeEntry> entries;
    // 300 entries come in descending key order, from 598 down to 0.
    for (int i = 299; i >= 0; --i) {
        entries.push_back({i * 2, &store.NewNumber(i)});
    }
    // A second value for key 10, given after the first one.
    entries.push_back({10, &store.NewNumber(-1)});
    std::vector<TPDFDictionary*> leaves;
    TPDFDictionary& root =
        BuildNumberTree(entries, store, [&](TPDFDictionary& leaf) -> TPDFIndRef& {
            leaves.push_back(&leaf);
            // Leaves are numbered by position, so the resolver below maps reference n back to
            // leaves[n - 1].
            return store.NewReference(static_cast<int32_t>(leaves.size()), 0);
        });
    // 300 entries fill 3 leaves, and the first covers keys 0 to 254 in steps of 2, which is 128
    // entries.
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0]->GetValue("Limits")->WriteToText(), "[ 0 254 ]");
    auto resolve = [&](TPDFObject* object) -> TPDFObject* {
        auto* reference = As<TPDFIndRef>(object);
        return reference != nullptr ? leaves.at(reference->RefNumber - 1) : object;
    };
    const std::vector<TNumberTreeEntry> read = ReadNumberTree(&root, resolve);
    ASSERT_EQ(read.size(), 300u);
    // Sorted keys run 0, 2, 4, 6, 8, 10, so index 5 is key 10, keeping its first value 5 rather
    // than -1.
    EXPECT_EQ(read[5].Key, 10);
    EXPECT_EQ(read[5].Value->WriteToText(), "5");
}

// Trees that lead back into themselves, wrong types where dictionaries and arrays belong: the
// join ends, and its output is sound.
TEST_P(CatalogFeatureJoin, DamagedTreesOfEveryKindEndTheJoinWithASoundFile) {
    const std::string loops =
        "/PageLabels 3 0 R /Names << /EmbeddedFiles 3 0 R >> /StructTreeRoot 4 0 R "
        "/OCProperties << /OCGs 7 /D [ ] >> /AF (x)";
    const std::vector<std::string> extra = {
        "<< /Kids [ 3 0 R 6 0 R ] /Nums [ 0 << /S /R >> ] /Names [ (a) 5 0 R ] >>",
        "<< /Type /StructTreeRoot /K 5 0 R /ParentTree 3 0 R /ParentTreeNextKey 2147483647 "
        "/RoleMap 4 0 R /IDTree 3 0 R >>",
        "<< /Type /StructElem /S /P /K [ 5 0 R 4 0 R << /Type /OBJR /Obj 5 0 R >> ] /ID (a) "
        "/C [ /x 3 ] >>",
        "<< /Kids 6 0 R /Nums [ 1 5 0 R ] >>"};
    const fs::path damaged = Write("damaged.pdf", testing_pdf::DocumentOfPages(2, loops, extra));
    const fs::path tagged = Write("tagged.pdf", TaggedDocument({{"One"}}, "P"));
    // The damaged file is used twice and at different places, so its loops meet the tagged file's
    // trees from both sides.
    for (const std::vector<fs::path>& inputs :
         {std::vector<fs::path>{tagged, damaged, damaged}, {damaged, tagged, damaged}}) {
        const fs::path joined = Join(inputs);
        // 5 is the 1 + 2 + 2 pages of the inputs, as the damaged file is built with 2 pages, so
        // every page still gets a label line.
        EXPECT_EQ(Features(joined, "label").size(), 5u);
    }
}

}  // namespace
}  // namespace foldant
