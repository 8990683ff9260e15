// Extracting pages into a new document (order, bookmarks, information,
// print standard, unused images) and cutting page counts into split ranges.

#include "quarn_organize/extract.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outline_fixture.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::import::combine;
using outline_fixture::Fixture;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::r;

using Ranges = std::vector<PageRange>;

// Ranges are zero-based and half-open: {0, 3} holds pages 0, 1 and 2. Taken together they cover
// each page once and in order.
TEST(SplitRanges, CutsByEveryAndBefore) {
  struct Case {
    const char* what;
    std::size_t pages;
    SplitRule rule;
    Ranges expected;
  };
  // A last range may be shorter: 7 pages by 3 end with {6, 7}. Near SIZE_MAX the second range
  // starts at SIZE_MAX / 2 + 1, and adding the step again would wrap to 0, so the end has to be
  // found without that sum. Cut positions are sorted, repeats dropped, and those at 0 or past the
  // end ignored: {5, 2, 2, 0, 9} over 7 pages cuts at 2 and 5.
  const Case cases[] = {
      {"every 3", 7, {SplitRule::Every{3}}, {{0, 3}, {3, 6}, {6, 7}}},
      {"every 4 over 10", 10, {SplitRule::Every{4}}, {{0, 4}, {4, 8}, {8, 10}}},
      {"every 0 counts as 1",
       7,
       {SplitRule::Every{0}},
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
      {"every 7", 7, {SplitRule::Every{7}}, {{0, 7}}},
      {"every 100", 7, {SplitRule::Every{100}}, {{0, 7}}},
      {"every largest word", 7, {SplitRule::Every{SIZE_MAX}}, {{0, 7}}},
      {"every 4 near the largest count",
       SIZE_MAX,
       {SplitRule::Every{SIZE_MAX / 2 + 1}},
       {{0, SIZE_MAX / 2 + 1}, {SIZE_MAX / 2 + 1, SIZE_MAX}}},
      {"before, unordered with repeats", 7, {SplitRule::Before{{5, 2, 2, 0, 9}}}, {{0, 2}, {2, 5}, {5, 7}}},
      {"before 7,3,3 (one-based)", 10, {SplitRule::Before{{6, 2, 2}}}, {{0, 2}, {2, 6}, {6, 10}}},
      {"before 3,7 (one-based)", 10, {SplitRule::Before{{2, 6}}}, {{0, 2}, {2, 6}, {6, 10}}},
      {"before nothing", 7, {SplitRule::Before{}}, {{0, 7}}},
      {"before the last page", 7, {SplitRule::Before{{6}}}, {{0, 6}, {6, 7}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_ranges(c.pages, c.rule), c.expected) << c.what;
  }
  // No pages give no ranges, not one empty range, whichever rule applies.
  for (const SplitRule& rule : {SplitRule{SplitRule::Every{0}}, SplitRule{SplitRule::Every{3}},
                                SplitRule{SplitRule::Before{{0, 1, 2}}}}) {
    EXPECT_TRUE(split_ranges(0, rule).empty());
  }
}

// The width of each page's media box, which tells the fixtures' pages apart.
std::vector<double> widths(const Document& doc) {
  std::vector<double> out;
  auto pages = quarn_organize::walk(doc);
  EXPECT_TRUE(pages) << pages.error().message();
  if (!pages) return out;
  for (const auto& [ref, inherited] : *pages) {
    // The box is read from the attributes that walk collects for the page, so one inherited from
    // the page tree would be found as well.
    const Object* box = inherited.get("MediaBox");
    auto resolved = box ? doc.resolve(*box) : nullptr;
    const auto* array = resolved ? resolved->as_array() : nullptr;
    // The third number is the right edge, which equals the width for a box starting at 0. A
    // missing or malformed box gives -1, so the result keeps one entry per page.
    out.push_back(array && array->size() == 4 ? (*array)[2].as_f64().value_or(-1) : -1);
  }
  return out;
}

// "[path] title -> page" for every bookmark, page "-" when it leads nowhere.
std::vector<std::string> bookmarks(const Document& doc) {
  std::vector<std::string> out;
  for (const auto& b :
       quarn_organize::outline::list(doc, 32, 0, quarn_organize::outline::kNoLimit).bookmarks) {
    // The path counts from zero at each level: "[1, 0]" is the first child of the second top-level
    // bookmark.
    out.push_back(quarn_organize::outline::format_path(b.path) + " " + b.title + " -> " +
                  (b.page ? std::to_string(*b.page) : "-"));
  }
  return out;
}

// Hands back a copy. Keep it in a variable before calling get on it, as the pointer from get
// points into that copy.
Dict catalog(const Document& doc) {
  auto held = doc.get(*doc.root());
  return held && held->dict_or_stream_dict() ? *held->dict_or_stream_dict() : Dict{};
}

Document extract(const Document& source, const std::vector<std::size_t>& indices) {
  auto done = extract_pages(source, indices);
  EXPECT_TRUE(done) << done.error().message();
  // A failed extraction yields an empty document, so the checks that follow fail with a message
  // and don't dereference an error.
  return done ? std::move(*done) : Document::new_empty();
}

TEST(ExtractPages, PagesComeInTheOrderAskedWithTheirBookmarks) {
  Fixture f(0);
  // Each page gets its own width, so a list of widths tells which pages arrived and in what order.
  for (double width : {100.0, 200.0, 300.0}) f.pages.push_back(f.builder.add_page("", width));
  // The first number is the position of the parent in this list, -1 for the top level: "Three" and
  // "Two again" both sit under "Holder", entry 2. "Holder" has no destination itself.
  f.outline({
      {-1, "One", "/Dest [" + f.page(0) + " /Fit]"},
      {-1, "Two", "/A << /S /GoTo /D [" + f.page(1) + " /Fit] >>"},
      {-1, "Holder"},
      {2, "Three", "/Dest [" + f.page(2) + " /XYZ 0 0 null]"},
      {2, "Two again", "/Dest [" + f.page(1) + " /Fit]"},
  });
  Document source = f.open();

  // Page 0 is asked for twice. It becomes two pages, 1 and 2, and its bookmark leads to the first
  // of them. Page 1 is not taken, so "Two" and "Two again" go, while "Holder" stays for the sake
  // of "Three".
  Document out = extract(source, {2, 0, 0});
  EXPECT_EQ(widths(out), (std::vector<double>{300, 100, 100}));
  EXPECT_EQ(bookmarks(out),
            (std::vector<std::string>{"[0] One -> 1", "[1] Holder -> -", "[1, 0] Three -> 0"}));
  // The source is left as it was.
  EXPECT_EQ(widths(source), (std::vector<double>{100, 200, 300}));
  EXPECT_EQ(bookmarks(source).size(), 5u);

  // A bookmark reached through a go-to action comes along too.
  Document second = extract(source, {1});
  EXPECT_EQ(widths(second), (std::vector<double>{200}));
  EXPECT_EQ(bookmarks(second),
            (std::vector<std::string>{"[0] Two -> 0", "[1] Holder -> -", "[1, 0] Two again -> 0"}));

  // Every bookmark leads elsewhere: no outline at all.
  Document bare = Document::new_empty();
  {
    Fixture g(0);
    for (double width : {100.0, 200.0}) g.pages.push_back(g.builder.add_page("", width));
    g.outline({{-1, "First", "/Dest [" + g.page(0) + " /Fit]"}});
    // The opened source is a temporary that is gone when this statement ends, so the catalog below
    // is read from a document that has to stand on its own.
    bare = extract(g.open(), {1});
  }
  const Dict bare_catalog = catalog(bare);
  // The key must be missing altogether, not present with an empty outline.
  EXPECT_EQ(bare_catalog.get("Outlines"), nullptr);
}

// Where the link on page `index` of `doc` leads: the page index, -1 when
// the link was kept without a target, -2 when the page has no link.
int link_target(const Document& doc, std::size_t index) {
  auto pages = quarn_organize::walk(doc);
  // -3 stands for a page that can't be found, which no test expects, so it can't pass for a lost
  // link.
  if (!pages || index >= pages->size()) return -3;
  auto page = doc.dict(Object((*pages)[index].first));
  const Object* annots_value = page ? page->get("Annots") : nullptr;
  auto annots = annots_value ? doc.resolve(*annots_value) : nullptr;
  if (!annots || !annots->as_array() || annots->as_array()->empty()) return -2;
  // Just the first annotation is looked at; the pages in these tests have one at most.
  auto link = doc.dict(annots->as_array()->front());
  if (!link) return -2;
  // Holds a copy, because the resolved object may not outlive the statement that fetched it. If a
  // link had both /Dest and an action, the action's /D would win.
  std::optional<Object> dest;
  if (const Object* d = link->get("Dest")) dest = *doc.resolve(*d);
  if (const Object* a = link->get("A")) {
    auto action = doc.dict(*a);
    if (const Object* d = action ? action->get("D") : nullptr) dest = *doc.resolve(*d);
  }
  const auto* array = dest ? dest->as_array() : nullptr;
  // A destination counts when it is an array that starts with a page reference. One left as a name
  // or string gives -1, so a page index also shows that the name was turned into an explicit
  // destination.
  auto first = array && !array->empty() ? array->front().as_ref() : std::nullopt;
  if (!first) return -1;
  for (std::size_t i = 0; i < pages->size(); ++i)
    if ((*pages)[i].first == *first) return static_cast<int>(i);
  // A reference to a page outside the page tree counts as no target as well.
  return -1;
}

// The parts of a split share one map of the source's named destinations
// and one reading of its bookmarks: a link or bookmark leads to its page in
// each part holding that page and is dropped from the others (a heading
// kept while one of its bookmarks is), as when each part reads them alone.
TEST(ExtractPages, PartsShareTheNamedDestinationsAndBookmarks) {
  Fixture f(0);
  auto& b = f.builder;
  // The numbers are reserved first so that the pages can list the links; their dictionaries are
  // set below.
  const auto to_two = b.reserve(), to_three = b.reserve();
  f.pages.push_back(b.add_page("", 100, 792, "/Annots [" + r(to_two) + "]"));
  f.pages.push_back(b.add_page("", 200, 792, "/Annots [" + r(to_three) + "]"));
  f.pages.push_back(b.add_page("", 300));
  b.set(to_two, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest (two) >>");
  b.set(to_three, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D (three) >> >>");
  // Keys in a name tree must be in sorted order, hence one, three, two. /Limits gives the least
  // and the greatest of them, (one) and (two).
  const auto leaf = b.add("<< /Limits [(one) (two)] /Names [(one) [" + f.page(0) + " /Fit] (three) [" +
                          f.page(2) + " /Fit] (two) [" + f.page(1) + " /Fit]] >>");
  b.add_catalog_entry("/Names << /Dests << /Kids [" + r(leaf) + "] >> >>");
  // Covers the ways a bookmark can lead to a page here: a named destination, a named one inside an
  // action, none at all, and an explicit array on a child of "Holder".
  f.outline({{-1, "One", "/Dest (one)"},
             {-1, "Three", "/A << /S /GoTo /D (three) >>"},
             {-1, "Holder"},
             {2, "Two", "/Dest [" + f.page(1) + " /XYZ 0 0 null]"}});
  Document source = f.open();
  auto walked = quarn_organize::walk(source);
  ASSERT_TRUE(walked);

  struct Part {
    std::vector<std::size_t> pages;
    std::vector<int> links;  // link_target of each page of the part
    std::vector<std::string> bookmarks;
  };
  // Page 0 links to page 1, page 1 to page 2, and page 2 has no link. In the part {1, 2} the first
  // link leads to index 1 of the part and the second page gives -2. In {0} the link's page is
  // absent: the link stays but has no target, -1.
  const Part parts[] = {
      {{0, 1}, {1, -1}, {"[0] One -> 0", "[1] Holder -> -", "[1, 0] Two -> 1"}},
      {{2}, {-2}, {"[0] Three -> 0"}},
      {{1, 2}, {1, -2}, {"[0] Three -> 1", "[1] Holder -> -", "[1, 0] Two -> 0"}},
      {{0}, {-1}, {"[0] One -> 0"}},
  };
  quarn_organize::import::NamedDests names(source);
  // Read from the whole source, before any part is chosen. Each part must pick its own bookmarks
  // from it and leave it unchanged, since the next part uses the same object.
  const auto read_once = quarn_organize::import::carry::source_outline_unaimed(source, *walked, &names);
  enum Shared { Nothing, Names, NamesAndBookmarks };
  // The expected results are the same in all three rounds; sharing may save work but must not
  // change what comes out.
  for (Shared shared : {NamesAndBookmarks, Names, Nothing}) {
    for (const auto& part : parts) {
      SCOPED_TRACE(testing::Message() << "sharing " << shared << ", part of " << part.pages.size()
                                      << " from page " << part.pages[0]);
      // A null pointer means that nothing is shared and the call has to work from the source
      // itself.
      auto done = extract_pages(source, *walked, part.pages, shared == Nothing ? nullptr : &names,
                                shared == NamesAndBookmarks ? &read_once : nullptr);
      ASSERT_TRUE(done) << done.error().message();
      std::vector<int> links;
      for (std::size_t i = 0; i < part.pages.size(); ++i) links.push_back(link_target(*done, i));
      EXPECT_EQ(links, part.links);
      EXPECT_EQ(bookmarks(*done), part.bookmarks);
    }
  }
}

TEST(ExtractPages, BadIndexFailsWithThePageShownOneBased) {
  Fixture f(3);
  Document source = f.open();
  // Index 0 is valid and 3 lies one past the end of three pages. A single bad index fails the
  // whole call, and the message counts from one, so index 3 is shown as page 4.
  auto done = extract_pages(source, {0, 3});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind(), quarn_organize::OrganizeError::Kind::NoSuchPage);
  EXPECT_EQ(done.error().message(), "page 4 does not exist");
}

TEST(ExtractPages, CarriesFourInformationEntriesOnly) {
  Fixture f(1);
  quarn_testkit::BuildOptions options;
  // The information dictionary has to be added before build runs, because the trailer refers to it
  // by number.
  options.trailer_extra =
      "/Info " + r(f.builder.add("<< /Title (Annual report) /Keywords (money) /Producer (Press) "
                                 "/Creator (Writer) /CreationDate (D:20200101) >>"));
  Document out = extract(quarn_testkit::open_document(f.builder.build(options)), {0});
  EXPECT_EQ(quarn_organize::info(out, "Title"), "Annual report");
  EXPECT_EQ(quarn_organize::info(out, "Keywords"), "money");
  // Producer, Creator and CreationDate are in the source and must be left behind. Author and
  // Subject are not in it and must come out as absent, not as empty strings.
  for (const char* key : {"Author", "Subject", "Producer", "Creator", "CreationDate"})
    EXPECT_EQ(quarn_organize::info(out, key), std::nullopt) << key;
}

// The object's stream data as stored, or "" for anything else.
std::string stored(const Document& doc, ObjRef ref) {
  auto held = doc.get(ref);
  const auto* stream = held ? held->as_stream() : nullptr;
  if (!stream) return {};
  // The data is compared after decoding, with a bound of 1 << 20, or 1,048,576. A stream that
  // can't be decoded within it gives "", just like an object that is no stream.
  auto data = stream->decoded_within(1 << 20);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

TEST(ExtractPages, PrintStandardKeepsOneProfile) {
  quarn_testkit::PdfBuilder b;
  // One stream serves two users, the page's colour space and the output intent, which are reached
  // by different paths from the page and from the catalog.
  const auto profile = b.add_stream("/N 4", "profile bytes");
  b.add_resources_entry("/ColorSpace << /CS0 [/ICCBased " + r(profile) + "] >>");
  b.add_page("/CS0 cs 1 0 0 0 sc 0 0 10 10 re f");
  b.add_page("");
  b.add_catalog_entry(
      "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) "
      "/DestOutputProfile " +
      r(profile) + " >>]");
  quarn_testkit::BuildOptions options;
  options.trailer_extra = "/Info " + r(b.add("<< /GTS_PDFXVersion (PDF/X-4) >>"));
  // The page that uses the profile is asked for second, after the blank one, so the result must
  // not depend on the first page mentioning it.
  Document out = extract(quarn_testkit::open_document(b.build(options)), {1, 0});

  const Dict out_catalog = catalog(out);
  const Object* intents = out_catalog.get("OutputIntents");
  ASSERT_NE(intents, nullptr);
  // The value may be a direct array or a reference to one; both are accepted.
  auto list = out.resolve(*intents);
  ASSERT_TRUE(list->as_array() && list->as_array()->size() == 1);
  auto intent = out.dict((*list->as_array())[0]);
  ASSERT_TRUE(intent);
  EXPECT_EQ(intent->name("S"), "GTS_PDFX");
  auto intent_profile = intent->reference("DestOutputProfile");
  ASSERT_TRUE(intent_profile);
  EXPECT_EQ(stored(out, *intent_profile), "profile bytes");
  // Counted over all objects in the document: the copy made for the page and the one named by the
  // output intent must be the same object.
  int copies = 0;
  for (std::uint32_t num : out.object_numbers())
    copies += stored(out, ObjRef{num, out.generation(num)}) == "profile bytes" ? 1 : 0;
  EXPECT_EQ(copies, 1);
  // The version entry comes along with the print standard although it is not among the ordinary
  // information entries that are carried.
  EXPECT_EQ(quarn_organize::info(out, "GTS_PDFXVersion"), "PDF/X-4");
}

// The keys of the /XObject subdictionary of the document's page `index`.
std::string drawn_names(const Document& doc, std::size_t index) {
  auto pages = quarn_organize::walk(doc);
  if (!pages || index >= pages->size()) return "<no page>";
  // Taken from the attributes that walk gives for the page, so resources inherited from the page
  // tree would count too.
  const Object* resources_value = (*pages)[index].second.get("Resources");
  auto resources = resources_value ? doc.dict(*resources_value) : std::nullopt;
  const Object* xobject_value = resources ? resources->get("XObject") : nullptr;
  auto xobjects = xobject_value ? doc.dict(*xobject_value) : std::nullopt;
  if (!xobjects) return "<none>";
  std::string out;
  // The names come in the dictionary's own order, which the expected strings rely on.
  for (const auto& [key, value] : *xobjects) out += (out.empty() ? "" : " ") + std::string(key);
  return out;
}

// Two pages share one /XObject dictionary; the first draws Im1, the second
// Im5, and whatever else the case adds draws through the same dictionary.
TEST(ExtractPages, DropsImagesNoKeptPageDrawsButNothingUnreadContentDraws) {
  // Separate bits, so that a case can combine several with |.
  enum Thing : unsigned { Pattern = 1, SoftMask = 2, Appearance = 4 };
  struct Case {
    const char* what;
    unsigned things;
    const char* expected;
  };
  // When page content is the sole user, the dictionary is cut down to what page 0 draws, Im1. Each
  // of the other things draws one further image, yet all five stay: their content is not read, so
  // nothing in a dictionary they share may be dropped. The pattern draws Im2, for example, but Im3
  // to Im5 are kept as well.
  const Case cases[] = {
      {"only the page draws", 0, "Im1"},
      {"a tiling pattern", Pattern, "Im1 Im2 Im3 Im4 Im5"},
      {"a soft-mask group", SoftMask, "Im1 Im2 Im3 Im4 Im5"},
      {"an annotation appearance", Appearance, "Im1 Im2 Im3 Im4 Im5"},
      {"all three", Pattern | SoftMask | Appearance, "Im1 Im2 Im3 Im4 Im5"},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    // Reserved early because the pages name it as /Parent, while its /Kids can be written only
    // once the pages have numbers.
    const auto pages = b.reserve();
    std::string images;
    for (int i = 1; i <= 5; ++i) {
      // The single sample is i itself, so the five images differ and can't be taken for copies of
      // one another.
      const auto image = b.add_stream(
          "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8",
          std::string(1, static_cast<char>(i)));
      images += " /Im" + std::to_string(i) + " " + r(image);
    }
    // An object of its own, so that the pages' resources and those of the pattern, group and
    // appearance all refer to the very same dictionary.
    const auto x = b.add("<<" + images + " >>");
    const std::string shared = "<< /XObject " + r(x) + " >>";
    std::string extra_resources, annots;
    if (c.things & Pattern) {
      const auto p = b.add_stream(
          "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
          "/XStep 10 /YStep 10 /Resources " +
              shared,
          "/Im2 Do");
      // The page's content never paints with P1. That the resources list the pattern is enough to
      // keep the images, and the same holds for GS1 below.
      extra_resources += " /Pattern << /P1 " + r(p) + " >>";
    }
    if (c.things & SoftMask) {
      const auto g = b.add_stream(
          "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> "
          "/Resources " +
              shared,
          "/Im3 Do");
      extra_resources += " /ExtGState << /GS1 << /SMask << /S /Luminosity /G " + r(g) + " >> >> >>";
    }
    if (c.things & Appearance) {
      const auto ap =
          b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + shared, "/Im4 Do");
      // The annotation is attached to the first page, the one that is kept.
      annots = " /Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N " + r(ap) + " >> >>]";
    }
    // Both pages use this one resource dictionary, so Im5, drawn by the page left out, is listed
    // for the kept page as well.
    const auto res = b.add("<< /XObject " + r(x) + extra_resources + " >>");
    const auto page = [&](const std::string& content, const std::string& extra) {
      return b.add("<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 10 10] /Resources " + r(res) +
                   " /Contents " + r(b.add_stream("", content)) + extra + " >>");
    };
    const auto p1 = page("/Im1 Do", annots);
    const auto p2 = page("/Im5 Do", "");
    b.set(pages, "<< /Type /Pages /Kids [" + r(p1) + " " + r(p2) + "] /Count 2 >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + r(pages) + " >>"));
    Document source = quarn_testkit::open_document(b);

    Document out = extract(source, {0});
    EXPECT_EQ(drawn_names(out, 0), c.expected) << c.what;
    // The cutting down must happen in the new document; the source's shared dictionary still lists
    // all five.
    EXPECT_EQ(drawn_names(source, 0), "Im1 Im2 Im3 Im4 Im5") << c.what;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
