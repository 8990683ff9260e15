// Print tickets: the job's own ticket, paper matching, and the checks of
// the printer's merged ticket.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "weft_print/ticket.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace wt = weft_print::ticket;
using weft_print::Duplex;
using weft_print::Job;

namespace {

// A file that cannot be opened gives an empty string instead of a failure, so a missing fixture
// shows up in the checks that follow.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(quarn_testkit::paths::test_data_dir()) + "/data/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Declares each prefix that the fragments below use, since an undeclared prefix in the body would
// make the document invalid. The v prefix stands for a vendor's namespace, for options outside the
// standard keywords.
std::string ticket(const std::string& body) {
  return std::string("<psf:PrintTicket version=\"1\" xmlns:psf=\"") + std::string(wt::kPsf) + "\" xmlns:psk=\"" +
         std::string(wt::kPsk) + "\" xmlns:xsi=\"" + std::string(wt::kXsi) + "\" xmlns:xsd=\"" +
         std::string(wt::kXsd) + "\" xmlns:v=\"http://example.com/vendor\">" + body + "</psf:PrintTicket>";
}

// The feature's name gets the psk prefix here, but the option must bring its own. That lets a test
// pair a standard feature with a vendor option such as v:None.
std::string feature(const std::string& name, const std::string& option) {
  return "<psf:Feature name=\"psk:" + name + "\"><psf:Option name=\"" + option + "\"/></psf:Feature>";
}

// Width and height are in micrometres. The option is called ISOA4 whatever the size, so a check
// that accepts 215900 by 279400 must be going by the numbers and not by the name. Leaving the
// height out gives a paper with no fixed length.
std::string media(unsigned w, unsigned h, bool with_height = true) {
  std::string s = "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:ISOA4\">"
                  "<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value>" +
                  std::to_string(w) + "</psf:Value></psf:ScoredProperty>";
  if (with_height)
    s += "<psf:ScoredProperty name=\"psk:MediaSizeHeight\"><psf:Value>" + std::to_string(h) +
         "</psf:Value></psf:ScoredProperty>";
  return s + "</psf:Option></psf:Feature>";
}

// The number is written with a plus sign and spaces around it, as in " +2 ", which xsd:integer
// allows. A reader that takes bare digits only would fail the tests that use this.
std::string copies(unsigned n) {
  return "<psf:ParameterInit name=\"psk:JobCopiesAllDocuments\"><psf:Value xsi:type=\"xsd:integer\"> +" +
         std::to_string(n) + " </psf:Value></psf:ParameterInit>";
}

}  // namespace

TEST(Ticket, ReaderRefusesDoctypesEntitiesAndTooManyNodes) {
  // Both files get the same error. Entities can only be declared inside a document type
  // declaration, so refusing the declaration refuses them before any is expanded.
  for (const char* name : {"ticket_doctype.xml", "ticket_entities.xml"}) {
    auto doc = wt::parse(fixture(name));
    ASSERT_FALSE(doc) << name;
    EXPECT_EQ(doc.error(), "the file has a document type declaration, which is not accepted");
  }
  std::string many = "<a>";
  // kMaxNodes children and the root make one element more than the limit, the smallest document
  // that must be refused.
  for (std::size_t i = 0; i < wt::kMaxNodes; ++i) many += "<b/>";
  many += "</a>";
  auto doc = wt::parse(many);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), "the print ticket has more than 100000 elements");
}

