/*
 * Builds small PDFs in memory, converts them in place to a PDF/A level and checks the reported
 * changes, the remaining issues and the objects themselves. Expectations name objects by number,
 * which follows the order of the builder calls, so inserting or moving a call shifts the
 * references in the strings and in the checks. Some tests also write the result out and read it
 * back, so that verify() judges the file form too. qpdf serves as an outside check of saved files.
 */
#include "quarn_preflight/convert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_preflight/probes.hpp"
#include "quarn_preflight/xmp.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_preflight::Level;
using quarn_testkit::PdfBuilder;
using std::string;

string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

Document open_bytes(std::vector<std::uint8_t> data) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(data));
  auto doc = Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

Document open(PdfBuilder& b, const string& trailer = "") { return open_bytes(b.build({.trailer_extra = trailer})); }

// A saved copy, read back as a file would be.
Document saved(const Document& doc) {
  auto bytes = quarn_cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes.has_value());
  // gtest's ASSERT macros need a function returning void, so a failed write is only recorded above
  // and empty bytes are passed on.
  return open_bytes(bytes ? *bytes : std::vector<std::uint8_t>{});
}

// Whether qpdf finds the saved document sound (true where qpdf is missing).
bool qpdf_clean(const Document& doc) {
  if (std::system("command -v qpdf > /dev/null 2>&1") != 0) return true;
  auto bytes = quarn_cos::writer::write_full(doc, {});
  if (!bytes) return false;
  const string path = testing::TempDir() + "/pdfa-converted.pdf";
  // The temporary stream closes at the end of this statement, so the file is complete before qpdf
  // opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  return std::system(("qpdf --check '" + path + "' > /dev/null 2>&1").c_str()) == 0;
}

// A copy of one entry of an object's dictionary; null when missing.
Object entry_at(const Document& doc, std::uint32_t num, std::string_view key) {
  auto o = doc.get(ObjRef{num, 0});
  const Dict* d = o ? o->dict_or_stream_dict() : nullptr;
  const Object* v = d ? d->get(key) : nullptr;
  return v ? *v : Object();
}

std::size_t size_at(const Document& doc, std::uint32_t num, std::string_view key) {
  const Object v = entry_at(doc, num, key);
  // 99 stands for a missing entry or one that is not an array, so an expected 0 proves an empty
  // array and not a lost one.
  return v.as_array() ? v.as_array()->size() : 99;
}

string name_at(const Document& doc, std::uint32_t num, std::string_view key) {
  const Object v = entry_at(doc, num, key);
  return string(v.as_name().value_or("-"));
}

Dict dict_at(const Document& doc, std::uint32_t num) {
  auto o = doc.get(ObjRef{num, 0});
  // A missing object and one without a dictionary both give an empty Dict, so a check that a key
  // is absent also passes when the whole object is gone.
  return o && o->dict_or_stream_dict() ? *o->dict_or_stream_dict() : Dict{};
}

// The document already has a PDF/A intent with a three-component profile, so the metadata must be
// the sole change. The intent list keeps its one entry, which shows that no sRGB intent was added
// beside it.
TEST(Convert, ConformingDocumentGetsFreshMetadataOnly) {
  PdfBuilder b;
  b.add_page("");
  auto profile = b.add_stream("/N 3", "");
  b.add_catalog_entry("/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile " + ref(profile) + " >>]");
  auto doc = open(b);
  auto report = quarn_preflight::convert(doc, Level::A3b);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->changes, (std::vector<string>{"Identified the file as PDF/A-3b in its XMP metadata"}));
  EXPECT_TRUE(report->issues.empty());
  const Dict cat = quarn_preflight::catalog(doc);
  EXPECT_EQ(cat.get("OutputIntents")->as_array()->size(), 1u);
}

