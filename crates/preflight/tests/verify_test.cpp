/*
 * Runs the PDF/A verifier on documents that each depart from a conforming one in a single respect
 * and compares the complete, ordered list of findings. A Fixture describes the document, check()
 * builds, opens and verifies it, and wants() cuts the issues down to the fields that are compared.
 * Further tests cover encryption, translated messages, level names, a corpus file and the
 * comparison of titles. Cases refer to objects by number, so the order in which check() adds
 * things must not change.
 */
#include "quarn_preflight/verify.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_preflight::Issue;
using quarn_preflight::Level;
using quarn_testkit::PdfBuilder;
using std::optional;
using std::string;

string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// Part and conformance are text so that a case can write forms such as "02". The extra text
// becomes child elements of the description, and the dc prefix is bound here for the title cases.
string packet(const string& part, const string& conformance, const string& extra = "") {
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' "
         "xmlns:dc='http://purl.org/dc/elements/1.1/' pdfaid:part='" +
         part + "' pdfaid:conformance='" + conformance + "'>" + extra +
         "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A document that passes every check unless a case adds to it.
struct Fixture {
  // Used for every page, as is page_extra.
  string content;
  string page_extra;
  string catalog_extra;
  string trailer_extra;
  // The default claims PDF/A-2b, so a case run at another level has to replace it or expect the
  // identification finding. Without a value the document gets no /Metadata entry.
  std::optional<string> xmp = packet("2", "B");
  std::vector<string> objects;  // added as they stand; "stream:" dict "|" data for streams
  int pages = 1;
  // The default -1 matches no page.
  int aa_page = -1;             // 0-based page given /AA
};

// Pages go in first, then the case's objects. With a single page the first entry of objects is
// number 4, the next 5 and so on, which is what the literal references in the cases rely on. More
// pages move these numbers.
std::vector<Issue> check(const Fixture& f, Level level = Level::A2b) {
  PdfBuilder b;
  for (int i = 0; i < f.pages; ++i)
    b.add_page(f.content, 612, 792, f.page_extra + (i == f.aa_page ? " /AA << >>" : ""));
  for (const auto& o : f.objects) {
    if (o.starts_with("stream:")) {
      // The prefix has seven characters, and the first bar splits the rest: "stream:/N 3|" gives
      // the dictionary text /N 3 and no data. A stream entry must contain its bar even when the
      // data is empty.
      auto bar = o.find('|');
      b.add_stream(o.substr(7, bar - 7), o.substr(bar + 1));
    } else {
      b.add(o);
    }
  }
  string cat = f.catalog_extra;
  // Added after the case's objects so that the metadata stream doesn't shift their numbers.
  if (f.xmp) cat += " /Metadata " + ref(b.add_stream("/Type /Metadata /Subtype /XML", *f.xmp));
  b.add_catalog_entry(cat);
  auto bytes = std::make_shared<const quarn_cos::Contents>(b.build({.trailer_extra = f.trailer_extra}));
  auto doc = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  EXPECT_TRUE(doc.has_value());
  // An unopened file has already been reported as a failure; the empty list keeps the remaining
  // cases running.
  return doc ? quarn_preflight::verify(*doc, level) : std::vector<Issue>{};
}

// The part of an Issue that cases spell out. The message template and its argument are left out
// because the finished message covers them. Pages count from 0, and no value means that the
// finding isn't tied to a page.
struct Want {
  string clause, message;
  optional<std::size_t> page;
  bool fixable;
  bool operator==(const Want&) const = default;
  // GoogleTest finds this by its name and argument type and uses it to print a readable finding
  // when lists differ.
  friend void PrintTo(const Want& w, std::ostream* os) {
    *os << w.clause << " \"" << w.message << "\" page " << (w.page ? std::to_string(*w.page) : "-")
        << (w.fixable ? " fixable" : "");
  }
};

// Keeps the order of the issues, so each expected list also fixes the order in which findings are
// reported.
std::vector<Want> wants(const std::vector<Issue>& issues) {
  std::vector<Want> out;
  for (const auto& i : issues) out.push_back({string(i.clause), i.message, i.page, i.fixable});
  return out;
}

// Left open on purpose: a case appends its /F entry and the closing brackets.
const string kAnnot = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 1 0 R >> ";

TEST(Verify, OneFindingPerRule) {
  struct Case {
    string name;
    Fixture fixture;
    std::vector<Want> want;
    Level level = Level::A2b;
  };
  // Applies the edit to a fresh Fixture, so that a case states only how it differs from the
  // conforming document.
  auto with = [](auto edit) {
    Fixture f;
    edit(f);
    return f;
  };
  // Where CMYK is used without an intent, the missing intent changes from fixable to not fixable,
  // while RGB alone leaves it fixable. The part is compared as written, so "02" doesn't identify
  // part 2, but the case of the conformance letter doesn't matter.
  const Case cases[] = {
      {"clean", Fixture{}, {}},
      {"no metadata", with([](Fixture& f) { f.xmp.reset(); f.trailer_extra = "/Info << /Title (x) >>"; }),
       {{"6.6.2.1", "The document has no XMP metadata", {}, true}}},
      {"identified for another part", Fixture{}, {{"6.6.4", "The metadata doesn't identify the file as PDF/A-3b", {}, true}}, Level::A3b},
      {"part written 02", with([](Fixture& f) { f.xmp = packet("02", "B"); }),
       {{"6.6.4", "The metadata doesn't identify the file as PDF/A-2b", {}, true}}},
      {"lower-case conformance passes", with([](Fixture& f) { f.xmp = packet("2", "b"); }), {}},
      {"titles differ", with([](Fixture& f) {
         // The packet's x-default title is A and the information dictionary has B. The same packet
         // with a matching title follows as the counterpart that must pass.
         f.xmp = packet("2", "B", "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>A</rdf:li></rdf:Alt></dc:title>");
         f.trailer_extra = "/Info << /Title (B) >>";
       }),
       {{"6.6.3", "The title in the metadata and the document information differ", {}, true}}},
      {"same title", with([](Fixture& f) {
         f.xmp = packet("2", "B", "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>A</rdf:li></rdf:Alt></dc:title>");
         f.trailer_extra = "/Info << /Title (A) >>";
       }),
       {}},
      {"device RGB without an intent", with([](Fixture& f) { f.content = "1 0 0 rg"; }),
       {{"6.2.3", "Device colour is used, but there is no PDF/A output intent", {}, true}}},
      {"device CMYK without an intent", with([](Fixture& f) { f.content = "1 0 0 rg 0 0 0 1 k"; }),
       {{"6.2.3", "Device colour is used, but there is no PDF/A output intent", {}, false},
        {"6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)", {}, false}}},
      {"CMYK with an RGB intent", with([](Fixture& f) {
         // Object 4 is the profile stream, with three components and no data. RGB and gray are
         // covered by that intent, so only CMYK is reported.
         f.content = "1 0 0 rg 0 0 0 1 k 0 g";
         f.objects = {"stream:/N 3|"};
         f.catalog_extra = "/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 4 0 R >>]";
       }),
       {{"6.2.4.3", "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile", {}, false}}},
      {"DefaultCMYK covers CMYK", with([](Fixture& f) {
         // The dictionary holding /DefaultCMYK isn't referred to by the page, yet its presence
         // covers the CMYK in the content.
         f.content = "0 0 0 1 k";
         f.objects = {"stream:/N 3|", "<< /ColorSpace << /DefaultCMYK /DeviceCMYK >> >>"};
         f.catalog_extra = "/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 4 0 R >>]";
       }),
       {}},
      // Without an output intent the Default colour spaces change nothing.
      {"Default spaces without an intent", with([](Fixture& f) {
         f.content = "1 0 0 rg 0 g";
         f.page_extra = "/Resources << /ColorSpace << /DefaultRGB /CalRGB /DefaultGray /CalGray >> >>";
       }),
       {{"6.2.3", "Device colour is used, but there is no PDF/A output intent", {}, true}}},
      {"DefaultCMYK without an intent", with([](Fixture& f) {
         // Gives the same two findings as CMYK without any Default space, the first one not
         // fixable.
         f.content = "0 0 0 1 k";
         f.page_extra = "/Resources << /ColorSpace << /DefaultCMYK /CalRGB >> >>";
       }),
       {{"6.2.3", "Device colour is used, but there is no PDF/A output intent", {}, false},
        {"6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)", {}, false}}},
      {"profile of unknown kind", with([](Fixture& f) {
         // The profile is a string, so its number of components is unknown and it can't cover
         // either colour. An intent does exist, so the finding about a missing one doesn't appear.
         f.content = "1 0 0 rg 0 0 0 1 k";
         f.catalog_extra = "/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile (x) >>]";
       }),
       {{"6.2.4.3", "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile", {}, false},
        {"6.2.4.3", "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile", {}, false}}},
      {"catalog actions, scripts, appearances", with([](Fixture& f) {
         // The /AA and /JavaScript dictionaries are empty: the presence of the key is enough for a
         // finding.
         f.catalog_extra = "/AA << >> /Names << /JavaScript << >> >> /AcroForm << /Fields [] /NeedAppearances true >>";
       }),
       {{"6.5.2", "The document has additional actions (/AA)", {}, true},
        {"6.5.1", "The document has document-level JavaScript", {}, true},
        {"6.4.1", "The form asks viewers to make appearances (NeedAppearances)", {}, true}}},
      {"page actions on the third page", with([](Fixture& f) { f.pages = 3; f.aa_page = 2; }),
       {{"6.5.2", "Page 3 has additional actions", 2, true}}},
      {"forbidden actions said once each", with([](Fixture& f) {
         // Two links run JavaScript, but equal findings without a page are reported once, so three
         // annotations give two findings. Flag 4 marks them for printing, which keeps the flag
         // rule quiet.
         f.objects = {"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /F 4 /A << /S /JavaScript /JS (a) >> >>",
                      "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /F 4 /A << /S /JavaScript /JS (b) >> >>",
                      "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /F 4 /A << /S /Launch /F (x) >> >>"};
       }),
       {{"6.5.1", "A JavaScript action isn't allowed", {}, true}, {"6.5.1", "A Launch action isn't allowed", {}, true}}},
      {"structure element is no action", with([](Fixture& f) { f.objects = {"<< /S /JavaScript /P 1 0 R /K 0 >>"}; }),
       {}},
      {"multimedia ends the object", with([](Fixture& f) {
         // Listing object 4 in the page's /Annots is what ties the annotation finding to page 0.
         // The annotation also lacks print flags and an appearance and has /AA, but after the
         // multimedia finding none of these is reported.
         f.page_extra = "/Annots [4 0 R]";
         f.objects = {"<< /Type /Annot /Subtype /Movie /Rect [0 0 9 9] /AA << >> /A << /S /Movie >> >>"};
       }),
       {{"6.5.1", "A Movie action isn't allowed", {}, true}, {"6.3.1", "Movie annotations aren't allowed", 0, true}}},
      {"hidden, no appearance, actions", with([](Fixture& f) {
         // 6 is 4 for print plus 2 for hidden, so the print bit alone doesn't satisfy the rule. Of
         // the three findings only the missing appearance can't be fixed automatically.
         f.page_extra = "/Annots [4 0 R]";
         f.objects = {"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 6 /AA << >> >>"};
       }),
       {{"6.3.2", "A Square annotation isn't set to print, or is hidden", 0, true},
        {"6.3.3", "A Square annotation has no appearance stream", 0, false},
        {"6.5.2", "A Square annotation has additional actions", 0, true}}},
      {"annotation flags and exemptions", with([](Fixture& f) {
         // A Popup passes without flags, and a Link needs no appearance. Neither does the Square
         // whose rectangle has no width or height, and its 4.0 is a whole number that counts as 4.
         f.objects = {"<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] >>",
                      "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /F 4 >>",
                      "<< /Type /Annot /Subtype /Square /Rect [10 10 10 10] /F 4.0 >>",
                      kAnnot + "/F 260 >>"};
       }),
       {}},
      {"flags 4.5 and by reference", with([](Fixture& f) {
         // 4.5 isn't cut down to 4, and an /F that refers to object 1 doesn't count as a print
         // flag either. No page lists these annotations, so the findings carry no page.
         f.objects = {kAnnot + "/F 4.5 >>", "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /F 1 0 R /AP << /N 1 0 R >> >>"};
       }),
       {{"6.3.2", "A Square annotation isn't set to print, or is hidden", {}, true},
        {"6.3.2", "A Circle annotation isn't set to print, or is hidden", {}, true}}},
      {"merged widget and a field", with([](Fixture& f) {
         // An object that is both widget and field is reported once, as the annotation. The second
         // object has no annotation subtype and is reported as a form field.
         f.objects = {"<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 9 9] /F 4 /AP << /N 1 0 R >> /AA << >> >>",
                      "<< /FT /Tx /AA << >> /T (f) >>"};
       }),
       {{"6.5.2", "A Widget annotation has additional actions", {}, true},
        {"6.5.2", "A form field has additional actions", {}, true}}},
      {"fonts", with([](Fixture& f) {
         // The two Helvetica fonts share one finding, and the font without a name gets a message
         // of its own. The Type 0 font passes because its descendant holds the font file, and a
         // Type 3 font draws its own glyphs and has no file to embed.
         f.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                      "<< /Type /Font /Subtype /TrueType >>",
                      "<< /Type /Font /Subtype /Type0 /BaseFont /Emb /DescendantFonts [<< /FontDescriptor << /FontFile2 1 0 R >> >>] >>",
                      "<< /Type /Font /Subtype /Type3 /CharProcs << >> >>"};
       }),
       {{"6.2.11.4", "The font Helvetica isn't embedded", {}, false}, {"6.2.11.4", "A font isn't embedded", {}, false}}},
      // Every font object is examined, also one only the form's default
      // resources hold; a Type 0 font and its descendant share a name.
      {"fonts of the form's defaults", with([](Fixture& f) {
         // The entries are objects 4, 5 and 6, which is how the Type 0 font refers to its
         // descendant. The descriptor has no font file, so its presence alone doesn't count as
         // embedding.
         f.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                      "<< /Type /Font /Subtype /Type0 /BaseFont /Ming /DescendantFonts [6 0 R] >>",
                      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Ming /FontDescriptor << /FontName /Ming >> >>"};
         f.catalog_extra = "/AcroForm << /Fields [] /DR << /Font << /Helv 4 0 R /Ming 5 0 R >> >> >>";
       }),
       {{"6.2.11.4", "The font Helvetica isn't embedded", {}, false}, {"6.2.11.4", "The font Ming isn't embedded", {}, false}}},
      // A font written in place in a resource dictionary is no object of its
      // own and is examined all the same, wherever the resources stand; an
      // extended graphics state's /Font (an array) is no font list.
      {"fonts written in place", with([](Fixture& f) {
         // F1 is reported. F2 has a font file and passes, and the [1 0 R 12] in the graphics state
         // is a font with its size, not a dictionary of fonts.
         f.page_extra = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                        "/F2 << /Type /Font /Subtype /TrueType /BaseFont /Emb /FontDescriptor << /FontFile2 1 0 R >> >> >> "
                        "/ExtGState << /G << /Font [1 0 R 12] >> >> /XObject << /X 4 0 R >> >>";
         // The form's /Font is a reference to object 5, so Courier is found only when the resource
         // entry is resolved first.
         f.objects = {"stream:/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font 5 0 R >>|",
                      "<< /F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>"};
       }),
       {{"6.2.11.4", "The font Helvetica isn't embedded", {}, false},
        {"6.2.11.4", "The font Courier isn't embedded", {}, false}}},
      {"streams and images", with([](Fixture& f) {
         // LZW stands second in the filter array, so looking at the first filter alone would miss
         // it. Findings follow the order of the objects here; the two about image entries can be
         // fixed, the other three can't.
         f.objects = {"stream:/Filter [/FlateDecode /LZWDecode]|x", "stream:/F (ext.dat)|",
                      "stream:/Type /XObject /Subtype /PS|", "stream:/Type /XObject /Subtype /Image /Interpolate true|",
                      "stream:/Type /XObject /Subtype /Image /OPI << >>|"};
       }),
       {{"6.1.7.2", "A stream uses LZW compression", {}, false},
        {"6.1.7.1", "A stream refers to an external file", {}, false},
        {"6.2.9", "PostScript XObjects aren't allowed", {}, false},
        {"6.2.8", "An image asks to be interpolated", {}, true},
        {"6.2.8", "An image has alternates or OPI information", {}, true}}},
      {"embedded file at 2b", with([](Fixture& f) { f.objects = {"<< /Type /Filespec /F (a) /EF << >> >>", "<< /F (b) /EF << >> >>"}; }),
       {{"6.8", "Embedded files must be PDF/A files themselves (use PDF/A-3 for others)", {}, false}}},
      {"embedded file at 3b", with([](Fixture& f) {
         // Claims part 3 to match the level asked for, otherwise the identification finding would
         // be added. Of the two file specifications only the one without /AFRelationship is
         // reported.
         f.xmp = packet("3", "B");
         f.objects = {"<< /Type /Filespec /F (a) /EF << >> >>", "<< /Type /Filespec /F (a) /EF << >> /AFRelationship /Data >>"};
       }),
       {{"6.8", "An embedded file has no AFRelationship", {}, true}},
       Level::A3b},
  };
  // A failing case is named and the loop goes on, so one run shows every case that differs.
  for (const auto& c : cases) EXPECT_EQ(wants(check(c.fixture, c.level)), c.want) << c.name;
}

