// Combining documents: page order and selections, one closed heading per
// source over its own bookmarks, attachments with unique names, field
// renames, the print standard carried only when every source agrees, and the
// grouped combine that imports a repeated source once.

#include "quarn_organize/combine.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/attachments.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::import::combine;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;
using quarn_organize::OrganizeError;
using quarn_testkit::r;
using Strings = std::vector<std::string>;

// A source whose page i draws nothing but the comment "% {tag}{i+1}", so the
// result's pages tell where they came from.
struct Spec {
  // make adds the one-based page number, so tag "A" with two pages draws "% A1" and "% A2". Most
  // tests fill this struct by position, so moving a field or putting one in between changes what
  // their braces mean.
  std::string tag;
  int pages = 1;
  // Top-level bookmarks: title and the zero-based page it leads to.
  std::vector<std::pair<std::string, int>> bookmarks;
  // Attachments: name and body.
  std::vector<std::pair<std::string, std::string>> attachments;
  // Top-level text fields on the first page.
  Strings fields;
  // Output intents and a PDF/X version in /Info.
  bool pdfx = false;
  // The attachments' file specifications stand in the name tree itself
  // rather than as objects of their own.
  bool direct_filespecs = false;
};

// Builds in the order the references need: widgets before the pages, because the first page lists
// them in /Annots, and pages before the bookmarks, because each destination names a page.
Document make(const Spec& spec) {
  quarn_testkit::PdfBuilder b;
  std::string widgets;
  for (const auto& name : spec.fields) {
    // Field and widget are one dictionary here, so the same references serve for /Fields in the
    // form and for /Annots on the first page.
    widgets += r(b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 100 20] /FT /Tx /T " +
                       quarn_testkit::hex_string(name) + " >>")) +
               " ";
  }
  if (!widgets.empty()) b.add_catalog_entry("/AcroForm << /Fields [" + widgets + "] >>");
  std::vector<std::uint32_t> pages;
  for (int i = 0; i < spec.pages; ++i) {
    pages.push_back(b.add_page("% " + spec.tag + std::to_string(i + 1) + "\n", 612, 792,
                               i == 0 && !widgets.empty() ? "/Annots [" + widgets + "]" : ""));
  }
  if (!spec.bookmarks.empty()) {
    auto root = b.reserve();
    std::vector<std::uint32_t> items;
    // The items are all numbered before the first body is written, since an item names the one
    // after it in /Next.
    for (std::size_t i = 0; i < spec.bookmarks.size(); ++i) items.push_back(b.reserve());
    b.set(root, "<< /Type /Outlines /First " + r(items.front()) + " /Last " + r(items.back()) + " >>");
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The page index goes through at(), so a bookmark past the last page throws here instead of
      // producing a wrong reference.
      std::string body = "<< /Title (" + spec.bookmarks[i].first + ") /Parent " + r(root) + " /Dest [" +
                         r(pages.at(spec.bookmarks[i].second)) + " /Fit]";
      if (i > 0) body += " /Prev " + r(items[i - 1]);
      if (i + 1 < items.size()) body += " /Next " + r(items[i + 1]);
      b.set(items[i], body + " >>");
    }
    b.add_catalog_entry("/Outlines " + r(root));
  }
  if (!spec.attachments.empty()) {
    std::string names;
    for (const auto& [name, body] : spec.attachments) {
      auto file = b.add_stream("/Type /EmbeddedFile", body);
      const std::string filespec = "<< /Type /Filespec /F (" + name + ") /EF << /F " + r(file) + " >> >>";
      // Names and values alternate in the array. With direct_filespecs the dictionary itself is
      // the value, otherwise a reference to an object holding it, and the combine has to cope with
      // both.
      names += "(" + name + ") " + (spec.direct_filespecs ? filespec : r(b.add(filespec))) + " ";
    }
    b.add_catalog_entry("/Names << /EmbeddedFiles << /Names [" + names + "] >> >>");
  }
  quarn_testkit::BuildOptions options;
  if (spec.pdfx) {
    auto profile = b.add_flate_stream("/N 4", "profile bytes");
    b.add_catalog_entry(
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) "
        "/DestOutputProfile " +
        r(profile) + " >>]");
    // The standard is declared in two places: the catalog's /OutputIntents and the version in
    // /Info. The latter hangs off the trailer and so has to go in through the build options.
    options.trailer_extra = "/Info " + r(b.add("<< /GTS_PDFXVersion (PDF/X-4) >>"));
  }
  return quarn_testkit::open_document(b.build(options));
}