// Puts the repairs into one document and compares the list of changes word for word and in order.
// The counts in that list follow from the objects below, so adding another object of a repaired
// kind means raising a count as well.
TEST(Convert, RepairsEveryFixableRule) {
  PdfBuilder b;
  // Objects 1-7: the page tree and three pages (3, 5, 7) with additional actions.
  b.add_page("1 0 0 rg", 612, 792, "/AA << >> /Annots [8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R]");
  // Object 12 is listed on two pages but counts once among the removed annotations.
  b.add_page("", 612, 792, "/AA << >> /Annots [12 0 R]");
  b.add_page("", 612, 792, "/AA << >>");
  const string ap = " /AP << /N 14 0 R >> /Rect [0 0 9 9]";
  b.add("<< /Type /Annot /Subtype /Square /F 2" + ap + " >>");                                  // 8
  // 36 is 32 + 4, no-view plus print. The conversion has to clear the first and keep the second,
  // which leaves 4.
  b.add("<< /Type /Annot /Subtype /Square /F 36" + ap + " /AA << >> /A << /S /JavaScript >> >>");  // 9
  b.add("<< /Type /Annot /Subtype /Square /F 4" + ap + " >>");                                  // 10
  // The hidden flag of a popup is left alone: it still reads 2 afterwards and is not among the two
  // annotations set to print and show.
  b.add("<< /Type /Annot /Subtype /Popup /F 2 /Rect [0 0 9 9] >>");                             // 11
  b.add("<< /Type /Annot /Subtype /Screen /F 4" + ap + " >>");                                  // 12
  // No object 99 is added, so the reference resolves to null. The entry is still removed and
  // counted as an action.
  b.add("<< /Type /Annot /Subtype /Link /F 4 /Rect [0 0 9 9] /A 99 0 R >>");                    // 13
  b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "");                            // 14
  b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
               "/Interpolate true /Alternates [] /OPI << >>",
               "\x80");                                                                          // 15
  // Interpolation is already off here, so this image must not raise the count of 1, which belongs
  // to object 15.
  b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
               "/Interpolate false",
               "\x80");                                                                          // 16
  b.add("<< /S /JavaScript /JS (app.alert(1)) >>");                                             // 17
  b.add("<< /Title (b) /A << /S /JavaScript /JS (x) >> >>");                                    // 18
  // With /P and /K this has the shape of a structure element, where /S names a structure type. It
  // must survive although Launch is also the name of a forbidden action.
  b.add("<< /S /Launch /P 1 0 R /K 0 >>");                                                      // 19
  b.add("<< /FT /Tx /T (f) /AA << >> >>");                                                      // 20
  b.add("<< /Fields [20 0 R] /NeedAppearances true >>");                                        // 21
  b.add("<< /Type /Filespec /F (a.txt) /EF << >> >>");                                          // 22
  // The ampersand has to be escaped in the packet and come back as A&B in the dc:title check
  // below.
  b.add("<< /Title (A&B) /Author (Me) /ModDate (D:20240102) >>");                               // 23
  b.add_catalog_entry("/AA << >> /OpenAction 17 0 R /Names << /JavaScript << >> >> /AcroForm 21 0 R");
  auto doc = open(b, "/Info 23 0 R");
  // Set on the document once it is open, so that opening it meets no encryption.
  doc.trailer.set("Encrypt", Object(Dict{}));

  // Taken first, because convert() changes doc in place.
  auto before = quarn_preflight::verify(doc, Level::A3b);
  auto report = quarn_preflight::convert(doc, Level::A3b);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(report->changes, (std::vector<string>{
                                 "Removed encryption",
                                 "Removed the document's additional actions",
                                 "Removed the open action",
                                 "Removed document-level JavaScript",
                                 "Cleared NeedAppearances",
                                 "Added an sRGB output intent",
                                 "Identified the file as PDF/A-3b in its XMP metadata",
                                 "8: removed forbidden or additional actions",
                                 "2: set annotations to print and show",
                                 "1: cleared image interpolation and alternates",
                                 "1: removed multimedia annotations",
                                 "1: marked embedded files' relationship",
                             }));
  // Actions: three pages, annotation 9 once for both, the Link's null
  // action, the field, the action object and the bookmark's direct action.
  for (const auto& issue : report->issues) EXPECT_FALSE(issue.fixable) << issue.message;
  EXPECT_FALSE(before.empty());

  EXPECT_EQ(entry_at(doc, 8, "F").as_int(), 4);
  EXPECT_EQ(entry_at(doc, 9, "F").as_int(), 4);
  EXPECT_FALSE(dict_at(doc, 9).contains("A"));
  EXPECT_EQ(entry_at(doc, 11, "F").as_int(), 2);
  EXPECT_TRUE(doc.get(ObjRef{12, 0})->is_null());
  // The first page had six references and loses just the Screen annotation. The second had that
  // one alone and keeps an empty array.
  EXPECT_EQ(size_at(doc, 3, "Annots"), 5u);
  EXPECT_EQ(size_at(doc, 5, "Annots"), 0u);
  EXPECT_FALSE(dict_at(doc, 13).contains("A"));
  EXPECT_EQ(entry_at(doc, 15, "Interpolate").as_bool(), false);
  EXPECT_FALSE(dict_at(doc, 15).contains("OPI"));
  EXPECT_TRUE(doc.get(ObjRef{17, 0})->is_null());
  EXPECT_FALSE(dict_at(doc, 18).contains("A"));
  EXPECT_EQ(name_at(doc, 19, "S"), "Launch");
  EXPECT_FALSE(dict_at(doc, 20).contains("AA"));
  EXPECT_FALSE(dict_at(doc, 21).contains("NeedAppearances"));
  EXPECT_EQ(name_at(doc, 22, "AFRelationship"), "Unspecified");

  // The saved file reads back with the same verdict, and its metadata is
  // the packet of the information dictionary.
  auto back = saved(doc);
  // Comparing the whole issue lists shows that saving and reading back neither adds a finding nor
  // hides one.
  EXPECT_EQ(quarn_preflight::verify(back, Level::A3b), report->issues);
  auto packet = quarn_preflight::metadata(back);
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(quarn_preflight::xmp::value(*packet, "dc:title"), "A&B");
  EXPECT_EQ(quarn_preflight::pdfa_intent_profile(back), (quarn_preflight::IntentProfile{true, 3}));

  // What qpdf reads in the saved file.
  if (std::system("command -v qpdf > /dev/null 2>&1") != 0) return;
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value());
  const string path = testing::TempDir() + "/pdfa-every-rule.pdf";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  EXPECT_EQ(std::system(("qpdf --check '" + path + "' > /dev/null 2>&1").c_str()), 0);
  const string json = quarn_testkit::command_output("qpdf --json --json-stream-data=none '" + path + "'");
  // The quotes around /AA keep longer names that start with it from matching, and /Interpolate is
  // searched together with true because false may stay. /Launch is not in the list, since object
  // 19 keeps it.
  for (const char* gone : {"/Encrypt", "\"/AA\"", "/JavaScript", "/NeedAppearances", "/Alternates", "/OPI",
                           "\"/Interpolate\": true", "/Screen"})
    EXPECT_EQ(json.find(gone), string::npos) << gone;
  // Equal first and last positions mean at most one occurrence. Two failed searches are equal too,
  // so the next line rules out none at all.
  EXPECT_EQ(json.find("/GTS_PDFA1"), json.rfind("/GTS_PDFA1"));
  EXPECT_NE(json.find("/GTS_PDFA1"), string::npos);
}

