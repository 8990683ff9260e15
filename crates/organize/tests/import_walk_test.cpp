// The page list behind importing: inherited attributes, damaged trees and
// destination tests.

#include "quarn_organize/import_walk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_organize/transition.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::from_objects;

// Reduces a walk to the object numbers of its pages, in walk order; generations and attributes are
// dropped. A failed walk records a test failure and returns an empty list, so a case that expects
// no pages still needs the walk itself to succeed.
std::vector<std::uint32_t> page_numbers(const Document& doc) {
  auto pages = quarn_organize::walk(doc);
  EXPECT_TRUE(pages.has_value()) << pages.error().message();
  std::vector<std::uint32_t> out;
  if (pages)
    for (const auto& [ref, attrs] : *pages) out.push_back(ref.num);
  return out;
}

TEST(PageWalk, DamagedTreesYieldThePagesAsListed) {
  struct Case {
    const char* what;
    std::vector<std::string> objects;
    std::vector<std::uint32_t> pages;
  };
  // Object n is the n-th string, so the first one is the catalog. A Type of Page wins over Kids,
  // Kids alone make a node, and a bare dictionary counts as a page. In the cycle case the root
  // gives 3; node 4 skips the root, gives 3 again as copy 6 and then 5 for the first time; back in
  // the root come the direct kid 7, nothing for the number 7, copy 8 of page 3, nothing for the
  // root, and copy 9 of page 5.
  const std::vector<Case> cases{
      {"root is a page", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /MediaBox [0 0 10 10] >>"}, {2}},
      {"missing root object", {"<< /Type /Catalog /Pages 9 0 R >>"}, {}},
      {"Page with Kids is a page",
       {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /Kids [4 0 R] >>", "<< >>"},
       {3}},
      {"Kids without Type is a node",
       {"<< /Pages 2 0 R >>", "<< /Kids [3 0 R 4 0 R] >>", "<< >>", "<< /Type /Pages >>"},
       {3}},
      {"listed twice, cycle, direct kid, non-reference",
       {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R << /Type /Page >> 7 3 0 R 2 0 R 5 0 R] >>",
        "<< /Type /Page >>", "<< /Type /Pages /Kids [2 0 R 3 0 R 5 0 R] >>", "<< /Type /Page >>"},
       // Opening makes the direct kid object 7 and each further listing of a
       // page a copy (6, 8, 9); the loops back to the root are left out.
       {3, 6, 5, 7, 8, 9}},
      {"kids through a reference, wrong types skipped",
       {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R >>", "[4 0 R 5 0 R 6 0 R]", "42",
        "<< /Type /Page >>"},
       {5}},
  };
  for (const auto& c : cases) EXPECT_EQ(page_numbers(from_objects(c.objects)), c.pages) << c.what;
}

TEST(PageWalk, AttributesComeFromTheNearestNodeAsStored) {
  // The tree is 2 above 3 above pages 4 and 5. Object 6 is only the box that the root refers to.
  auto doc = from_objects({
      "<< /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /MediaBox 6 0 R /Rotate 90 /Resources << /Font << >> >> >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /CropBox [1 1 5 5] >>",
      "<< /Type /Page /Rotate 180 /Foo 1 >>",
      "<< /Type /Page /Resources null >>",
      "[0 0 100 100]",
  });
  auto pages = quarn_organize::walk(doc);
  ASSERT_TRUE(pages.has_value());
  ASSERT_EQ(pages->size(), 2u);
  const auto& first = (*pages)[0].second;
  std::vector<std::string> keys;
  for (const auto& [k, v] : first) keys.push_back(k);
  // The keys come in a fixed order, not in the order of the dictionaries: the root lists MediaBox,
  // Rotate, Resources, and CropBox comes from the node below it. Foo is left out because pages
  // don't inherit it.
  EXPECT_EQ(keys, (std::vector<std::string>{"Resources", "MediaBox", "CropBox", "Rotate"}));
  // The inherited value stays the reference to object 6; it isn't resolved to the array.
  EXPECT_EQ(*first.get("MediaBox"), Object(ObjRef{6, 0}));
  // The page's own 180 hides the root's 90, while the second page has no Rotate and gets the 90.
  EXPECT_EQ(first.integer("Rotate"), 180);
  const auto& second = (*pages)[1].second;
  EXPECT_EQ(second.integer("Rotate"), 90);
  // An explicit null counts as an entry of the page, so it ends the search and the root's
  // Resources don't show through.
  EXPECT_TRUE(second.get("Resources")->is_null());
}

TEST(PageWalk, NoUsableRootIsAnError) {
  // Pages has to be a reference. A direct node, no entry and a number all fail, whereas a
  // reference to an object that doesn't exist walks to an empty list, as the first test shows.
  const std::vector<std::vector<std::string>> cases{
      {"<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>"},
      {"<< /Type /Catalog >>"},
      {"<< /Type /Catalog /Pages 5 >>"},
  };
  for (const auto& objects : cases) {
    auto doc = from_objects(objects);
    auto pages = quarn_organize::walk(doc);
    ASSERT_FALSE(pages.has_value());
    EXPECT_EQ(pages.error().kind(), quarn_organize::OrganizeError::Kind::NoPageTree);
    EXPECT_EQ(pages.error().message(), "the document has no page tree");
  }
  auto doc = Document::new_empty();
  // Replaces the good catalog reference of the new document with an empty direct dictionary, which
  // leads pages_root to no tree.
  doc.trailer.set("Root", Object(quarn_cos::object::Dict()));
  EXPECT_FALSE(quarn_organize::pages_root(doc).has_value());
}

// A page tree whose root can't be read has an unknown number of pages, not
// none; a tree that lists no page has none.
TEST(PageWalk, AnUnreadableTreeRootIsNoCountOfPages) {
  // Builds the same file with an empty page tree twice, once with the header of object 2 spoiled,
  // so that the two counts differ by the damage alone.
  auto file = [](bool damaged) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [] /Count 0 >>");
    b.set_root(1);
    std::string text = quarn_testkit::to_string(b.build());
    // Turns "2 0 obj" into "2 0 xbj". Overwriting one byte keeps the length of the file, so every
    // offset stays as the builder wrote it and only object 2 is affected.
    if (damaged) text[text.find("obj", text.find("\n2 0 obj"))] = 'x';
    return open_document(quarn_testkit::to_bytes(text));
  };
  const auto unread = quarn_organize::page_count(file(true));
  // The count is streamed only when the assertion fails, which is when there is a value to
  // dereference.
  ASSERT_FALSE(unread.has_value()) << *unread;
  // page_count is stricter here than walk, which answers a missing root object with an empty list.
  // The message puts the reference in front of the text of the underlying error.
  EXPECT_EQ(unread.error().message(), "page tree object 2 0 could not be read: object 2 is missing");
  EXPECT_EQ(quarn_organize::page_count(file(false)), std::size_t{0});
  // A tree that leads to no page because it is damaged is no count either.
  const std::pair<const char*, std::vector<std::string>> damaged[] = {
      {"a node that lists itself", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}},
      {"two nodes that list each other",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}},
      {"kids that are no list", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 5 /Count 1 >>"}},
      {"a kid that is no dictionary",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "42"}},
  };
  for (const auto& [what, objects] : damaged) {
    PdfBuilder b;
    for (const auto& body : objects) b.add(body);
    b.set_root(1);
    // Each damaged tree claims a Count of 1, yet the result must be an error: the claimed number
    // is no substitute for pages that can't be reached.
    const auto count = quarn_organize::page_count(open_document(b.build()));
    EXPECT_FALSE(count.has_value()) << what << ": " << count.value_or(0);
  }
}