// Takes a value rather than a reference, so a dictionary written in place and a reference to one
// are read alike. What is no dictionary gives an empty Dict.
Dict dict_at(const Document& doc, const Object& value) {
  auto held = doc.resolve(value);
  const Dict* d = held->dict_or_stream_dict();
  return d ? *d : Dict{};
}

// Returns a copy. Pointers from get() lead into it, so a caller must keep the result in a variable
// for as long as it uses them, as headings does with top.
Dict catalog(const Document& doc) {
  return dict_at(doc, Object(*doc.root()));
}

// The tag each page of the document draws, in page order.
Strings page_tags(const Document& doc) {
  Strings out;
  for (const auto& page : quarn_model::pages(doc)) {
    auto contents = doc.resolve(*page.dict.get("Contents"));
    auto data = contents->as_stream()->decoded_within(1024);
    std::string text(data->begin(), data->end());
    // Cuts the tag out of the comment: in "% A1" the newline follows at position 4, so 4 - 2 = 2
    // characters are taken from position 2, which gives "A1".
    out.push_back(text.substr(2, text.find('\n') - 2));
  }
  return out;
}

// Uses the same order as page_tags, so an index means the same page of the result in both.
std::vector<ObjRef> page_refs(const Document& doc) {
  std::vector<ObjRef> out;
  for (const auto& page : quarn_model::pages(doc)) out.push_back(page.id);
  return out;
}

// One top-level outline item with the titles just below it; deeper levels are not read. A missing
// /Count is stored as 0.
struct Heading {
  std::string title;
  std::int64_t count = 0;
  std::optional<ObjRef> page;
  Strings children;
  std::vector<ObjRef> child_pages;
};

// Gives nothing unless /Dest is an array whose first element is a reference; a missing, named or
// empty destination ends the same way.
std::optional<ObjRef> dest_page(const Dict& item) {
  const Object* dest = item.get("Dest");
  if (!dest || !dest->as_array() || dest->as_array()->empty()) return std::nullopt;
  return dest->as_array()->at(0).as_ref();
}

std::string title_of(const Dict& item, std::string_view key = "Title") {
  const Object* t = item.get(key);
  return t && t->as_string() ? t->as_string()->to_text() : "?";
}

std::vector<Heading> headings(const Document& doc) {
  std::vector<Heading> out;
  const Dict top = catalog(doc);
  const Object* root = top.get("Outlines");
  if (!root) return out;
  // Walks the chain from /First by /Next; reference() gives no value after the last item, which
  // ends the loop.
  for (auto at = dict_at(doc, *root).reference("First"); at;) {
    Dict item = dict_at(doc, Object(*at));
    Heading h{title_of(item), item.integer("Count").value_or(0), dest_page(item), {}, {}};
    for (auto kid = item.reference("First"); kid;) {
      Dict child = dict_at(doc, Object(*kid));
      h.children.push_back(title_of(child));
      // A child without a page is left out here while its title is kept, so child_pages can be
      // shorter than children and the indexes then no longer match.
      if (auto p = dest_page(child)) h.child_pages.push_back(*p);
      kid = child.reference("Next");
    }
    out.push_back(std::move(h));
    at = item.reference("Next");
  }
  return out;
}

Strings attachment_names(const Document& doc) {
  Strings out;
  for (const auto& [key, value] : quarn_organize::attachments::entries(doc))
    out.push_back(PdfString{key, false}.to_text());
  return out;
}