// An annotation dictionary without /Type is still an annotation to the
// check (by its Subtype, Rect and P), so the conversion repairs it too and
// leaves nothing the check calls fixable.
TEST(Convert, AnAnnotationWithoutTypeIsRepairedAsTheCheckFindsIt) {
  PdfBuilder b;
  b.add_page("", 612, 792, "/Annots [4 0 R]");
  b.add("<< /Subtype /Square /F 2 /Rect [0 0 9 9] /P 2 0 R /AP << /N 5 0 R >> >>");  // 4
  b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "");                // 5
  auto doc = open(b);
  const auto before = quarn_preflight::verify(doc, Level::A2b);
  // Makes sure that the check finds something to repair on the first page; otherwise the loop at
  // the end could pass without testing anything.
  ASSERT_TRUE(std::ranges::any_of(before, [](const auto& issue) { return issue.fixable && issue.page == 0u; }));
  auto report = quarn_preflight::convert(doc, Level::A2b);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(entry_at(doc, 4, "F").as_int(), 4);
  for (const auto& issue : report->issues) EXPECT_FALSE(issue.fixable) << issue.message;
}

// A harmless action that hands over, by reference, to a forbidden one is
// removed like the forbidden one itself.
TEST(Convert, ActionsChainedByReferenceAreRemoved) {
  PdfBuilder b;
  b.add_page("", 612, 792, "/Annots [4 0 R 5 0 R]");                                             // 1-3
  // Object 4 holds its action inline with a single /Next. Object 5 reaches the forbidden action
  // through a referenced action and a /Next array, and the open action covers the catalog.
  b.add("<< /Type /Annot /Subtype /Link /F 4 /Rect [0 0 9 9] /A << /S /GoTo /D [0 /Fit] /Next 6 0 R >> >>");  // 4
  b.add("<< /Type /Annot /Subtype /Link /F 4 /Rect [0 0 9 9] /A 7 0 R >>");                      // 5
  b.add("<< /S /JavaScript /JS (app.alert(1)) >>");                                             // 6
  b.add("<< /S /GoTo /D [0 /Fit] /Next [8 0 R] >>");                                            // 7
  b.add("<< /S /Launch /F (x.exe) >>");                                                         // 8
  b.add_catalog_entry("/OpenAction << /S /GoTo /D [0 /Fit] /Next 8 0 R >>");
  auto doc = open(b);
  auto report = quarn_preflight::convert(doc, Level::A2b);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_NE(std::ranges::find(report->changes, "Removed the open action"), report->changes.end());
  EXPECT_FALSE(quarn_preflight::catalog(doc).contains("OpenAction"));
  // The whole /A goes and not just its /Next, so the harmless jump is lost with it.
  EXPECT_FALSE(dict_at(doc, 4).contains("A"));
  EXPECT_FALSE(dict_at(doc, 5).contains("A"));
  for (const auto& issue : report->issues) EXPECT_FALSE(issue.fixable) << issue.message;
  EXPECT_TRUE(qpdf_clean(doc));
}

