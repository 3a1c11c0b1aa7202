// What hangs from each input's catalog besides pages and forms: page labels, attached files and
// e-invoices, layers and tagged structure, joined plainly and compactly and read back by outside
// readers (pypdf, pdfinfo, pdftoppm, qpdf).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/io/byte_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/document_features.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing::ShellQuoted;
using testing_pdf::PdfBuilder;

// Numbers objects from 1 in the order they are added and finishes the file.
class NumberedPdf {
  public:
    int Add(const std::string& body) {
        bodies_.push_back(body);
        return static_cast<int>(bodies_.size());
    }
    int Reserve() { return Add(""); }
    void Set(int number, const std::string& body) { bodies_.at(number - 1) = body; }
    static std::string Ref(int number) { return std::to_string(number) + " 0 R"; }
    static std::string Stream(const std::string& dictionary, const std::string& data) {
        return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
               data + "\nendstream";
    }
    std::string Finish(int catalog) const {
        PdfBuilder pdf;
        for (size_t i = 0; i < bodies_.size(); ++i) {
            pdf.Object(static_cast<int>(i) + 1, bodies_[i]);
        }
        pdf.Finish("/Root " + Ref(catalog));
        return pdf.Text();
    }

  private:
    std::vector<std::string> bodies_;
};

struct Attachment {
    std::string name;
    std::string bytes;
    bool inTree = true;
    bool associated = false;
};

// One page and the attachments; `xmp` becomes the catalog's metadata when not empty.
std::string AttachmentDocument(const std::vector<Attachment>& files, const std::string& xmp = "") {
    NumberedPdf pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int page = pdf.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.Set(pages, "<< /Type /Pages /Kids [" + NumberedPdf::Ref(page) + "] /Count 1 >>");
    std::string tree;
    std::string associated;
    for (const Attachment& file : files) {
        const int data =
            pdf.Add(NumberedPdf::Stream("/Type /EmbeddedFile /Subtype /text#2Fxml", file.bytes));
        const int spec =
            pdf.Add("<< /Type /Filespec /F (" + file.name + ") /UF (" + file.name +
                    ") /AFRelationship /Data /EF << /F " + NumberedPdf::Ref(data) + " >> >>");
        if (file.inTree) {
            tree += "(" + file.name + ") " + NumberedPdf::Ref(spec) + " ";
        }
        if (file.associated) {
            associated += NumberedPdf::Ref(spec) + " ";
        }
    }
    std::string entries;
    if (!tree.empty()) {
        entries += " /Names << /EmbeddedFiles << /Names [ " + tree + "] >> >>";
    }
    if (!associated.empty()) {
        entries += " /AF [ " + associated + "]";
    }
    if (!xmp.empty()) {
        entries +=
            " /Metadata " +
            NumberedPdf::Ref(pdf.Add(NumberedPdf::Stream("/Type /Metadata /Subtype /XML", xmp)));
    }
    pdf.Set(catalog, "<< /Type /Catalog /Pages 2 0 R" + entries + " >>");
    return pdf.Finish(catalog);
}

std::string InvoiceXmp(const std::string& number) {
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:"
           "invoice:1p0#\"><fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>"
           "factur-x.xml</fx:DocumentFileName><fx:Version>1.0</fx:Version>"
           "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel></rdf:Description>\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title>Invoice " +
           number + "</dc:title></rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

std::string InvoiceXml(const std::string& number, const std::string& amount) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice "
           "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">"
           "<rsm:ExchangedDocument><ram:ID xmlns:ram=\"urn:x\">" +
           number + "</ram:ID></rsm:ExchangedDocument><ram:GrandTotalAmount xmlns:ram=\"urn:x\">" +
           amount + "</ram:GrandTotalAmount></rsm:CrossIndustryInvoice>\n";
}

// An e-invoice: its XML data attached and listed as the document's associated file, named in
// its metadata; `listed` puts it into the embedded-file tree as well.
std::string EInvoice(const std::string& number, const std::string& amount, bool listed) {
    return AttachmentDocument({{"factur-x.xml", InvoiceXml(number, amount), listed, true}},
                              InvoiceXmp(number));
}

struct Layer {
    std::string name;
    bool on = true;
};

