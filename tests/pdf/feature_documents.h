/*
 * Builds small PDF files as strings for tests. NumberedPdf hands out object numbers in the order
 * of Add or Reserve, lets reserved objects be filled later with Set, and Finish passes every body
 * to PdfBuilder with the catalog named as /Root. Each document function reserves the catalog and
 * then the page tree first, so they are objects 1 and 2. The literal "/Parent 2 0 R" and "/Pages 2
 * 0 R" depend on that order. Leaves are added next, and the reserved objects are filled last, once
 * the numbers they refer to are known.
 */
#pragma once

#include <string>
#include <vector>

#include "tests/pdf/pdf_builder.h"

// Small PDF files that carry what hangs from a catalog besides pages: attached files and
// e-invoices, layers and tagged structure.

namespace foldant::testing_pdf {

// Numbers objects from 1 in the order they are added and finishes the file.
class NumberedPdf {
  public:
    // The returned number is the new count of bodies, so the first object is 1.
    int Add(const std::string& body) {
        bodies_.push_back(body);
        return static_cast<int>(bodies_.size());
    }
    // A reserved object that is never Set is still written, with an empty body.
    int Reserve() { return Add(""); }
    // at() throws std::out_of_range for any number outside 1 to the count of bodies.
    void Set(int number, const std::string& body) { bodies_.at(number - 1) = body; }
    static std::string Ref(int number) { return std::to_string(number) + " 0 R"; }
    static std::string Stream(const std::string& dictionary, const std::string& data) {
        // Length counts only the bytes of data, not the newlines placed around it.
        return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
               data + "\nendstream";
    }
    std::string Finish(int catalog) const {
        PdfBuilder pdf;
        for (size_t i = 0; i < bodies_.size(); ++i) {
            // bodies_[i] is written as object i + 1, the same number Add returned for it.
            pdf.Object(static_cast<int>(i) + 1, bodies_[i]);
        }
        pdf.Finish("/Root " + Ref(catalog));
        return pdf.Text();
    }