TEST(Convert, OutputIntentChoices) {
  // Gives each case a document of its own and returns copies, since doc ends with the lambda. The
  // profile stream is added even when no intent uses it, and it is always object 4.
  auto convert_with = [](const string& content, const string& intents, string profile_dict) {
    PdfBuilder b;
    b.add_page(content);                       // 1-3
    b.add_stream(std::move(profile_dict), ""); // 4
    if (!intents.empty()) b.add_catalog_entry("/OutputIntents " + intents);
    auto doc = open(b);
    auto report = quarn_preflight::convert(doc, Level::A2b);
    EXPECT_TRUE(report.has_value());
    auto cat = quarn_preflight::catalog(doc);
    const Object* list = cat.get("OutputIntents");
    EXPECT_TRUE(qpdf_clean(doc)) << intents;
    return std::make_pair(list && list->as_array() ? *list->as_array() : quarn_cos::object::Array{},
                          report ? report->issues : std::vector<quarn_preflight::Issue>{});
  };
  {
    // Device CMYK: no intent, and the colour is reported.
    auto [list, issues] = convert_with("0 0 0 1 k", "", "/N 3");
    EXPECT_TRUE(list.empty());
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.front().clause, "6.2.3");
  }
  // A PDF/X intent with a profile of its own, RGB or CMYK: kept, and the
  // sRGB intent appended after it with a new profile stream.
  for (const string profile : {"/N 3", "/N 4"}) {
    auto [list, issues] = convert_with("1 0 0 rg", "[<< /S /GTS_PDFX /DestOutputProfile 4 0 R >>]", profile);
    // Has to stop the test on failure, because both entries are indexed next.
    ASSERT_EQ(list.size(), 2u) << profile;
    EXPECT_EQ(list[0].as_dict()->name("S"), "GTS_PDFX");
    EXPECT_EQ(list[1].as_dict()->name("S"), "GTS_PDFA1");
    const auto added = list[1].as_dict()->reference("DestOutputProfile");
    ASSERT_TRUE(added.has_value()) << profile;
    // The new intent needs a profile stream of its own. Sharing object 4 would, in the /N 4 round,
    // tie the sRGB intent to a four-component profile.
    EXPECT_NE(*added, (ObjRef{4, 0})) << profile;
    // gtest evaluates the streamed message only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(issues.empty()) << profile << ": " << issues.front().message;
  }
  {
    // An intent of another kind without a profile: kept, the sRGB one appended.
    auto [list, issues] = convert_with("1 0 0 rg", "[<< /S /GTS_PDFX /OutputConditionIdentifier (x) >>]", "/N 4");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(issues.empty());
  }
}