TEST(Verify, EncryptedDocumentInMemory) {
  PdfBuilder b;
  b.add_page("");
  b.add_catalog_entry("/Metadata " + ref(b.add_stream("", packet("2", "B"))));
  auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  auto doc = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  ASSERT_TRUE(doc.has_value());
  // The entry is set on the trailer after the document has been opened, so no decryption is
  // involved. An empty dictionary is enough for the finding, and it is the only one.
  doc->trailer.set("Encrypt", quarn_cos::object::Object(quarn_cos::object::Dict{}));
  EXPECT_EQ(wants(quarn_preflight::verify(*doc, Level::A2b)),
            (std::vector<Want>{{"6.1.3", "The document is encrypted", {}, true}}));
}

TEST(Verify, SaidTranslatesTheTemplate) {
  // The fields are clause, template, argument, finished message, page and whether it can be fixed.
  // The page index 2 goes with the argument "3", since messages count pages from 1.
  Issue issue{"6.5.2", "Page {} has additional actions", "3", "Page 3 has additional actions", 2, true};
  // The translator is given the English template and returns text that still holds the braces; the
  // argument is put in afterwards. Taking four letters of its input shows which text it received.
  EXPECT_EQ(issue.said([](std::string_view t) { return "Seite {} hat Aktionen (" + string(t.substr(0, 4)) + ")"; }),
            "Seite 3 hat Aktionen (Page)");
}