// Each attachment's name and the bytes its file specification leads to
// ("?" when it leads to no stream), in the tree's order.
std::vector<std::pair<std::string, std::string>> attachment_bodies(const Document& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, value] : quarn_organize::attachments::entries(doc)) {
    // The "?" stays unless each step works: /EF, then /F, then a stream, then its decoding. A lost
    // body thus shows up as a wrong value in the comparison.
    std::string body = "?";
    const Dict spec = dict_at(doc, value);
    const Object* ef = spec.get("EF");
    const Dict files = ef ? dict_at(doc, *ef) : Dict{};
    if (const Object* f = files.get("F"))
      if (auto stream = doc.resolve(*f); stream && stream->as_stream())
        if (auto data = stream->as_stream()->decoded_within(1024)) body.assign(data->begin(), data->end());
    out.emplace_back(PdfString{key, false}.to_text(), std::move(body));
  }
  return out;
}

// Reads only the direct members of /Fields, without going down into /Kids, in the order the form
// lists them. No form, no list, or a list that is no array gives an empty result.
Strings field_names(const Document& doc) {
  Strings out;
  const Dict top = catalog(doc);
  const Object* form = top.get("AcroForm");
  if (!form) return out;
  const Dict form_dict = dict_at(doc, *form);
  const Object* list = form_dict.get("Fields");
  if (!list) return out;
  auto fields = doc.resolve(*list);
  if (!fields->as_array()) return out;
  for (const auto& field : *fields->as_array()) out.push_back(title_of(dict_at(doc, field), "T"));
  return out;
}

CombineOutcome finished(Combiner& combiner) {
  // Finishing is called on an rvalue and uses the combiner up, so a test must make its add calls
  // before this.
  auto outcome = std::move(combiner).finish_with_renames();
  EXPECT_TRUE(outcome.has_value()) << outcome.error().message();
  // After a failure the test goes on with an empty document, so its own checks can fail normally
  // instead of reading a result that is not there.
  return outcome ? std::move(*outcome) : CombineOutcome{Document::new_empty(), {}};
}

TEST(Combiner, EachSourceGetsOneClosedHeadingOverItsBookmarks) {
  auto a = make({"A", 2, {{"A-intro", 1}}});
  auto b = make({"B", 1});
  auto c = make({"C", 3, {{"C-x", 0}, {"C-y", 2}}});
  Combiner combiner;
  // std::nullopt takes all pages of a source. The pairs hold pointers so that the documents are
  // not copied.
  for (auto [name, doc] : {std::pair{"a", &a}, {"b", &b}, {"c", &c}})
    ASSERT_TRUE(combiner.add(name, *doc, std::nullopt).has_value());
  auto outcome = finished(combiner);
  const Document& out = outcome.document;

  EXPECT_EQ(page_tags(out), (Strings{"A1", "A2", "B1", "C1", "C2", "C3"}));
  const Dict root = catalog(out);
  EXPECT_EQ(root.name("PageMode"), std::optional<std::string_view>("UseOutlines"));
  auto pages = page_refs(out);
  auto tops = headings(out);
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_EQ(tops[0].title, "a");
  EXPECT_EQ(tops[1].title, "b");
  EXPECT_EQ(tops[2].title, "c");
  // Closed: a heading with bookmarks below shows a negative count.
  EXPECT_EQ(tops[0].count, -1);
  EXPECT_EQ(tops[1].count, 0);
  EXPECT_EQ(tops[2].count, -2);
  EXPECT_EQ(tops[0].page, pages[0]);
  EXPECT_EQ(tops[1].page, pages[2]);
  EXPECT_EQ(tops[2].page, pages[3]);
  EXPECT_EQ(tops[0].children, (Strings{"A-intro"}));
  EXPECT_EQ(tops[0].child_pages, (std::vector<ObjRef>{pages[1]}));
  EXPECT_EQ(tops[2].children, (Strings{"C-x", "C-y"}));
  // The pages of c begin at 3, after two of a and one of b. C-x leads to its page 0 and so to
  // pages[3], C-y to its page 2 and so to pages[5].
  EXPECT_EQ(tops[2].child_pages, (std::vector<ObjRef>{pages[3], pages[5]}));
  EXPECT_TRUE(outcome.renames.empty());
}