TEST(Ticket, JobTicketHasItsChildrenInOrder) {
  Job job;
  // A count of 0 is raised to 1, and the 5000 further down is lowered to 999: the ticket's count
  // is kept between 1 and 999 whatever the job says.
  job.copies = 0;
  auto t = wt::job_ticket(job, false);
  auto doc = wt::parse(t);
  ASSERT_TRUE(doc);
  // A job with default options gives 4 children. The second ticket, with duplex, grayscale and the
  // flag set, has 6, so choices the job does not make are left out of the ticket rather than
  // written with a default.
  ASSERT_EQ(doc->root->children.size(), 4u);
  EXPECT_EQ(wt::integer(*doc->root, "ParameterInit", "JobCopiesAllDocuments"), 1u);
  EXPECT_TRUE(wt::named(*wt::selected(wt::feature(*doc->root, "PageOrientation")), "Portrait"));
  job.copies = 5000;
  job.duplex = Duplex::TwoSidedShortEdge;
  job.grayscale = true;
  auto full = wt::parse(wt::job_ticket(job, true));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->root->children.size(), 6u);
  EXPECT_EQ(wt::integer(*full->root, "ParameterInit", "JobCopiesAllDocuments"), 999u);
  EXPECT_TRUE(wt::named(*wt::selected(wt::feature(*full->root, "JobDuplexAllDocumentsContiguously")),
                        "TwoSidedShortEdge"));
  // Fixes both ends of the text exactly: the XML declaration on a line of its own, and nothing
  // after the closing tag, not even a line break.
  EXPECT_TRUE(t.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<psf:PrintTicket version=\"1\""));
  EXPECT_TRUE(t.ends_with("\n</psf:PrintTicket>"));
}

TEST(Ticket, PaperMatchingPrefersNamesThenKeywords) {
  auto caps = wt::parse(fixture("capabilities_a4.xml"));
  ASSERT_TRUE(caps);
  auto list = wt::papers(*caps->root);
  ASSERT_EQ(list.size(), 4u);
  // 595.28 by 841.89 points is A4, 210000 by 297000 micrometres. The result is an index into the
  // list, and the entry it picks is the one marked as a keyword below.
  EXPECT_EQ(wt::matching_paper(list, 595.28, 841.89), 2u);
  // The same sheet turned on its side finds the same paper, since the sides are matched without
  // regard to which is the width.
  EXPECT_EQ(wt::matching_paper(list, 841.89, 595.28), 2u);
  EXPECT_EQ(wt::matching_paper(list, 612, 792), 3u);
  // No paper is a result of its own, not a nearest match: neither a side of 21600 points, past the
  // 14400 limit, nor a small 300 point square gets one.
  EXPECT_FALSE(wt::matching_paper(list, 21600, 21600));
  EXPECT_FALSE(wt::matching_paper(list, 300, 300));
  EXPECT_TRUE(list[2].keyword);
  EXPECT_FALSE(list[1].keyword);
  // The driver's own "no scaling" option replaces the ticket's.
  auto with = wt::with_paper(wt::job_ticket(Job{}, false), *caps->root, list[2]);
  ASSERT_TRUE(with);
  auto doc = wt::parse(*with);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(wt::selected(wt::feature(*doc->root, "PageScaling"))->attr("name")->value, "vnd:None");
  // The ticket that with_paper builds must also pass the check made on the printer's merged
  // ticket, or an unchanged merge would be refused.
  EXPECT_TRUE(wt::verify_ticket(*with, 210000, 297000, false));
}