TEST(Verify, Levels) {
  // Letter case, the hyphens and the PDF/A prefix are all optional, and a space may stand after
  // the prefix. Below, a prefix without a level is refused, and so are the real PDF/A levels 1b
  // and 2u.
  for (auto id : {"2b", "2B", "PDF/A-2b", "pdfa 2b", "A-2b", "a2b"})
    EXPECT_EQ(quarn_preflight::level_from_id(id), Level::A2b) << id;
  for (auto id : {"3b", "pdfa-3b"}) EXPECT_EQ(quarn_preflight::level_from_id(id), Level::A3b) << id;
  for (auto id : {"1b", "2u", "", "pdfa"}) EXPECT_EQ(quarn_preflight::level_from_id(id), std::nullopt) << id;
  EXPECT_EQ(quarn_preflight::name(Level::A3b), "PDF/A-3b");
}

TEST(Verify, CorpusPdfaFileDeclaresOneB) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.name != "021-pdfa/crazyones-pdfa.pdf") continue;
    auto bytes = std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(f.path));
    auto doc = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
    ASSERT_TRUE(doc.has_value());
    auto issues = quarn_preflight::verify(*doc, Level::A2b);
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(issues.empty());
    // Only the first finding is fixed, so the file may have others. It is a PDF/A file, but for
    // another level than the one asked for.
    EXPECT_EQ(issues.front().message, "The metadata doesn't identify the file as PDF/A-2b");
    return;
  }
  GTEST_SKIP() << "corpus not present";
}

}  // namespace

namespace {

TEST(Verify, TitleComparedAsXmpCarriesIt) {
  const string kTitled = "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>AB</rdf:li></rdf:Alt></dc:title>";
  Fixture f;
  // One packet title, AB, is kept for the next three comparisons; only the information dictionary
  // changes.
  f.xmp = packet("2", "B", kTitled);
  // A UTF-16 title reads as the same text.
  f.trailer_extra = "/Info << /Title <FEFF00410042> >>";
  EXPECT_TRUE(check(f).empty());
  // U+0001 cannot stand in XML, so a packet without it matches.
  f.trailer_extra = "/Info << /Title <FEFF004100010042> >>";
  EXPECT_TRUE(check(f).empty());
  // An empty /Title differs from a packet's non-empty one.
  f.trailer_extra = "/Info << /Title () >>";
  // Asserts the count before front() is used. An empty title is still a title and is compared,
  // unlike a title missing from the packet.
  ASSERT_EQ(check(f).size(), 1u);
  EXPECT_EQ(check(f).front().message, "The title in the metadata and the document information differ");
  // Without a title in the packet there is nothing to compare.
  f.xmp = packet("2", "B");
  f.trailer_extra = "/Info << /Title (Other) >>";
  EXPECT_TRUE(check(f).empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