TEST(Combiner, SelectionsAreCheckedFirstAndTakenInTheirOrder) {
  auto e = make({"E", 5});
  auto kept = make({"K", 2, {{"K-mark", 0}}, {{"k.txt", "k"}}});
  Combiner combiner;
  // e has the indexes 0 to 4, so 5 is refused. The valid 0 before it must not leave a page behind:
  // the result holds only E5 and E1 from the next call. The error keeps the zero-based index while
  // its message counts from one.
  auto refused = combiner.add("e", e, std::vector<std::size_t>{0, 5});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), OrganizeError::Kind::NoSuchPage);
  EXPECT_EQ(refused.error().page(), std::optional<std::uint64_t>(5));
  EXPECT_EQ(refused.error().message(), "page 6 does not exist");
  ASSERT_TRUE(combiner.add("e", e, std::vector<std::size_t>{4, 0}).has_value());
  // No pages: no heading, but the attachments still come along.
  ASSERT_TRUE(combiner.add("k", kept, std::vector<std::size_t>{}).has_value());
  auto outcome = finished(combiner);

  EXPECT_EQ(page_tags(outcome.document), (Strings{"E5", "E1"}));
  auto tops = headings(outcome.document);
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].title, "e");
  EXPECT_EQ(attachment_names(outcome.document), (Strings{"k.txt"}));
}

// Attachments of several sources whose bytes are equal share one stored
// stream after the merge of equal resources, and each still leads to its
// bytes, however the source held its file specifications.
TEST(Combiner, AttachmentsWithEqualBytesKeepTheirData) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "file specifications in the name tree" : "file specifications as objects");
    auto a = make({.tag = "A", .attachments = {{"image.png", "same bytes"}, {"a.txt", "only in a"}},
                   .direct_filespecs = direct});
    auto b = make({.tag = "B", .attachments = {{"image.png", "same bytes"}, {"b.txt", "only in b"}},
                   .direct_filespecs = direct});
    Combiner combiner;
    ASSERT_TRUE(combiner.add("a", a, std::nullopt).has_value());
    ASSERT_TRUE(combiner.add("b", b, std::nullopt).has_value());
    auto outcome = finished(combiner);
    using Bodies = std::vector<std::pair<std::string, std::string>>;
    // The names come out sorted, not in the order of adding. The image.png of b is the later one
    // and gets the suffix, and both names must still show the bytes.
    EXPECT_EQ(attachment_bodies(outcome.document), (Bodies{{"a.txt", "only in a"},
                                                           {"b.txt", "only in b"},
                                                           {"image.png", "same bytes"},
                                                           {"image.png (2)", "same bytes"}}));
    // Reading the written file back gives the same.
    auto written = quarn_cos::writer::write_full(outcome.document, {});
    ASSERT_TRUE(written.has_value()) << written.error().message();
    auto reread = quarn_testkit::open_document(quarn_testkit::Bytes(written->begin(), written->end()));
    EXPECT_EQ(attachment_bodies(reread), attachment_bodies(outcome.document));
  }
}

TEST(Combiner, FinishingAtOnceGivesTheEmptyDocument) {
  Combiner empty;
  auto outcome = finished(empty);
  EXPECT_EQ(quarn_organize::page_count(outcome.document), std::size_t{0});
  Dict root = catalog(outcome.document);
  // Without sources these keys are missing altogether, rather than present with empty values.
  EXPECT_FALSE(root.contains("Outlines"));
  EXPECT_FALSE(root.contains("Names"));
  EXPECT_FALSE(root.contains("PageMode"));
  EXPECT_TRUE(outcome.renames.empty());
}