// One page per call of `pages`, each filling two squares of the given layers; `baseOff` gives the
// default configuration the base state off and lists the shown groups as on; `order` and
// `lockFirst` add the order and locked lists.
std::string LayeredDocument(int pages, const std::vector<Layer>& layers, bool baseOff, bool order,
                            bool lockFirst) {
    NumberedPdf pdf;
    const int catalog = pdf.Reserve();
    const int tree = pdf.Reserve();
    std::vector<int> groups;
    for (const Layer& layer : layers) {
        groups.push_back(pdf.Add("<< /Type /OCG /Name (" + layer.name + ") >>"));
    }
    std::string properties = "/Properties << ";
    for (size_t i = 0; i < groups.size(); ++i) {
        properties += "/L" + std::to_string(i) + " " + NumberedPdf::Ref(groups[i]) + " ";
    }
    properties += ">>";
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        std::string content;
        for (size_t i = 0; i < groups.size(); ++i) {
            const int x = 10 + 40 * static_cast<int>(i);
            content += "/OC /L" + std::to_string(i) + " BDC " + std::to_string((i + p) % 3 == 0) +
                       " " + std::to_string((i + p) % 3 == 1) + " 0.5 rg " + std::to_string(x) +
                       " " + std::to_string(20 + 10 * p) + " 30 30 re f EMC\n";
        }
        const int contents = pdf.Add(NumberedPdf::Stream("", content));
        kids += NumberedPdf::Ref(pdf.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                                         "/Contents " +
                                         NumberedPdf::Ref(contents) + " /Resources << " +
                                         properties + " >> >>")) +
                " ";
    }
    pdf.Set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    std::string all;
    std::string on;
    std::string off;
    for (size_t i = 0; i < groups.size(); ++i) {
        all += NumberedPdf::Ref(groups[i]) + " ";
        (layers[i].on ? on : off) += NumberedPdf::Ref(groups[i]) + " ";
    }
    std::string defaults = baseOff ? "/BaseState /OFF /ON [" + on + "]" : "/OFF [" + off + "]";
    if (order) {
        defaults += " /Order [" + all + "]";
    }
    if (lockFirst && !groups.empty()) {
        defaults += " /Locked [" + NumberedPdf::Ref(groups[0]) + "] /RBGroups [[" + all + "]]";
    }
    pdf.Set(catalog, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [" + all + "] /D << " +
                         defaults + " >> >> >>");
    return pdf.Finish(catalog);
}

