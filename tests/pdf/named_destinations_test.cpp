/*
 * Tests name trees and the handling of named destinations when files are joined. The NameTree
 * tests read and build trees directly with ReadNameTree and BuildNameTree on objects held in
 * memory. The NamedDestinationJoin tests write generated files to a scratch folder, join them with
 * TPdfLibraryEx::JoinFiles, and validate the output with qpdf and a pypdf-based checker script.
 * They then read back the joined destination tree to see which names were kept and which gained a
 * numeric suffix. These tests are skipped when either tool is missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/io/byte_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/name_tree.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing_pdf::PdfBuilder;

// Two uppercase hex digits per byte, high half first; the byte 0xE9, for example, becomes "E9".
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    // Bytes are taken as unsigned so that shifting a high byte cannot sign-extend into a negative
    // index.
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Where the named destinations of a test file live.
enum class Kind { Tree, Dictionary };

struct Named {
    std::string key;
    int page;  // 0-based
};

// Catalog 1, page-tree root 2, pages 3.. and then, numbered on: one link on the first page and
// one outline item per name, alternating between a "Dest" entry and a GoTo action, and the
// names in a two-leaf tree (keys as strings) or in the catalog's "Dests" dictionary (keys as
// name objects). Every other destination is an indirect destination dictionary.
std::string NamedDocument(int pages, Kind kind, const std::vector<Named>& names) {
    // Extra objects are numbered from just after the last page; add stores each body under the
    // next free number and returns that number.
    int next = 3 + pages;
    std::vector<std::pair<int, std::string>> objects;
    auto add = [&](const std::string& body) {
        objects.emplace_back(next, body);
        return next++;
    };
    auto key = [&](const std::string& text) {
        // Tree keys are written as hex strings, so any bytes survive. Dictionary keys are name
        // objects written as given.
        return kind == Kind::Tree ? "<" + Hex(text) + ">" : "/" + text;
    };
    auto ref = [](int number) { return std::to_string(number) + " 0 R"; };

    std::string links;
    std::vector<std::string> values;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string page = ref(3 + names[i].page);
        // Even-indexed names point straight at a page with /Fit, odd ones at a new indirect
        // dictionary whose D holds an XYZ destination.
        values.push_back(i % 2 == 0 ? "[ " + page + " /Fit ]"
                                    : ref(add("<< /D [ " + page + " /XYZ 0 792 0 ] >>")));
        // Links alternate the same way, between a Dest entry and a GoTo action.
        const std::string use = i % 2 == 0 ? "/Dest " + key(names[i].key)
                                           : "/A << /S /GoTo /D " + key(names[i].key) + " >>";
        links +=
            ref(add("<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] " + use + " >>")) + " ";
    }
    // The outline dictionary and one number per item are reserved before any item body exists, so
    // every item can point at its neighbours. The GoTo actions of odd items are numbered after all
    // items.
    const int outlines = next++;
    std::vector<int> items;
    for (size_t i = 0; i < names.size(); ++i) {
        items.push_back(next + static_cast<int>(i));
    }
    next += static_cast<int>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::string body = "<< /Title (item) /Parent " + ref(outlines);
        if (i > 0) {
            body += " /Prev " + ref(items[i - 1]);
        }
        if (i + 1 < names.size()) {
            body += " /Next " + ref(items[i + 1]);
        }
        body += i % 2 == 0 ? " /Dest " + key(names[i].key)
                           : " /A " + ref(add("<< /S /GoTo /D " + key(names[i].key) + " >>"));
        objects.emplace_back(items[i], body + " >>");
    }
    objects.emplace_back(outlines, "<< /Type /Outlines /First " + ref(items.front()) + " /Last " +
                                       ref(items.back()) + " /Count " +
                                       std::to_string(names.size()) + " >>");

    std::string catalogNames;
    if (kind == Kind::Tree) {
        std::string leaves;
        // Splits the names into two leaves at (n + 1) / 2. For 3 names the leaves hold indexes 0
        // to 1 and 2; for 1 name the second leaf is empty and skipped. Limits are the first and
        // last keys as given, so they bound the leaf only when names arrive sorted, as in every
        // test here.
        for (size_t half = 0; half < 2; ++half) {
            const size_t from = half * (names.size() + 1) / 2;
            const size_t to = std::min(names.size(), (half + 1) * (names.size() + 1) / 2);
            if (from >= to) {
                continue;
            }
            std::string pairs;
            for (size_t i = from; i < to; ++i) {
                pairs += key(names[i].key) + " " + values[i] + " ";
            }
            leaves += ref(add("<< /Limits [ " + key(names[from].key) + " " +
                              key(names[to - 1].key) + " ] /Names [ " + pairs + "] >>")) +
                      " ";
        }
        // The tree root holds only Kids and is placed under the catalog's Names as Dests.
        catalogNames = "/Names << /Dests " + ref(add("<< /Kids [ " + leaves + "] >>")) + " >>";
    } else {
        std::string entries;
        for (size_t i = 0; i < names.size(); ++i) {
            entries += key(names[i].key) + " " + values[i] + " ";
        }
        // The old-style form: one dictionary under the catalog's own Dests entry.
        catalogNames = "/Dests " + ref(add("<< " + entries + ">>"));
    }

    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines " + ref(outlines) + " " + catalogNames +
                      " >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += ref(3 + i) + " ";
    }
    pdf.Object(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) +
                      " /MediaBox [ 0 0 612 792 ] >>");
    for (int i = 0; i < pages; ++i) {
        // The first page carries every link. The last page gets an open action for the second
        // name, or for the only name when there is one.
        pdf.Object(3 + i, "<< /Type /Page /Parent 2 0 R" +
                              (i == 0 ? " /Annots [ " + links + "]" : std::string()) +
                              (i == pages - 1 ? " /AA << /O << /S /GoTo /D " +
                                                    key(names[1 % names.size()].key) + " >> >>"
                                              : std::string()) +
                              " >>");
    }
    // Bodies were recorded out of number order (odd items' actions before the items, the outline
    // dictionary last), so they are sorted before being written.
    std::sort(objects.begin(), objects.end());
    for (const auto& [number, body] : objects) {
        pdf.Object(number, body);
    }
    pdf.Finish("/Root 1 0 R");
    return pdf.Text();
}

std::string Output(const std::string& command) {
    // Standard error is merged in so that failure messages show the tools' own complaints.
    return testing::CommandOutput(command, " 2>&1");
}

std::string Quoted(const fs::path& path) {
    return testing::ShellQuoted(path);
}

bool HasTools() {
    // Both tools are needed: pypdf for the destination checker and qpdf for the structure check.
    return testing::CommandStatus("/usr/bin/python3 -c 'import pypdf'") == 0 &&
           testing::CommandStatus("qpdf --version") == 0;
}

// The keys of the joined file's destination tree, in tree order.
std::vector<std::string> JoinedTreeKeys(const std::string& bytes) {
    // Resolves the catalog's Names through the document and reads its Dests tree. Names kept only
    // in an old-style catalog Dests dictionary are not listed, and a file without a Names
    // dictionary gives an empty list.
    TMemoryStream stream(bytes);
    TSmartPDFReader reader(stream);
    TSmartPDFDocument document(reader);
    auto resolve = [&document](TPDFObject* object) { return document.Resolve(object); };
    auto* names = As<TPDFDictionary>(resolve(document.Catalog->GetValue("Names")));
    std::vector<std::string> keys;
    if (names != nullptr) {
        for (const TNameTreeEntry& entry : ReadNameTree(names->GetValue("Dests"), resolve)) {
            keys.push_back(entry.Key);
        }
    }
    return keys;
}

class NamedDestinationJoin : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping here returns before scratch_ is set, which is why TearDown checks for an empty
        // path.
        if (!HasTools()) {
            GTEST_SKIP() << "pypdf (/usr/bin/python3) or qpdf not available";
        }
        scratch_ =
            fs::temp_directory_path() / ("foldant-names-" + std::to_string(std::random_device{}()));
        fs::create_directories(scratch_);
    }
    void TearDown() override {
        if (!scratch_.empty()) {
            fs::remove_all(scratch_);
        }
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = scratch_ / name;
        // Binary mode writes the generated bytes unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Joins the files and checks the result with qpdf and with the destination checker, whose
    // report is returned.
    std::string JoinAndCheck(const fs::path& first, const fs::path& second) {
        const fs::path joined = scratch_ / "joined.pdf";
        TPdfLibraryEx library;
        // EXPECT rather than ASSERT, so a failed join still goes through the checks and their
        // reports.
        EXPECT_TRUE(library.JoinFiles(first.string(), second.string(), joined.string()));
        return Check(joined, {first, second});
    }

    // The same for a one-pass join of several files onto the first.
    std::string JoinAndCheck(const fs::path& first, const std::vector<fs::path>& items) {
        const fs::path joined = scratch_ / "joined.pdf";
        std::vector<std::string> names;
        for (const fs::path& item : items) {
            names.push_back(item.string());
        }
        TPdfLibraryEx library;
        EXPECT_TRUE(library.JoinFiles(first.string(), names, joined.string()));
        std::vector<fs::path> inputs{first};
        inputs.insert(inputs.end(), items.begin(), items.end());
        return Check(joined, inputs);
    }

    std::string Check(const fs::path& joined, const std::vector<fs::path>& inputs) {
        // qpdf must find no structural errors in the joined file.
        EXPECT_EQ(testing::CommandStatus("qpdf --check " + Quoted(joined)), 0)
            << Output("qpdf --check " + Quoted(joined));
        // The checker receives the joined file first, then every input in join order.
        std::string command = "/usr/bin/python3 " FOLDANT_SOURCE_DIR
                              "/tests/pdf/destination_pages.py " +
                              Quoted(joined);
        for (const fs::path& input : inputs) {
            command += " " + Quoted(input);
        }
        const testing::ShellResult checked = testing::RunShell(command + " 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        const std::string& report = checked.output;
        std::ifstream input(joined, std::ios::binary);
        // The joined bytes are kept so that a test can read the output after the scratch file is
        // gone.
        joinedBytes_.assign(std::istreambuf_iterator<char>(input), {});
        return report;
    }

    fs::path scratch_;
    std::string joinedBytes_;
};

TEST(NameTree, ReadsKidsInTreeOrderAndEndsWhereKidsLeadBack) {
    PdfBuilder pdf;
    // The root's third kid leads back to the root itself.
    pdf.Object(1, "<< /Kids [ 2 0 R 3 0 R 1 0 R ] >>");
    // The non-string key /NotAKey and its value are skipped.
    pdf.Object(2, "<< /Limits [ (a) (b) ] /Names [ (a) 4 0 R /NotAKey 5 (b) [ 9 0 R /Fit ] ] >>");
    // Node 3 lists itself and node 2 again, and its Names ends with a key d that has no value.
    pdf.Object(3, "<< /Kids [ 3 0 R 2 0 R ] /Names [ (c) 6 0 R (d) ] >>");
    pdf.Finish("");
    TMemoryStream stream(pdf.Text());
    TSmartPDFReader reader(stream);
    auto resolve = [&reader](TPDFObject* object) {
        auto* reference = As<TPDFIndRef>(object);
        return reference != nullptr ? reader.GetObject(reference->RefNumber, nullptr) : object;
    };
    TPDFStructure store;
    // The root is passed as reference 1, so resolve is applied to it as well.
    const std::vector<TNameTreeEntry> entries = ReadNameTree(&store.NewReference(1, 0), resolve);
    // Three entries: d has no value, and revisiting nodes 1, 2 and 3 adds nothing.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Key, "a");
    // Values come back as stored, with references left unresolved.
    EXPECT_EQ(entries[0].Value->WriteToText(), "4 0 R");
    EXPECT_EQ(entries[1].Key, "b");
    EXPECT_EQ(entries[1].Value->WriteToText(), "[ 9 0 R /Fit ]");
    EXPECT_EQ(entries[2].Key, "c");
}

TEST(NameTree, BuildsLeavesSortedAsBytesWithLimitsAndKeepsTheFirstOfEqualKeys) {
    TPDFStructure store;
    std::vector<TNameTreeEntry> entries;
    // Keys are added in descending order, so the builder has to sort them.
    for (int i = 299; i >= 0; --i) {
        entries.push_back({"k" + std::to_string(1000 + i), &store.NewNumber(i)});
    }
    // The high byte 0xE9 sorts after 'k' when keys are compared as bytes. The second k1005,
    // carrying -2, comes after the first.
    entries.push_back({"\xE9t\xE9", &store.NewNumber(-1)});
    entries.push_back({"k1005", &store.NewNumber(-2)});
    int32_t numbered = 0;
    std::vector<TPDFDictionary*> leaves;
    // The callback is called once per leaf and numbers the leaves 1, 2 and 3.
    TPDFDictionary& root = BuildNameTree(entries, store, [&](TPDFDictionary& leaf) -> TPDFIndRef& {
        leaves.push_back(&leaf);
        return store.NewReference(++numbered, 0);
    });

    // With more than one leaf, the root holds only Kids.
    EXPECT_EQ(root.GetValue("Names"), nullptr);
    EXPECT_EQ(root.GetValue("Limits"), nullptr);
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(root.GetValue("Kids")->WriteToText(), "[ 1 0 R 2 0 R 3 0 R ]");
    // The first leaf holds 128 keys, k1000 to k1127. The last holds k1256 to k1299 and the
    // high-byte key, which is written as a hex string.
    EXPECT_EQ(leaves[0]->GetValue("Limits")->WriteToText(), "[ (k1000) (k1127) ]");
    EXPECT_EQ(leaves[2]->GetValue("Limits")->WriteToText(), "[ (k1256) <E974E9> ]");
    auto* first = As<TPDFArray>(leaves[0]->GetValue("Names"));
    ASSERT_NE(first, nullptr);
    // 256 items are 128 key and value pairs.
    ASSERT_EQ(first->Count(), 256);
    // Item 10 is the sixth key, k1005, and item 11 is its value 5; the later duplicate with -2 is
    // dropped.
    EXPECT_EQ(first->Item(10)->WriteToText(), "(k1005)");
    EXPECT_EQ(first->Item(11)->WriteToText(), "5");

    auto resolve = [&](TPDFObject* object) -> TPDFObject* {
        auto* reference = As<TPDFIndRef>(object);
        // Maps reference numbers 1 to 3 back to the leaves in the order the callback saw them.
        return reference != nullptr ? leaves.at(reference->RefNumber - 1) : object;
    };
    const std::vector<TNameTreeEntry> read = ReadNameTree(&root, resolve);
    // 300 distinct k keys plus the high-byte key.
    ASSERT_EQ(read.size(), 301u);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end(),
                               [](const auto& x, const auto& y) { return x.Key < y.Key; }));
    EXPECT_EQ(read.back().Key, "\xE9t\xE9");
}

TEST(NameTree, KeepsASmallTreeInItsRoot) {
    TPDFStructure store;
    bool leafAdded = false;
    // Two entries fit in the root, sorted into its Names array, and the leaf callback is never
    // used.
    TPDFDictionary& root = BuildNameTree({{"b", &store.NewNumber(2)}, {"a", &store.NewNumber(1)}},
                                         store, [&](TPDFDictionary&) -> TPDFIndRef& {
                                             leafAdded = true;
                                             return store.NewReference(1, 0);
                                         });
    EXPECT_FALSE(leafAdded);
    EXPECT_EQ(root.WriteToText(), "<<\n/Names [ (a) 1 (b) 2 ]\n>>\n");
}

TEST_F(NamedDestinationJoin, NameOfBothFilesIsRenamedInTheSecondFilesLinksAndOutline) {
    const fs::path first = Write(
        "first.pdf", NamedDocument(3, Kind::Tree, {{"chapter", 2}, {"shared", 1}, {"start", 0}}));
    // The second file already defines shared-2, so its shared must become shared-3.
    const fs::path second =
        Write("second.pdf",
              NamedDocument(4, Kind::Dictionary, {{"other", 0}, {"shared", 3}, {"shared-2", 2}}));
    const std::string report = JoinAndCheck(first, second);
    EXPECT_NE(report.find("links 6 resolved 6; outline items 6 resolved 6"), std::string::npos)
        << report;
    EXPECT_EQ(
        JoinedTreeKeys(joinedBytes_),
        (std::vector<std::string>{"chapter", "other", "shared", "shared-2", "shared-3", "start"}));
    TMemoryStream output(joinedBytes_);
    TSmartPDFReader joined(output);
    std::vector<std::string> openActions;
    // Collects each page's open-action destination in page order: the first file's three pages,
    // then the second file's four.
    ForEachPage(joined, [&](TPDFDictionary& page) {
        if (auto* actions = As<TPDFDictionary>(page.GetValue("AA"))) {
            openActions.push_back(
                As<TPDFDictionary>(actions->GetValue("O"))->GetValue("D")->WriteToText());
        }
    });
    // The first file's action keeps its hex-string key. The second file's action follows the
    // rename and stays a name object.
    EXPECT_EQ(openActions, (std::vector<std::string>{"<" + Hex("shared") + ">", "/shared-3"}));
}

// Each file of a one-pass join renames what any file before it defined, its own renames
// included.
TEST_F(NamedDestinationJoin, EveryFileOfAOnePassJoinKeepsWhereItsNamesLead) {
    const fs::path first = Write("first.pdf", NamedDocument(2, Kind::Tree, {{"a", 0}, {"b", 1}}));
    // Expected renames: one's a becomes a-2; two's a, b and c become a-3, b-2 and c-2; three's a
    // becomes a-4.
    const std::vector<fs::path> items{
        Write("one.pdf", NamedDocument(2, Kind::Dictionary, {{"a", 1}, {"c", 0}})),
        Write("two.pdf", NamedDocument(3, Kind::Tree, {{"a", 0}, {"b", 2}, {"c", 1}})),
        Write("three.pdf", NamedDocument(2, Kind::Dictionary, {{"a", 0}, {"d", 1}}))};
    const std::string report = JoinAndCheck(first, items);
    EXPECT_NE(report.find("links 9 resolved 9; outline items 9 resolved 9; names 4; problems 0"),
              std::string::npos)
        << report;
    EXPECT_EQ(JoinedTreeKeys(joinedBytes_),
              (std::vector<std::string>{"a", "a-2", "a-3", "a-4", "b", "b-2", "c", "c-2", "d"}));
}

TEST_F(NamedDestinationJoin, OldStyleDictionaryFirstAndTreeSecond) {
    const fs::path first =
        Write("first.pdf", NamedDocument(2, Kind::Dictionary, {{"a", 1}, {"b", 0}}));
    const fs::path second =
        Write("second.pdf", NamedDocument(2, Kind::Tree, {{"b", 1}, {"c", 0}, {"d", 1}}));
    const std::string report = JoinAndCheck(first, second);
    EXPECT_NE(report.find("links 5 resolved 5; outline items 5 resolved 5"), std::string::npos)
        << report;
    // The first file's names stay in its catalog Dests dictionary, so the tree holds only the
    // second file's names. b is renamed because the first file defines it.
    EXPECT_EQ(JoinedTreeKeys(joinedBytes_), (std::vector<std::string>{"b-2", "c", "d"}));
}

TEST_F(NamedDestinationJoin, FileJoinedWithItselfKeepsBothHalvesApart) {
    std::vector<Named> names;
    // 200 names spread over 5 pages, split into two leaves of 100.
    for (int i = 0; i < 200; ++i) {
        names.push_back({"n" + std::to_string(1000 + i), i % 5});
    }
    const fs::path file = Write("same.pdf", NamedDocument(5, Kind::Tree, names));
    const std::string report = JoinAndCheck(file, file);
    EXPECT_NE(report.find("links 400 resolved 400; outline items 400 resolved 400"),
              std::string::npos)
        << report;
    EXPECT_EQ(JoinedTreeKeys(joinedBytes_).size(), 400u);
}

TEST_F(NamedDestinationJoin, TextStringKeyGetsItsSuffixInTheSameEncoding) {
    // The key begins with the FE FF byte-order mark, so the suffix is added as two-byte
    // characters: 00 2D 00 32.
    const std::string wide = std::string("\xFE\xFF\0K\0\xFC", 6);
    const fs::path first = Write("first.pdf", NamedDocument(1, Kind::Tree, {{wide, 0}}));
    const fs::path second = Write("second.pdf", NamedDocument(1, Kind::Tree, {{wide, 0}}));
    JoinAndCheck(first, second);
    EXPECT_EQ(JoinedTreeKeys(joinedBytes_),
              (std::vector<std::string>{wide, wide + std::string("\0-\0"
                                                                 "2",
                                                                 4)}));
}

TEST_F(NamedDestinationJoin, SecondFileWithoutNamesLeavesTheFirstCatalogAsItWas) {
    const std::string firstBytes = NamedDocument(2, Kind::Tree, {{"a", 1}});
    const fs::path first = Write("first.pdf", firstBytes);
    const fs::path second = Write("second.pdf", testing_pdf::SimpleDocument(2));
    JoinAndCheck(first, second);
    TMemoryStream input(firstBytes);
    TSmartPDFReader reader(input);
    TMemoryStream output(joinedBytes_);
    TSmartPDFReader joined(output);
    auto names = [](TSmartPDFReader& file) {
        return As<TPDFDictionary>(file.GetObject(1, nullptr))->GetValue("Names")->WriteToText();
    };
    // Compares the catalog's Names text before and after, byte for byte.
    EXPECT_EQ(names(joined), names(reader));
}

// Clean corpus files with named destinations, joined after a fixed partner and with themselves.
TEST_F(NamedDestinationJoin, CorpusFilesKeepWhereTheirNamesLead) {
    if (!foldant::testing::CorpusAvailable()) {
        // Corpus files are optional; without them the test is skipped.
        GTEST_SKIP() << foldant::testing::CorpusMissing();
    }
    const fs::path partner = fs::path(FOLDANT_SOURCE_DIR) / "samples" / "Rechnung 2026-0815.pdf";
    for (const char* name :
         {"j-bug1669099.pdf", "j-issue18529.pdf", "j-issue6204.pdf", "q-outlines-split-01-10.pdf",
          "q-outlines-split-21-30.pdf", "q-outlines-with-actions.pdf",
          "q-outlines-with-old-root-dests-dict.pdf", "q-outlines-with-old-root-dests.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path file = foldant::testing::CorpusPdf(name);
        ASSERT_TRUE(fs::exists(file));
        // Each file is joined once behind a fixed partner and once with itself, so its names meet
        // both a foreign set and an identical one.
        JoinAndCheck(partner, file);
        JoinAndCheck(file, file);
    }
}

}  // namespace
}  // namespace foldant