TEST(Combiner, AttachmentsOfEverySourceKeepApartUnderUniqueNames) {
  auto first = make({"A", 1, {}, {{"a.txt", "first"}, {"b.txt", "b"}}});
  auto second = make({"B", 1, {}, {{"a.txt", "second"}}});
  Combiner combiner;
  ASSERT_TRUE(combiner.add("first", first, std::nullopt).has_value());
  ASSERT_TRUE(combiner.add("second", second, std::nullopt).has_value());
  auto outcome = finished(combiner);
  EXPECT_EQ(attachment_names(outcome.document), (Strings{"a.txt", "a.txt (2)", "b.txt"}));
}

TEST(Combiner, ClashingFieldsAreRenamedUnlessKept) {
  auto form = make({"F", 1, {}, {}, {"amount", "total"}});
  Combiner renaming;
  ASSERT_TRUE(renaming.add("f", form, std::nullopt).has_value());
  // Adding the same document twice makes both names clash. The first copy keeps its names, the
  // second gets "-1" on each, and the renames are listed in the order of the fields.
  ASSERT_TRUE(renaming.add("f", form, std::nullopt).has_value());
  auto renamed = finished(renaming);
  EXPECT_EQ(renamed.renames, (std::vector<Rename>{{"amount", "amount-1"}, {"total", "total-1"}}));
  EXPECT_EQ(field_names(renamed.document), (Strings{"amount", "total", "amount-1", "total-1"}));

  Combiner keeping;
  keeping.set_keep_field_names(true);
  ASSERT_TRUE(keeping.add("f", form, std::nullopt).has_value());
  ASSERT_TRUE(keeping.add("f", form, std::nullopt).has_value());
  auto kept = finished(keeping);
  EXPECT_TRUE(kept.renames.empty());
  // Checks only that no name got the suffix; how many fields the form then lists is left open.
  for (const auto& name : field_names(kept.document)) EXPECT_EQ(name.find("-1"), std::string::npos) << name;
}

// Every combine path: the print standard arrives only when all sources agree,
// a source that gives no page included.
TEST(Combine, PrintStandardIsCarriedOnlyWhenEverySourceAgrees) {
  struct Case {
    const char* what;
    bool second_pdfx;
    bool second_empty;
    bool carried;
  };
  const Case cases[] = {
      {"both declare it", true, false, true},
      {"the second has none", false, false, false},
      {"the second gives no page and has none", false, true, false},
      {"the second gives no page and agrees", true, true, true},
  };
  for (const auto& c : cases) {
    auto first = make({"A", 1, {}, {}, {}, true});
    auto second = make({"B", 1, {}, {}, {}, c.second_pdfx});
    // An unset optional takes every page, while emplace() makes an empty list, which takes none.
    // Only the second gives a source without pages.
    std::optional<std::vector<std::size_t>> pages;
    if (c.second_empty) pages.emplace();
    auto serial =
        combine_selected_with({{"a", std::cref(first), {}}, {"b", std::cref(second), pages}}, false);
    // The numbers 1 and 2 are the keys by which the grouped combine tells sources apart; they
    // differ, so the two documents remain two sources as in the serial call. The selections hold
    // references, so first and second must outlive both calls.
    auto grouped =
        combine_grouped_with({{"a", std::cref(first), 1, {}}, {"b", std::cref(second), 2, pages}}, false);
    for (auto* outcome : {&serial, &grouped}) {
      ASSERT_TRUE(outcome->has_value()) << c.what << ": " << outcome->error().message();
      const Document& out = (*outcome)->document;
      EXPECT_EQ(catalog(out).contains("OutputIntents"), c.carried) << c.what;
      EXPECT_EQ(quarn_organize::info(out, "GTS_PDFXVersion"),
                c.carried ? std::optional<std::string>("PDF/X-4") : std::nullopt)
          << c.what;
      if (c.carried) {
        const Dict root = catalog(out);
        auto intents = out.resolve(*root.get("OutputIntents"));
        Dict intent = dict_at(out, intents->as_array()->at(0));
        auto profile = out.resolve(*intent.get("DestOutputProfile"));
        // Following the intent down to the profile's bytes shows that the stream was copied along
        // and not just the array that leads to it.
        auto data = profile->as_stream()->decoded_within(1024);
        EXPECT_EQ(std::string(data->begin(), data->end()), "profile bytes") << c.what;
      }
    }
  }
}