// Every reader of the page list refuses a document without a catalog
// reference with the one kind callers branch on, not a plain message.
TEST(PageWalk, NoCatalogIsNoPageTreeForEveryReader) {
  using quarn_organize::OrganizeError;
  for (bool direct : {false, true}) {
    // The file is sound and has one page, so the changed Root entry is the only reason for the
    // errors below.
    PdfBuilder b;
    b.add_page("");
    auto doc = open_document(b);
    if (direct)
      doc.trailer.set("Root", Object(quarn_cos::object::Dict()));
    else
      doc.trailer.remove("Root");
    // The outline functions have an error type of their own; organize_error() gets the
    // OrganizeError out of it so that one loop can check all four.
    const std::pair<const char*, std::optional<OrganizeError>> cases[] = {
        {"page_count", quarn_organize::page_count(doc).error()},
        {"page_boxes", quarn_organize::boxes::page_boxes(doc).error()},
        {"set_initial_view", quarn_organize::view::set_initial_view(doc, {}).error()},
        {"container", quarn_organize::outline::container(doc, {}).error().organize_error()},
    };
    for (const auto& [name, error] : cases) {
      // Stops the test before the optional is dereferenced below.
      ASSERT_TRUE(error) << name;
      EXPECT_EQ(error->kind(), OrganizeError::Kind::NoPageTree) << name << (direct ? " (direct root)" : "");
      EXPECT_EQ(error->message(), "the document has no page tree") << name;
    }
  }
  // A catalog that leads to no page tree is no page tree either, for the
  // readers and writers that walk the pages before anything else.
  auto treeless = from_objects({"<< /Type /Catalog >>"});
  // All calls share one document, which works because each of them is expected to fail. Empty
  // arguments are enough, since the missing tree must be noticed before they matter.
  const std::pair<const char*, std::optional<OrganizeError>> writers[] = {
      {"page_count", quarn_organize::page_count(treeless).error()},
      {"page_boxes", quarn_organize::boxes::page_boxes(treeless).error()},
      {"set_page_box", quarn_organize::boxes::set_page_box(treeless, {}, quarn_organize::boxes::PageBox::Crop,
                                                           {quarn_organize::boxes::BoxChange::Remove{}})
                           .error()},
      {"set_initial_view", quarn_organize::view::set_initial_view(treeless, {}).error()},
      {"set_transition", quarn_organize::transition::set_transition(treeless, {}, {}).error()},
  };
  for (const auto& [name, error] : writers) {
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(error->kind(), OrganizeError::Kind::NoPageTree) << name;
  }
  // A page past the end is a missing page, with its index.
  PdfBuilder b;
  b.add_page("");
  auto doc = open_document(b);
  quarn_organize::view::InitialView view;
  // Page indexes count from 0 and the sentence counts from 1: the only page has index 0, so index
  // 3 is reported as "page 4".
  view.page = 3;
  auto past = quarn_organize::view::set_initial_view(doc, view);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), OrganizeError::Kind::NoSuchPage);
  EXPECT_EQ(past.error().page(), 3u);
  EXPECT_EQ(past.error().message(), "page 4 does not exist");
}