TEST(Verify, DifferentIntentProfilesAreNotAFinding) {
  // The verifier's rules are a fixed list, and the profiles of output intents
  // other than the PDF/A one are not on it.
  PdfBuilder b;
  // An empty page uses no colour, so the missing metadata is the one finding left to expect.
  b.add_page("");
  auto p1 = b.add_stream("/N 3", "");
  auto p2 = b.add_stream("/N 3", "");
  b.add_catalog_entry("/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile " + ref(p1) +
                      " >> << /S /GTS_PDFX /DestOutputProfile " + ref(p2) + " >>]");
  auto doc = open(b);
  auto issues = quarn_preflight::verify(doc, Level::A2b);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message, "The document has no XMP metadata");
}

TEST(Convert, RootMustBeAReference) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open(b);
  // Swaps the root reference for a direct dictionary after opening, so the error comes from
  // convert() and not from parsing. The full message is compared, so a change in its wording shows
  // up here.
  doc.trailer.set("Root", Object(Dict{}));
  auto report = quarn_preflight::convert(doc, Level::A2b);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message(), "syntax error at byte 0: no catalog");
}

// The saved conversion of corpus files passes the structural checks of
// qpdf, and re-verifying leaves nothing conversion could have fixed.
TEST(Convert, CorpusFilesSaveClean) {
  // Tells a run that checked files from one where the corpus is absent or has none of the three
  // name groups; the latter is reported as skipped, not as passed.
  std::size_t done = 0;
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (!f.name.starts_with("024-") && !f.name.starts_with("016-") && !f.name.starts_with("010-")) continue;
    auto doc = open_bytes(quarn_testkit::read_file(f.path));
    auto report = quarn_preflight::convert(doc, Level::A2b);
    ASSERT_TRUE(report.has_value()) << f.name;
    auto bytes = quarn_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes.has_value()) << f.name;
    auto back = open_bytes(*bytes);
    // Verifies the bytes read back and not doc, so the work of the writer is covered as well.
    for (const auto& issue : quarn_preflight::verify(back, Level::A2b))
      EXPECT_FALSE(issue.fixable) << f.name << ": " << issue.message;
    const string path = testing::TempDir() + "/pdfa-convert.pdf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Unlike qpdf_clean(), this needs qpdf to be installed: once a corpus file is found, a missing
    // tool fails the test.
    EXPECT_EQ(std::system(("qpdf --check " + path + " > /dev/null 2>&1").c_str()), 0) << f.name;
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "corpus not present";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