TEST(CombineEntryPoints, PairsTakeEveryPageAndFailuresEndTheCombine) {
  std::vector<std::pair<std::string, Document>> pairs;
  // Both documents have a field called "name", so the plain combine turns the second into
  // "name-1", while combine_with with true reports no rename.
  pairs.emplace_back("x", make({"X", 2, {}, {}, {"name"}}));
  pairs.emplace_back("y", make({"Y", 1, {}, {}, {"name"}}));
  auto document = combine(pairs);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  EXPECT_EQ(page_tags(*document), (Strings{"X1", "X2", "Y1"}));
  EXPECT_EQ(field_names(*document), (Strings{"name", "name-1"}));

  auto merged = combine_with(pairs, true);
  ASSERT_TRUE(merged.has_value());
  EXPECT_TRUE(merged->renames.empty());

  // Index 1 is the last page of x and valid, but y has only index 0. The bad selection comes
  // second and still fails the whole call, so the caller gets an error and no partial document.
  auto refused = combine_selected_with({{"x", std::cref(pairs[0].second), std::vector<std::size_t>{1}},
                                        {"y", std::cref(pairs[1].second), std::vector<std::size_t>{3}}},
                                       false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "page 4 does not exist");
}

TEST(GroupedCombine, ARepeatedSourceComesInOnceInSelectionOrder) {
  auto a = make({"A", 6, {{"A-five", 4}}, {{"x.txt", "x"}}});
  auto b = make({"B", 2});
  // The first and third selection share the key 7, which makes them one source with one heading.
  // The pages still follow the selections, so those of B stand between A2 and A5.
  auto outcome = combine_grouped_with({{"A", std::cref(a), 7, std::vector<std::size_t>{0, 1}},
                                       {"B", std::cref(b), 3, std::nullopt},
                                       {"A again", std::cref(a), 7, std::vector<std::size_t>{4, 5}}},
                                      false);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  const Document& out = outcome->document;
  EXPECT_EQ(page_tags(out), (Strings{"A1", "A2", "B1", "B2", "A5", "A6"}));
  // A-five leads to index 4 of its source, the page tagged A5. That is also the fifth page of the
  // result, hence pages[4] below.
  auto pages = page_refs(out);
  auto tops = headings(out);
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_EQ(tops[0].title, "A");
  EXPECT_EQ(tops[0].page, pages[0]);
  // A's bookmark found its page although that page came in with the other
  // selection of A.
  EXPECT_EQ(tops[0].child_pages, (std::vector<ObjRef>{pages[4]}));
  EXPECT_EQ(tops[1].title, "B");
  EXPECT_EQ(tops[1].page, pages[2]);
  // Taking the attachments once per selection would have added "x.txt (2)".
  EXPECT_EQ(attachment_names(out), (Strings{"x.txt"}));
  // One flat page-tree node holds the pages.
  Dict root = catalog(out);
  Dict tree = dict_at(out, *root.get("Pages"));
  EXPECT_EQ(tree.integer("Count"), 6);
}