// A sheet side that is not a number, infinite, zero, negative or past
// 14400 points matches no paper, even where the other side would: each side
// is checked, not only the smaller and the larger.
TEST(Ticket, PaperMatchingRefusesUnusableSides) {
  const auto um = wt::micrometres;
  // Square papers make the bad sides dangerous. NaN compares false with everything, so a smaller
  // and larger taken from 612 and NaN can both come out as 612, which would match the first paper.
  // The second paper does the same job at the upper limit.
  const std::vector<wt::Paper> list{{std::nullopt, um(612), um(612)}, {std::nullopt, um(14400), um(14400)}};
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double width, height;
    std::optional<std::size_t> paper;
  };
  // The limit itself is allowed: 14400 matches, while 14400.1, about 35 micrometres more, does
  // not. The expected value is the paper's index, so 0u is a match and not a missing result.
  const std::vector<Case> cases{
      {"square", 612, 612, 0u},
      {"largest", 14400, 14400, 1u},
      {"NaN width", nan, 612, std::nullopt},
      {"NaN height", 612, nan, std::nullopt},
      {"infinite width", inf, 612, std::nullopt},
      {"infinite height", 612, inf, std::nullopt},
      {"zero", 0, 612, std::nullopt},
      {"negative", 612, -612, std::nullopt},
      {"past the largest", 14400.1, 14400, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(wt::matching_paper(list, c.width, c.height), c.paper) << c.what;
}

// The chosen paper goes into the ticket with the initialisers of the
// parameters its option refers to, at the defaults the capabilities define.
TEST(Ticket, PaperCarriesTheParameterInitialisersOfItsOption) {
  // refs goes inside the A4 option and defs beside the feature, under the root, which is where a
  // ParameterRef and its ParameterDef belong. The prefixes v and w are bound to one namespace, so
  // v:Margin and w:Margin are the same name spelled in two ways.
  const auto caps_with = [](const std::string& refs, const std::string& defs) {
    return std::string("<psf:PrintCapabilities version=\"1\" xmlns:psf=\"") + std::string(wt::kPsf) +
           "\" xmlns:psk=\"" + std::string(wt::kPsk) + "\" xmlns:xsi=\"" + std::string(wt::kXsi) +
           "\" xmlns:xsd=\"" + std::string(wt::kXsd) +
           "\" xmlns:v=\"http://example.com/vendor\" xmlns:w=\"http://example.com/vendor\">"
           "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:ISOA4\">"
           "<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value xsi:type=\"xsd:integer\">210000</psf:Value>"
           "</psf:ScoredProperty><psf:ScoredProperty name=\"psk:MediaSizeHeight\">"
           "<psf:Value xsi:type=\"xsd:integer\">297000</psf:Value></psf:ScoredProperty>" +
           refs + "</psf:Option></psf:Feature>" + defs + "</psf:PrintCapabilities>";
  };
  const auto ref = [](const std::string& name) {
    return "<psf:ScoredProperty name=\"v:Margin\"><psf:ParameterRef name=\"" + name + "\"/></psf:ScoredProperty>";
  };
  // The type is written twice, as the text of the DataType property and as the xsi:type of the
  // default value. The initialiser in the ticket has to carry both the type and the value over.
  const auto def = [](const std::string& name, const std::string& type, const std::string& value) {
    return "<psf:ParameterDef name=\"" + name +
           "\"><psf:Property name=\"psf:DataType\"><psf:Value xsi:type=\"xsd:QName\">" + type +
           "</psf:Value></psf:Property><psf:Property name=\"psf:DefaultValue\"><psf:Value xsi:type=\"" + type +
           "\">" + value + "</psf:Value></psf:Property></psf:ParameterDef>";
  };
  struct Case {
    std::string what, refs, defs;
    std::vector<std::string> inits;  // name=type:value, in ticket order
  };
  // The job's own copy count comes first in each expected list. A definition found under another
  // prefix is written as the definition spells it, so v:Margin becomes w:Margin. Two references
  // give one initialiser, a reference without a definition gives none, and a parameter the ticket
  // already sets keeps its value: the count stays 1 and does not become the default of 7.
  const std::vector<Case> cases{
      {"no reference", "", def("v:Margin", "xsd:integer", "5000"),
       {"psk:JobCopiesAllDocuments=xsd:integer:1"}},
      {"one reference", ref("v:Margin"), def("v:Margin", "xsd:integer", "5000"),
       {"psk:JobCopiesAllDocuments=xsd:integer:1", "v:Margin=xsd:integer:5000"}},
      {"defined under another prefix", ref("v:Margin"), def("w:Margin", "xsd:string", "narrow"),
       {"psk:JobCopiesAllDocuments=xsd:integer:1", "w:Margin=xsd:string:narrow"}},
      {"referred to twice", ref("v:Margin") + ref("v:Margin"), def("v:Margin", "xsd:integer", "5000"),
       {"psk:JobCopiesAllDocuments=xsd:integer:1", "v:Margin=xsd:integer:5000"}},
      {"not defined", ref("v:Margin"), def("v:Other", "xsd:integer", "1"), {"psk:JobCopiesAllDocuments=xsd:integer:1"}},
      {"set by the ticket already", ref("psk:JobCopiesAllDocuments"),
       def("psk:JobCopiesAllDocuments", "xsd:integer", "7"), {"psk:JobCopiesAllDocuments=xsd:integer:1"}},
  };
  for (const auto& c : cases) {
    auto caps = wt::parse(caps_with(c.refs, c.defs));
    ASSERT_TRUE(caps) << c.what << ": " << caps.error();
    const auto list = wt::papers(*caps->root);
    ASSERT_EQ(list.size(), 1u) << c.what;
    auto with = wt::with_paper(wt::job_ticket(Job{}, false), *caps->root, list[0]);
    ASSERT_TRUE(with) << c.what;
    auto doc = wt::parse(*with);
    ASSERT_TRUE(doc) << c.what << ": " << doc.error();
    // Rebuilds the initialisers as name=type:value strings in document order, so a single
    // comparison catches a missing, extra, repeated or misplaced one.
    std::vector<std::string> inits;
    for (const auto& e : doc->root->children) {
      if (!e->is(wt::kPsf, "ParameterInit")) continue;
      ASSERT_EQ(e->children.size(), 1u) << c.what;
      const auto& v = *e->children.front();
      EXPECT_TRUE(v.is(wt::kPsf, "Value")) << c.what;
      const wt::Attr* type = nullptr;
      // The type attribute is found by namespace and local name, so the prefix it was written with
      // does not matter.
      for (const auto& a : v.attrs)
        if (a.ns == wt::kXsi && a.local == "type") type = &a;
      // An initialiser without a type shows up as "?" and fails the comparison with a readable
      // difference, instead of dereferencing a null pointer.
      inits.push_back(e->attr("name")->value + "=" + (type ? type->value : "?") + ":" + v.text);
    }
    EXPECT_EQ(inits, c.inits) << c.what;
    EXPECT_TRUE(wt::verify_ticket(*with, 210000, 297000, false)) << c.what;
  }
}

TEST(Ticket, VerifyTicketChecksPaperOrientationAndScaling) {
  const std::string portrait = feature("PageOrientation", "psk:Portrait");
  struct Case {
    std::string body;
    unsigned w, h;
    std::string error;  // empty: passes
  };
  // The sides may come swapped, and small rounding is tolerated: 216100 against 215900 is 200
  // micrometres off and passes, while 216200 is 300 off and fails. A paper with no height and a
  // ticket with no paper have errors of their own. For scaling, a vendor's None option passes but
  // the standard option that fits the sheet to the page is refused.
  const Case cases[] = {
      {media(215900, 279400) + portrait, 215900, 279400, ""},
      {media(215900, 279400) + portrait, 279400, 215900, ""},
      {media(215900, 279400) + portrait, 216100, 279200, ""},
      {media(215900, 279400) + portrait, 216200, 279400,
       "the printer's driver changed the paper size; nothing was sent (choose a paper size it has)"},
      {media(215900, 0, false) + portrait, 215900, 279400,
       "the printer's driver gave a paper without a size (a roll?); nothing was sent"},
      {portrait, 215900, 279400, "the printer's driver did not confirm the paper size; nothing was sent"},
      {media(215900, 279400) + feature("PageOrientation", "psk:Landscape"), 215900, 279400,
       "the printer's driver changed the orientation; nothing was sent"},
      {media(215900, 279400) + portrait + feature("PageScaling", "v:None"), 215900, 279400, ""},
      {media(215900, 279400) + portrait + feature("PageScaling", "psk:FitApplicationBleedSizeToPageImageableSize"),
       215900, 279400, "the printer's driver would scale the sheets; nothing was sent"},
  };
  for (const auto& c : cases) {
    // The same body is checked against the size in the case, so w and h are what the job expects
    // and the body is what the driver answered.
    auto r = wt::verify_ticket(ticket(c.body), c.w, c.h, false);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.body << (r ? "" : r.error().message);
    } else {
      ASSERT_FALSE(r) << c.body;
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

TEST(Ticket, VerifyJobOptionsTable) {
  using O = wt::Offered;
  Job job;
  job.copies = 2;
  job.collate = false;
  const std::string collated = feature("DocumentCollate", "psk:Collated");
  // An empty string means the ticket passed, which keeps each expectation to one comparison. The
  // last three arguments say what the printer offers: two-sided, grayscale and collation, in that
  // order.
  auto check = [&](const std::string& body, const Job& j, std::size_t sheets, O two, O gray, O coll) {
    auto r = wt::verify_job_options(ticket(body), j, sheets, two, gray, coll);
    return r ? std::string() : r.error().message;
  };
  // The job asks for uncollated copies and the ticket says collated. That is let through only when
  // the printer is known to offer no collation; with the offer unknown, the same ticket is
  // refused.
  EXPECT_EQ(check(copies(2) + collated, job, 2, O::Unknown, O::Unknown, O::No), "");
  EXPECT_EQ(check(copies(2) + collated, job, 2, O::Unknown, O::Unknown, O::Unknown),
            "the printer's driver did not retain the requested collation; nothing was sent");
  // The ticket's 3 copies against the 2 asked for are refused, although this body says nothing
  // about collation.
  EXPECT_EQ(check(copies(3), job, 2, O::Unknown, O::Unknown, O::Unknown),
            "the printer's driver did not retain the requested copy count; nothing was sent");
  Job one;
  one.collate = true;
  // With one copy, collated and uncollated come out the same, so a ticket silent on collation
  // passes even for 5 sheets.
  EXPECT_EQ(check(copies(1), one, 5, O::Unknown, O::Unknown, O::Unknown), "");
  one.duplex = Duplex::OneSided;
  // The job asks for one side and the ticket has no duplex feature. A printer that cannot print on
  // two sides has no other choice, so this passes; when that is unknown, silence is not enough and
  // the job is refused.
  EXPECT_EQ(check(copies(1), one, 5, O::No, O::Unknown, O::Unknown), "");
  EXPECT_EQ(check(copies(1), one, 5, O::Unknown, O::Unknown, O::Unknown),
            "the printer's driver did not retain the requested simplex/duplex setting; nothing was sent");
  Job gray;
  gray.grayscale = true;
  // The printer offers grayscale and the ticket came back with colour, so the request was dropped.
  EXPECT_EQ(check(copies(1) + feature("PageOutputColor", "psk:Color"), gray, 1, O::Unknown, O::Yes, O::Unknown),
            "the printer's driver did not retain the requested grayscale; nothing was sent");
  // Where grayscale is not offered, its absence from the ticket does not stop the job.
  EXPECT_EQ(check(copies(1), gray, 1, O::Unknown, O::No, O::Unknown), "");
}

TEST(Ticket, OneJobSidesAndOffers) {
  // Text that does not parse gives Unknown rather than a guess at one side.
  EXPECT_EQ(wt::one_job_sides("<"), wt::Sides::Unknown);
  // A ticket without a duplex feature counts as one-sided.
  EXPECT_EQ(wt::one_job_sides(ticket("")), wt::Sides::OneSided);
  EXPECT_EQ(wt::one_job_sides(ticket(feature("JobDuplexAllDocumentsContiguously", "psk:TwoSidedLongEdge"))),
            wt::Sides::TwoSided);
  // A staple acts on the document as a whole, so the sides of a single job holding all copies
  // cannot be settled. The submit tests send one job per copy for a ticket with this feature.
  EXPECT_EQ(wt::one_job_sides(ticket(feature("DocumentStaple", "psk:StapleTopLeft"))), wt::Sides::Unknown);
  // One page per sheet changes nothing in the layout, so this feature must not push the result to
  // Unknown the way the staple does. Its option has no name, and the number is read from the
  // scored property.
  EXPECT_EQ(wt::one_job_sides(ticket("<psf:Feature name=\"psk:DocumentNUp\"><psf:Option><psf:ScoredProperty "
                                     "name=\"psk:PagesPerSheet\"><psf:Value>1</psf:Value></psf:ScoredProperty>"
                                     "</psf:Option></psf:Feature>")),
            wt::Sides::OneSided);
  auto offers = wt::offers(fixture("capabilities_a4.xml"));
  EXPECT_EQ(offers.two_sided, wt::Offered::Yes);
  EXPECT_EQ(offers.grayscale, wt::Offered::Yes);
  EXPECT_EQ(offers.collation, wt::Offered::No);
  // The root is a PrintTicket, so the missing feature says nothing about the printer: Unknown,
  // where the capabilities fixture gives No.
  EXPECT_EQ(wt::offers(ticket("")).collation, wt::Offered::Unknown);  // not capabilities
  EXPECT_EQ(wt::two_sided(fixture("capabilities_a4.xml")), true);
  // A duplex feature alone is not enough: one that lists only OneSided still means no two-sided
  // printing.
  EXPECT_EQ(wt::two_sided(ticket(feature("JobDuplexAllDocumentsContiguously", "psk:OneSided"))), false);
  EXPECT_EQ(wt::two_sided("<"), false);  // fetched but unreadable
}

TEST(Ticket, RespellingInThePrintersPrefixes) {
  // The four standard declarations come first and decls after them, so an extra prefix is the
  // fifth in the text. The last checks of this test count on that position.
  auto root = [](const std::string& decls, const std::string& body) {
    return std::string("<psf:PrintTicket version=\"1\" xmlns:psf=\"") + std::string(wt::kPsf) + "\" xmlns:psk=\"" +
           std::string(wt::kPsk) + "\" xmlns:xsi=\"" + std::string(wt::kXsi) + "\" xmlns:xsd=\"" +
           std::string(wt::kXsd) + "\"" + decls + ">" + body + "</psf:PrintTicket>";
  };
  const std::string ns0001 = " xmlns:ns0001=\"http://example.com/vendor\"";
  const std::string vnd = " xmlns:vnd=\"http://example.com/vendor\"";
  // Binds vnd to the namespace that the tickets below call ns0001. Only its declarations matter,
  // so the body is empty.
  const std::string printer_default = root(vnd, "");
  const std::string tray = feature("JobInputBin", "ns0001:Tray3");
  // A QName value carries a prefix in its text, not in an attribute, so it has to be renamed as
  // well. The leading space checks that the text around the name is kept.
  const std::string qname =
      "<psf:ParameterInit name=\"psk:X\"><psf:Value xsi:type=\"xsd:QName\"> ns0001:Auto</psf:Value></psf:ParameterInit>";
  // The prefix changes in three places: its declaration, the option's name and the QName text.
  // Everything else must match byte for byte.
  EXPECT_EQ(wt::respell(root(ns0001, tray + qname), printer_default),
            root(vnd, feature("JobInputBin", "vnd:Tray3") +
                          "<psf:ParameterInit name=\"psk:X\"><psf:Value xsi:type=\"xsd:QName\"> vnd:Auto</psf:Value>"
                          "</psf:ParameterInit>"));
  // Left as they came: nothing to rename, prefixes already the printer's,
  // a vendor prefix on an element name, a prefix the printer uses for
  // another namespace, and a printer default that does not read.
  const std::string cases[] = {
      root("", tray),
      root(vnd, feature("JobInputBin", "vnd:Tray3")),
      root(ns0001, tray + "<ns0001:Extra/>"),
      root(ns0001 + " xmlns:vnd=\"http://example.com/other\"", tray),
  };
  // Renaming here would change the meaning or break the document. Element names are not rewritten,
  // so changing the declaration would leave the Extra element with an undeclared prefix, and a vnd
  // already bound elsewhere would put the tray's name in the wrong namespace.
  for (const auto& c : cases) EXPECT_EQ(wt::respell(c, printer_default), c);
  // A name attribute written with a standard prefix is a name all the same.
  EXPECT_EQ(wt::respell(root(ns0001, "<psf:Feature psf:name=\"ns0001:Bin\"/>"), printer_default),
            root(vnd, "<psf:Feature psf:name=\"vnd:Bin\"/>"));
  EXPECT_EQ(wt::respell(root(ns0001, tray), "<"), root(ns0001, tray));
  const std::string text = root(ns0001, "");
  const auto declared = wt::declared_prefixes(text, 0);
  // The four standard prefixes and ns0001 make five, in the order they are written.
  ASSERT_EQ(declared.size(), 5u);
  EXPECT_EQ(declared[4].second, "ns0001");
  // The first member is the offset of the prefix itself, past "xmlns:", so the 6 characters found
  // there can be replaced in place.
  EXPECT_EQ(text.substr(declared[4].first, 6), "ns0001");
}

}  // namespace QUARN_TEST_FILE