// Tagged pages: each page shows its paragraphs, each a structure element of role /Para (mapped
// to `paraRole`) under one /Document element, with identifiers "p1", "p2" ... and a link
// annotation on the first page that a /Link element holds.
std::string TaggedDocument(const std::vector<std::vector<std::string>>& pages,
                           const std::string& paraRole) {
    NumberedPdf pdf;
    const int catalog = pdf.Reserve();
    const int tree = pdf.Reserve();
    const int root = pdf.Reserve();
    const int document = pdf.Reserve();
    const int font = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    std::string elements;
    std::string parents;
    std::string identifiers;
    int id = 0;
    int key = 0;
    int firstPage = 0;
    const int link = pdf.Reserve();
    for (const std::vector<std::string>& texts : pages) {
        const int page = pdf.Reserve();
        firstPage = firstPage == 0 ? page : firstPage;
        std::string content;
        std::string pageElements;
        for (size_t i = 0; i < texts.size(); ++i) {
            content += "/P << /MCID " + std::to_string(i) + " >> BDC BT /F1 12 Tf 20 " +
                       std::to_string(150 - 20 * static_cast<int>(i)) + " Td (" + texts[i] +
                       ") Tj ET EMC\n";
            const std::string identifier = "p" + std::to_string(++id);
            const int element =
                pdf.Add("<< /Type /StructElem /S /Para /P " + NumberedPdf::Ref(document) + " /Pg " +
                        NumberedPdf::Ref(page) + " /K " + std::to_string(i) + " /ID (" +
                        identifier + ") >>");
            elements += NumberedPdf::Ref(element) + " ";
            pageElements += NumberedPdf::Ref(element) + " ";
            identifiers += "(" + identifier + ") " + NumberedPdf::Ref(element) + " ";
        }
        const int contents = pdf.Add(NumberedPdf::Stream("", content));
        parents += std::to_string(key) + " [" + pageElements + "] ";
        pdf.Set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          NumberedPdf::Ref(contents) + " /Resources << /Font << /F1 " +
                          NumberedPdf::Ref(font) + " >> >> /StructParents " +
                          std::to_string(key++) +
                          (page == firstPage ? " /Annots [" + NumberedPdf::Ref(link) + "]" : "") +
                          " /Tabs /S >>");
        kids += NumberedPdf::Ref(page) + " ";
    }
    const int linkElement =
        pdf.Add("<< /Type /StructElem /S /Link /P " + NumberedPdf::Ref(document) + " /Pg " +
                NumberedPdf::Ref(firstPage) + " /K << /Type /OBJR /Obj " + NumberedPdf::Ref(link) +
                " >> >>");
    pdf.Set(link, "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Border [0 0 0] /P " +
                      NumberedPdf::Ref(firstPage) + " /StructParent " + std::to_string(key) +
                      " /A << /S /URI /URI (https://example.org/) >> >>");
    parents += std::to_string(key++) + " " + NumberedPdf::Ref(linkElement) + " ";
    elements += NumberedPdf::Ref(linkElement);
    pdf.Set(tree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.Set(document, "<< /Type /StructElem /S /Document /P " + NumberedPdf::Ref(root) + " /K [" +
                          elements + "] >>");
    pdf.Set(root, "<< /Type /StructTreeRoot /K " + NumberedPdf::Ref(document) +
                      " /ParentTree << /Nums [" + parents + "] >> /ParentTreeNextKey " +
                      std::to_string(key) + " /RoleMap << /Para /" + paraRole +
                      " >> /IDTree << /Names [" + identifiers + "] >> >>");
    pdf.Set(catalog, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot " + NumberedPdf::Ref(root) +
                         " /MarkInfo << /Marked true >> /Lang (en) >>");
    return pdf.Finish(catalog);
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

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
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// The lines of `part` that `whole` holds fewer times than `part` does.
std::vector<std::string> Missing(const std::vector<std::string>& whole,
                                 const std::vector<std::string>& part) {
    std::map<std::string, int> counts;
    for (const std::string& line : whole) {
        ++counts[line];
    }
    std::vector<std::string> missing;
    for (const std::string& line : part) {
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
        scratch_ = fs::temp_directory_path() /
                   ("foldant-catalog-" + std::to_string(std::random_device{}()));
        fs::create_directories(scratch_);
    }
    void TearDown() override {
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
        const fs::path joined = scratch_ / ("joined-" + std::to_string(++joins_) + ".pdf");
        std::vector<std::string> items;
        for (size_t i = 1; i < inputs.size(); ++i) {
            items.push_back(inputs[i].string());
        }
        TPdfLibraryEx library;
        library.Compact = Compact();
        EXPECT_TRUE(library.JoinFiles(inputs[0].string(), items, joined.string()));
        const testing::ShellResult checked =
            testing::RunShell("qpdf --check " + ShellQuoted(joined) + " 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        return joined;
    }

    static std::vector<std::string> Features(const fs::path& file, const std::string& prefix) {
        const testing::ShellResult run = testing::RunShell("/usr/bin/python3 " FOLDANT_SOURCE_DIR
                                                           "/tests/pdf/catalog_features.py " +
                                                           ShellQuoted(file) + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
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
    static std::vector<std::string> StructureText(const fs::path& file,
                                                  std::vector<std::string>* identifiers = nullptr) {
        const testing::ShellResult run =
            testing::RunShell("pdfinfo -struct-text " + ShellQuoted(file) + " 2>/dev/null");
        EXPECT_EQ(run.status, 0);
        std::vector<std::string> lines;
        for (std::string line : Lines(run.output)) {
            if (line.empty()) {
                continue;
            }
            if (const size_t object = line.find("Object "); object != std::string::npos) {
                line.erase(object + 6);
            }
            const size_t open = line.find(" <");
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
        const fs::path prefix = scratch_ / ("render-" + std::to_string(++renders_));
        EXPECT_EQ(testing::CommandStatus("pdftoppm -r 36 " + ShellQuoted(file) + " " +
                                         ShellQuoted(prefix)),
                  0);
        std::vector<fs::path> images;
        for (const auto& entry : fs::directory_iterator(scratch_)) {
            if (entry.path().filename().string().rfind(prefix.filename().string() + "-", 0) == 0) {
                images.push_back(entry.path());
            }
        }
        std::sort(images.begin(), images.end());
        std::vector<std::string> pages;
        for (const fs::path& image : images) {
            pages.push_back(ReadWhole(image));
        }
        return pages;
    }

    void ExpectPagesLookAsAlone(const fs::path& joined, const std::vector<fs::path>& inputs) {
        std::vector<std::string> expected;
        for (const fs::path& input : inputs) {
            const std::vector<std::string> own = Rendered(input);
            expected.insert(expected.end(), own.begin(), own.end());
        }
        const std::vector<std::string> shown = Rendered(joined);
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(shown[i] == expected[i]) << "page " << i + 1 << " looks otherwise";
        }
    }

    static TDocumentFeatures FeaturesOf(const fs::path& file) {
        TMemoryStream stream(ReadWhole(file));
        TSmartPDFReader reader(stream);
        return ReadDocumentFeatures(reader);
    }

    fs::path scratch_;
    int joins_ = 0;
    int renders_ = 0;
};

INSTANTIATE_TEST_SUITE_P(PlainAndCompact, CatalogFeatureJoin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Compact" : "Plain";
                         });

std::string Labelled(int pages, const std::string& nums) {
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

TEST_P(CatalogFeatureJoin, CorpusFilesKeepTheirPageLabels) {
    if (!testing::CorpusAvailable()) {
        GTEST_SKIP() << testing::CorpusMissing();
    }
    const fs::path corpus = fs::path(FOLDANT_CORPUS_DIR) / "pdf";
    const fs::path labelled = corpus / "j-labelled_pages.pdf";
    const fs::path eleven = corpus / "q-11-pages-with-labels.pdf";
    const fs::path plain = corpus / "j-Embedded_font.pdf";
    for (const std::vector<fs::path>& inputs :
         {std::vector<fs::path>{labelled, eleven}, {plain, eleven}}) {
        EXPECT_EQ(Features(Join(inputs), "label"), Concatenated(inputs, "label"));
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
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end())
            << "a name is given twice";
        EXPECT_EQ(FeaturesOf(joined).AttachedFiles, static_cast<int32_t>(expected.size()));
    }
    const std::vector<std::string> both = Features(Join({first, second}), "file");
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
            const std::string invoice = Features(input, "af").at(0);
            EXPECT_NE(std::find(kept.begin(), kept.end(), invoice.substr(invoice.rfind('\t'))),
                      kept.end())
                << "the invoice data of " << input << " is lost";
        }
        EXPECT_EQ(kept.size(), inputs.size());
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
    EXPECT_EQ(Features(Join({first, unordered, second}), "layers-order"),
              std::vector<std::string>{"layers-order\t6"});
}

TEST_P(CatalogFeatureJoin, EveryLineOfEachFilesStructureIsInTheJoinedTree) {
    const fs::path first =
        Write("first.pdf", TaggedDocument({{"First one", "First two"}, {"First three"}}, "P"));
    const fs::path second =
        Write("second.pdf", TaggedDocument({{"Second one"}, {"Second two", "Second three"}}, "H1"));
    const fs::path plain = Write("plain.pdf", testing_pdf::DocumentOfPages(2));

    for (const std::vector<fs::path>& inputs :
         {std::vector<fs::path>{first, second}, {plain, second}, {first, plain, second, first}}) {
        const fs::path joined = Join(inputs);
        std::vector<std::string> expected;
        for (const fs::path& input : inputs) {
            const std::vector<std::string> own = StructureText(input);
            expected.insert(expected.end(), own.begin(), own.end());
        }
        std::vector<std::string> identifiers;
        const std::vector<std::string> structure = StructureText(joined, &identifiers);
        EXPECT_EQ(Missing(structure, expected), std::vector<std::string>{})
            << "joined structure:\n"
            << testing::RunShell("pdfinfo -struct-text " + ShellQuoted(joined)).output;
        // Identifiers that two files share are told apart.
        std::sort(identifiers.begin(), identifiers.end());
        EXPECT_EQ(std::adjacent_find(identifiers.begin(), identifiers.end()), identifiers.end());
        // Every page's and annotation's key into the parent tree leads to its own elements.
        const std::vector<std::string> parents = Features(joined, "parent");
        EXPECT_EQ(WithPrefix(parents, "parent-bad"), std::vector<std::string>{});
        EXPECT_EQ(parents.size(), WithPrefix(Concatenated(inputs, "parent"), "parent").size());
        EXPECT_TRUE(FeaturesOf(joined).Tagged);
        EXPECT_EQ(testing::RunShell("pdfinfo " + ShellQuoted(joined) + " | grep -c '^Tagged: *yes'")
                      .status,
                  0);
    }
}

}  // namespace
}  // namespace foldant