TEST(GroupedCombine, EdgeSelections) {
  auto a = make({"A", 2, {}, {{"a.txt", "a"}}});
  auto b = make({"B", 1});
  {
    // The bad index of the last selection fails the call.
    auto refused = combine_grouped_with(
        {{"A", std::cref(a), 1, {}}, {"B", std::cref(b), 2, std::vector<std::size_t>{0, 1}}}, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), OrganizeError::Kind::NoSuchPage);
    EXPECT_EQ(refused.error().message(), "page 2 does not exist");
  }
  {
    // No selections at all is a success: the page tree is still there with /Count 0 and an empty
    // /Kids, while outline and names are not written.
    auto none = combine_grouped_with({}, false);
    ASSERT_TRUE(none.has_value()) << none.error().message();
    Dict root = catalog(none->document);
    Dict tree = dict_at(none->document, *root.get("Pages"));
    EXPECT_EQ(tree.integer("Count"), 0);
    EXPECT_EQ(quarn_testkit::compact_text(*tree.get("Kids")), "[]");
    EXPECT_FALSE(catalog(none->document).contains("Outlines"));
    EXPECT_FALSE(catalog(none->document).contains("Names"));
  }
  {
    // A source whose selections are all empty gets no heading but carries
    // its attachments; the first name of a key titles its heading.
    auto outcome = combine_grouped_with({{"A empty", std::cref(a), 1, std::vector<std::size_t>{}},
                                         {"B first", std::cref(b), 2, {}},
                                         {"B second", std::cref(b), 2, {}}},
                                        false);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    // Both selections of b take its single page, so that page appears twice. They share the key 2,
    // which leaves one heading for the two of them.
    EXPECT_EQ(page_tags(outcome->document), (Strings{"B1", "B1"}));
    auto tops = headings(outcome->document);
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(tops[0].title, "B first");
    EXPECT_EQ(attachment_names(outcome->document), (Strings{"a.txt"}));
  }
}

// Real files: an outline, an attachment and a form combined (the form twice)
// survive writing and reading back with what the combine promised.
TEST(CombineCorpus, OutlineAttachmentAndFormFiles) {
  // Keyed by file name; if the corpus held the same name twice, emplace would keep the first.
  std::map<std::string, Document> opened;
  for (const auto& file : quarn_testkit::corpus_files()) {
    for (const char* wanted : {"pdflatex-outline.pdf", "with-attachment.pdf", "libreoffice-form.pdf"}) {
      if (file.path.filename() != wanted) continue;
      auto bytes = quarn_testkit::read_file(file.path);
      opened.emplace(wanted, quarn_testkit::open_document(bytes));
    }
  }
  // Fewer than three entries means a wanted file was not found, and the at() calls below would
  // throw.
  if (opened.size() < 3) GTEST_SKIP() << "corpus files missing";
  const Document& outline = opened.at("pdflatex-outline.pdf");
  const Document& attached = opened.at("with-attachment.pdf");
  const Document& form = opened.at("libreoffice-form.pdf");
  auto outcome = combine_selected_with({{"pdflatex-outline", std::cref(outline), {}},
                                        {"with-attachment", std::cref(attached), {}},
                                        {"libreoffice-form", std::cref(form), {}},
                                        {"libreoffice-form", std::cref(form), {}}},
                                       false);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  // The form goes in twice, so its second copy must cause renames. Without this line the loop
  // after it would also pass on an empty list.
  EXPECT_FALSE(outcome->renames.empty());
  for (const auto& [old_name, new_name] : outcome->renames) EXPECT_EQ(new_name, old_name + "-1");

  auto written = quarn_cos::writer::write_full(outcome->document, {});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  auto reread = quarn_testkit::open_document(quarn_testkit::Bytes(written->begin(), written->end()));
  std::size_t expected = 0;
  for (const Document* doc : {&outline, &attached, &form, &form})
    expected += *quarn_organize::page_count(*doc);
  EXPECT_EQ(quarn_organize::page_count(reread), expected);
  auto tops = headings(reread);
  // Four headings come from three documents: here each entry counts as a source of its own, the
  // repeated form included, unlike a grouped combine with one key.
  ASSERT_EQ(tops.size(), 4u);
  EXPECT_EQ(tops[0].title, "pdflatex-outline");
  EXPECT_FALSE(tops[0].children.empty());
  EXPECT_LT(tops[0].count, 0);
  const Dict root = catalog(reread);
  EXPECT_EQ(root.name("PageMode"), std::optional<std::string_view>("UseOutlines"));
  EXPECT_EQ(attachment_names(reread).size(), attachment_names(attached).size());
  // Keeps the comparison above from passing with 0 on both sides.
  EXPECT_FALSE(attachment_names(reread).empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