TEST(PageWalk, HugeTreesStopAtTheNodeLimit) {
  auto doc = Document::new_empty();
  quarn_cos::object::Array kids;
  // The root alone lists ten kids more than the limit allows, so the walk can't end by running out
  // of kids.
  const std::size_t n = quarn_organize::kWalkNodeLimit + 10;
  kids.reserve(n);
  auto page = doc.add(Object(quarn_cos::object::Dict()));
  // The numbers start just after the last object added, and no two are alike, so no kid can pass
  // for one already visited.
  for (std::size_t i = 0; i < n; ++i)
    kids.push_back(Object(ObjRef{static_cast<std::uint32_t>(page.num + 1 + i), 0}));
  // Every kid names a page object that does not exist; only the node count
  // matters.
  quarn_cos::object::Dict root;
  root.set("Type", Object::name("Pages"));
  root.set("Kids", Object(std::move(kids)));
  auto root_ref = quarn_organize::pages_root(doc);
  ASSERT_TRUE(root_ref.has_value());
  // Puts the large node in place of the existing root under the same number and generation, so the
  // catalog's reference still leads to it.
  doc.set(root_ref->num, root_ref->generation, Object(std::move(root)));
  // The walker is used directly, not through walk(), so that its set of visited nodes can be
  // inspected.
  quarn_organize::PageWalk walk(doc, *root_ref);
  // A single call passes over every missing kid up to the limit, because next() returns only when
  // it has a page or gives up.
  EXPECT_FALSE(walk.next().has_value());
  EXPECT_EQ(walk.visited.size(), quarn_organize::kWalkNodeLimit);
  // The end is final: a further call must not go on with the kids that were left over.
  EXPECT_FALSE(walk.next().has_value());
}

TEST(PageWalk, ErrorSentences) {
  using quarn_organize::OrganizeError;
  EXPECT_EQ(OrganizeError::no_such_page(0).message(), "page 1 does not exist");
  // The largest index keeps its own number, because adding 1 for display would wrap around to
  // "page 0".
  EXPECT_EQ(OrganizeError::no_such_page(std::numeric_limits<std::uint64_t>::max()).message(),
            "page 18446744073709551615 does not exist");
  EXPECT_EQ(OrganizeError::last_page().message(), "a document must keep at least one page");
  EXPECT_EQ(OrganizeError::cos(quarn_cos::CosError::missing(7)).message(), "object 7 is missing");
  // An error made from bare text has the general kind, so callers can't branch on it.
  EXPECT_EQ(OrganizeError("anything").kind(), OrganizeError::Kind::Message);
}

TEST(GoesTo, ExplicitAndDictionaryDestinations) {
  // Object 4 leads to the array in object 3 through its D entry. Object 12, the target, isn't in
  // the document at all, so the test rests on comparing references and not on loading the page.
  auto doc =
      from_objects({"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>", "[12 0 R /Fit]", "<< /D 3 0 R >>"});
  using quarn_cos::object::Array;
  using quarn_cos::object::Dict;
  Object xyz(Array{Object(ObjRef{12, 0}), Object::name("XYZ"), Object(0), Object(792), Object()});
  Dict with_d;
  with_d.set("D", Object(Array{Object(ObjRef{12, 0}), Object::name("Fit")}));
  struct Case {
    Object dest;
    std::vector<ObjRef> pages;
    bool expected;
  };
  // Number and generation must both match, so 12 1 is not 12 0, and an empty page list matches
  // nothing. The reference to object 4 takes two hops, to the dictionary and then through D to the
  // array. A name without an entry in this document and a page given as the integer 0 hold no page
  // reference, so both are false.
  const std::vector<Case> cases{
      {xyz, {{12, 0}}, true},
      {xyz, {{12, 1}}, false},
      {xyz, {}, false},
      {Object(with_d), {{12, 0}}, true},
      {Object(ObjRef{4, 0}), {{12, 0}}, true},
      {Object::name("chapter1"), {{12, 0}}, false},
      {Object(Array{Object(0), Object::name("Fit")}), {{12, 0}}, false},
  };
  // The index is printed because the cases carry no names.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(quarn_organize::goes_to(doc, cases[i].dest, cases[i].pages), cases[i].expected) << i;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