  private:
    std::vector<std::string> bodies_;
};

// inTree lists the file in the catalog's EmbeddedFiles name tree; associated lists it in the
// catalog's /AF array.
struct Attachment {
    std::string name;
    std::string bytes;
    bool inTree = true;
    bool associated = false;
};

// One page and the attachments; `xmp` becomes the catalog's metadata when not empty.
inline std::string AttachmentDocument(const std::vector<Attachment>& files,
                                      const std::string& xmp = "",
                                      const std::string& catalogExtra = "") {
    NumberedPdf pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    // The page is object 3, after the reserved catalog 1 and page tree 2.
    const int page = pdf.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.Set(pages, "<< /Type /Pages /Kids [" + NumberedPdf::Ref(page) + "] /Count 1 >>");
    std::string tree;
    std::string associated;
    for (const Attachment& file : files) {
        const int data =
            pdf.Add(NumberedPdf::Stream("/Type /EmbeddedFile /Subtype /text#2Fxml", file.bytes));
        const int attached =
            pdf.Add("<< /Type /Filespec /F (" + file.name + ") /UF (" + file.name +
                    ") /AFRelationship /Data /EF << /F " + NumberedPdf::Ref(data) + " >> >>");
        if (file.inTree) {
            tree += "(" + file.name + ") " + NumberedPdf::Ref(attached) + " ";
        }
        if (file.associated) {
            associated += NumberedPdf::Ref(attached) + " ";
        }
    }
    std::string entries;
    // Each catalog entry appears only if something feeds it, so an empty file list yields a
    // catalog with neither /Names nor /AF.
    if (!tree.empty()) {
        entries += " /Names << /EmbeddedFiles << /Names [ " + tree + "] >> >>";
    }
    if (!associated.empty()) {
        entries += " /AF [ " + associated + "]";
    }
    if (!xmp.empty()) {
        // The metadata stream is added after all attachments, so it takes the highest object
        // number.
        entries +=
            " /Metadata " +
            NumberedPdf::Ref(pdf.Add(NumberedPdf::Stream("/Type /Metadata /Subtype /XML", xmp)));
    }
    // catalogExtra is pasted as raw text inside the catalog dictionary.
    pdf.Set(catalog, "<< /Type /Catalog /Pages 2 0 R" + entries + " " + catalogExtra + " >>");
    return pdf.Finish(catalog);
}

// Builds XMP with one description that gives the e-invoice document type, file name factur-x.xml,
// version and conformance level, and another whose title carries the invoice number.
inline std::string InvoiceXmp(const std::string& number) {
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

// Places the number in the document ID and the amount in GrandTotalAmount.
inline std::string InvoiceXml(const std::string& number, const std::string& amount) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice "
           "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">"
           "<rsm:ExchangedDocument><ram:ID xmlns:ram=\"urn:x\">" +
           number + "</ram:ID></rsm:ExchangedDocument><ram:GrandTotalAmount xmlns:ram=\"urn:x\">" +
           amount + "</ram:GrandTotalAmount></rsm:CrossIndustryInvoice>\n";
}

// An e-invoice: its XML data attached and listed as the document's associated file, named in
// its metadata; `listed` puts it into the embedded-file tree as well.
inline std::string EInvoice(const std::string& number, const std::string& amount, bool listed,
                            const std::string& catalogExtra = "") {
    // The attachment is always associated, and its name matches the file name given in the XMP;
    // only its presence in the name tree depends on listed.
    return AttachmentDocument({{"factur-x.xml", InvoiceXml(number, amount), listed, true}},
                              InvoiceXmp(number), catalogExtra);
}

// on decides whether the group goes into the default configuration's /ON or /OFF list.
struct Layer {
    std::string name;
    bool on = true;
};

// One page per call of `pages`, each filling two squares of the given layers; `baseOff` gives the
// default configuration the base state off and lists the shown groups as on; `order` and
// `lockFirst` add the order and locked lists.
inline std::string LayeredDocument(int pages, const std::vector<Layer>& layers, bool baseOff,
                                   bool order, bool lockFirst) {
    NumberedPdf pdf;
    const int catalog = pdf.Reserve();
    const int tree = pdf.Reserve();
    std::vector<int> groups;
    for (const Layer& layer : layers) {
        // Group objects follow the catalog and tree, so with layers they are 3, 4, and so on.
        groups.push_back(pdf.Add("<< /Type /OCG /Name (" + layer.name + ") >>"));
    }
    std::string properties = "/Properties << ";
    for (size_t i = 0; i < groups.size(); ++i) {
        // Resource names are /L plus the layer's index, the same names the content's /OC markers
        // use.
        properties += "/L" + std::to_string(i) + " " + NumberedPdf::Ref(groups[i]) + " ";
    }
    properties += ">>";
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        std::string content;
        for (size_t i = 0; i < groups.size(); ++i) {
            // Squares start at x 10, 50 and 90 for layers 0, 1 and 2.
            const int x = 10 + 40 * static_cast<int>(i);
            // std::to_string of a bool gives "1" or "0": on page 0, layer 0 fills "1 0 0.5 rg",
            // layer 1 "0 1 0.5 rg" and layer 2 "0 0 0.5 rg". The square's y is 20 + 10 × page.
            content += "/OC /L" + std::to_string(i) + " BDC " + std::to_string((i + p) % 3 == 0) +
                       " " + std::to_string((i + p) % 3 == 1) + " 0.5 rg " + std::to_string(x) +
                       " " + std::to_string(20 + 10 * p) + " 30 30 re f EMC\n";
        }
        // An empty dictionary gives a stream with only /Length.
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
    // With baseOff, every group starts off and the /ON list names those marked on, possibly none.
    // Otherwise the default base state holds and /OFF names those marked off.
    std::string defaults = baseOff ? "/BaseState /OFF /ON [" + on + "]" : "/OFF [" + off + "]";
    if (order) {
        defaults += " /Order [" + all + "]";
    }
    // With no layers, nothing is added. Otherwise the first group is locked and all groups form
    // one radio-button group.
    if (lockFirst && !groups.empty()) {
        defaults += " /Locked [" + NumberedPdf::Ref(groups[0]) + "] /RBGroups [[" + all + "]]";
    }
    pdf.Set(catalog, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [" + all + "] /D << " +
                         defaults + " >> >> >>");
    return pdf.Finish(catalog);
}

// Tagged pages: each page shows its paragraphs, each a structure element of role /Para (mapped
// to `paraRole`) under one /Document element, with identifiers "p1", "p2" ... and a link
// annotation on the first page that a /Link element holds. With a `placement` the paragraphs
// are of class /Box, which places them so.
inline std::string TaggedDocument(const std::vector<std::vector<std::string>>& pages,
                                  const std::string& paraRole, const std::string& placement = "") {
    NumberedPdf pdf;
    // The catalog, page tree, structure root and /Document element become objects 1 to 4, and the
    // font becomes 5.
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
    // The link annotation is reserved before any page, so its number is lower than every page's.
    const int link = pdf.Reserve();
    for (const std::vector<std::string>& texts : pages) {
        const int page = pdf.Reserve();
        // Object numbers start at 1, so 0 marks that no page has been seen yet.
        firstPage = firstPage == 0 ? page : firstPage;
        std::string content;
        std::string pageElements;
        for (size_t i = 0; i < texts.size(); ++i) {
            // Marked-content IDs restart at 0 on each page, and each element's /K names the same
            // index on its /Pg. Lines go down from y 150 in steps of 20.
            content += "/P << /MCID " + std::to_string(i) + " >> BDC BT /F1 12 Tf 20 " +
                       std::to_string(150 - 20 * static_cast<int>(i)) + " Td (" + texts[i] +
                       ") Tj ET EMC\n";
            // Identifiers count across all pages: two pages of two paragraphs give p1 to p4.
            const std::string identifier = "p" + std::to_string(++id);
            const int element =
                pdf.Add("<< /Type /StructElem /S /Para /P " + NumberedPdf::Ref(document) + " /Pg " +
                        NumberedPdf::Ref(page) + " /K " + std::to_string(i) + " /ID (" +
                        identifier + ")" + (placement.empty() ? "" : " /C /Box") + " >>");
            elements += NumberedPdf::Ref(element) + " ";
            pageElements += NumberedPdf::Ref(element) + " ";
            identifiers += "(" + identifier + ") " + NumberedPdf::Ref(element) + " ";
        }
        const int contents = pdf.Add(NumberedPdf::Stream("", content));
        // The parent-tree entry for this page's key lists its elements in MCID order.
        parents += std::to_string(key) + " [" + pageElements + "] ";
        // Each page takes the next key as /StructParents, and only the first page carries the link
        // annotation. /Tabs /S orders tabbing by structure.
        pdf.Set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          NumberedPdf::Ref(contents) + " /Resources << /Font << /F1 " +
                          NumberedPdf::Ref(font) + " >> >> /StructParents " +
                          std::to_string(key++) +
                          (page == firstPage ? " /Annots [" + NumberedPdf::Ref(link) + "]" : "") +
                          " /Tabs /S >>");
        kids += NumberedPdf::Ref(page) + " ";
    }
    // The /Link element holds the annotation through an object reference rather than an MCID.
    const int linkElement =
        pdf.Add("<< /Type /StructElem /S /Link /P " + NumberedPdf::Ref(document) + " /Pg " +
                NumberedPdf::Ref(firstPage) + " /K << /Type /OBJR /Obj " + NumberedPdf::Ref(link) +
                " >> >>");
    // The annotation takes the key after all the pages: with two pages, the pages use 0 and 1 and
    // the link uses 2.
    pdf.Set(link, "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Border [0 0 0] /P " +
                      NumberedPdf::Ref(firstPage) + " /StructParent " + std::to_string(key) +
                      " /A << /S /URI /URI (https://example.org/) >> >>");
    // Incrementing here makes ParentTreeNextKey one past the last key used, 3 in the two-page
    // case.
    parents += std::to_string(key++) + " " + NumberedPdf::Ref(linkElement) + " ";
    // The link element becomes the last child of /Document, after every paragraph.
    elements += NumberedPdf::Ref(linkElement);
    pdf.Set(tree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.Set(document, "<< /Type /StructElem /S /Document /P " + NumberedPdf::Ref(root) + " /K [" +
                          elements + "] >>");
    // RoleMap maps /Para to paraRole. The class map for /Box is written only when a placement is
    // given.
    pdf.Set(root, "<< /Type /StructTreeRoot /K " + NumberedPdf::Ref(document) +
                      " /ParentTree << /Nums [" + parents + "] >> /ParentTreeNextKey " +
                      std::to_string(key) + " /RoleMap << /Para /" + paraRole +
                      " >> /IDTree << /Names [" + identifiers + "] >>" +
                      (placement.empty() ? ""
                                         : " /ClassMap << /Box << /O /Layout /Placement /" +
                                               placement + " >> >>") +
                      " >>");
    // The catalog marks the file as tagged and sets its language.
    pdf.Set(catalog, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot " + NumberedPdf::Ref(root) +
                         " /MarkInfo << /Marked true >> /Lang (en) >>");
    return pdf.Finish(catalog);
}

}  // namespace foldant::testing_pdf
