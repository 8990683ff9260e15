// Carrying bookmarks and attachments from a source into a target: mapped
// destinations, damage and limits in reading, links and counts in writing,
// combine headings and unique attachment names.

#include "quarn_organize/carry.hpp"

#include <gtest/gtest.h>

#include "outline_fixture.hpp"
#include "quarn_organize/attachments.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::import::carry;
using outline_fixture::Fixture;
using outline_fixture::Item;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::PdfString;
using quarn_organize::import::RefMap;

// A missing object, or one that is no dictionary, reads as an empty Dict, so the checks on it fail
// by value. The result is a copy because held ends with the call.
Dict dict_at(const Document& doc, ObjRef ref) {
  auto held = doc.get(ref);
  const Dict* d = held ? held->dict_or_stream_dict() : nullptr;
  return d ? *d : Dict{};
}

// A node without a title, or with one that is no string, shows as "?" in the compared lists
// instead of breaking the test.
std::string title(const OutlineNode& node) {
  return node.title && node.title->as_string() ? node.title->as_string()->to_text() : "?";
}

std::vector<std::string> titles(const std::vector<OutlineNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(title(n));
  return out;
}

const ObjRef kTargetPage{500, 0};

TEST(CarryOutline, ReadsMappedDestinationsAndKeepsWhatLeadsSomewhere) {
  Fixture f(2);
  auto shared_title = f.builder.add("(Shared)");
  // The number in front is the index of the parent within this same list, with -1 for the top
  // level: A1 hangs under Shared, Link under Gone and Kept under Holder. The first title is a
  // reference to a string object, so reading must resolve it.
  f.outline({
      {-1, std::to_string(shared_title) + " 0 R", "/Dest [" + f.page(0) + " /Fit] /C [1 0 0] /F 2 /Count 1"},
      {0, "A1", "/A << /S /GoTo /D [" + f.page(0) + " /XYZ 0 100 null] >>"},
      {-1, "Gone", "/A << /S /GoTo /D [" + f.page(1) + " /Fit] >>"},
      {2, "Link", "/A << /S /URI /URI (https://example.org) >>"},
      {-1, "Holder"},
      {4, "Kept", "/Dest [" + f.page(0) + " /FitH 5]"},
  });
  auto source = f.open();
  // Page 1 has no entry, so a destination that names it has nowhere to go in the target.
  RefMap pages{{ObjRef{f.pages[0], 0}, kTargetPage}};
  auto nodes = source_outline(source, pages);
  // Reading keeps Gone and Holder although neither has a destination; the dropping is left to
  // kept_bookmarks.
  ASSERT_EQ(titles(nodes), (std::vector<std::string>{"Shared", "Gone", "Holder"}));
  EXPECT_TRUE(nodes[0].open);
  EXPECT_EQ(*nodes[0].color, quarn_cos::object::Object(Array{1, 0, 0}));
  EXPECT_EQ(nodes[0].flags->as_int(), 2);
  // Only the page reference is exchanged; the kind of fit and its numbers stay as they were. A
  // /Dest and the /D of a GoTo action both arrive as destination.
  EXPECT_EQ(*nodes[0].destination, Object(Array{Object(kTargetPage), Object::name("Fit")}));
  ASSERT_EQ(nodes[0].children.size(), 1u);
  EXPECT_EQ(*nodes[0].children[0].destination,
            Object(Array{Object(kTargetPage), Object::name("XYZ"), 0, 100, Object()}));
  EXPECT_FALSE(nodes[1].destination.has_value());
  EXPECT_FALSE(nodes[1].children.at(0).destination.has_value());

  // A node stays if it or something below it has a destination. Gone has none and its child Link
  // only opens a URI, so both go; Holder has none either but stays for the sake of Kept.
  auto kept = kept_bookmarks(nodes);
  EXPECT_EQ(titles(kept), (std::vector<std::string>{"Shared", "Holder"}));
  EXPECT_FALSE(kept[1].destination.has_value());
  EXPECT_EQ(titles(kept[1].children), (std::vector<std::string>{"Kept"}));
}

TEST(CarryOutline, DamageAndLimitsEndChains) {
  {
    // B's /Next leads back to A.
    Fixture f(1);
    // The numbers are taken before the bodies are set because a and b name each other.
    auto root = f.builder.reserve(), a = f.builder.reserve(), b = f.builder.reserve();
    auto r = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
    f.builder.set(root, "<< /First " + r(a) + " >>");
    f.builder.set(a, "<< /Title (A) /Next " + r(b) + " >>");
    f.builder.set(b, "<< /Title (B) /Next " + r(a) + " >>");
    f.builder.add_catalog_entry("/Outlines " + r(root));
    auto source = f.open();
    // Reading goes from A to B and then meets A again, which has to end the chain. With an empty
    // page map the titles still come through.
    EXPECT_EQ(titles(source_outline(source, {})), (std::vector<std::string>{"A", "B"}));
  }
  {
    // 35 levels: depths 0 to 32 come along.
    Fixture f(1);
    std::vector<Item> items;
    // Item i has item i - 1 as its parent, and item 0 gets -1, the top level, so the list becomes
    // one chain straight down.
    for (int i = 0; i < 35; ++i) items.push_back({i - 1, "L" + std::to_string(i)});
    f.outline(items);
    auto source = f.open();
    auto nodes = source_outline(source, {});
    int depth = 0;
    // Follows the first child from level to level until a list of children is empty. L0 to L32 are
    // counted; L33 and L34 were cut off.
    for (const auto* level = &nodes; !level->empty(); level = &level->front().children) ++depth;
    EXPECT_EQ(depth, 33);
  }
  {
    Fixture f(1);
    std::vector<Item> items;
    // One more than the limit: B0 to B9999 fill it and B10000 is left out.
    for (int i = 0; i < 10'001; ++i) items.push_back({-1, "B" + std::to_string(i)});
    f.outline(items);
    auto source = f.open();
    auto nodes = source_outline(source, {});
    ASSERT_EQ(nodes.size(), kCarryMaxBookmarks);
    EXPECT_EQ(title(nodes.back()), "B9999");
  }
}

OutlineNode leaf(std::string t) {
  OutlineNode n;
  n.title = Object(PdfString::text(t));
  return n;
}

TEST(CarryOutline, WritesLinksAndCounts) {
  OutlineNode inner = leaf("C2");
  inner.open = true;
  inner.children = {leaf("x"), leaf("y")};
  OutlineNode top = leaf("Top");
  top.open = true;
  top.children = {leaf("C1"), inner, leaf("C3")};
  OutlineNode closed = top;
  closed.open = false;

  auto target = Document::new_empty();
  const ObjRef parent = target.add(Object(Dict{}));
  auto written = write_outline_level(target, parent, {top, closed});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  ASSERT_TRUE(written->has_value());
  EXPECT_EQ((*written)->count, 2u);
  auto first = dict_at(target, (*written)->first);
  auto second = dict_at(target, (*written)->last);
  // Top shows C1, C2 and C3, and the open C2 adds x and y, which makes 5. The closed copy hides
  // the same five, so its sign is turned.
  EXPECT_EQ(first.integer("Count"), 5);
  EXPECT_EQ(second.integer("Count"), -5);
  EXPECT_EQ(first.reference("Next"), (*written)->last);
  EXPECT_EQ(second.reference("Prev"), (*written)->first);
  EXPECT_FALSE(first.contains("Prev"));
  EXPECT_FALSE(second.contains("Next"));
  EXPECT_EQ(first.reference("Parent"), parent);
  auto c1 = dict_at(target, *first.reference("First"));
  EXPECT_EQ(*c1.get("Title"), Object(PdfString::text("C1")));
  EXPECT_FALSE(c1.contains("Count"));
  auto c2 = dict_at(target, *c1.reference("Next"));
  EXPECT_EQ(c2.integer("Count"), 2);
  EXPECT_EQ(c2.reference("Parent"), (*written)->first);

  // An empty level is no error: the outer result reports success and the inner one holds nothing,
  // so a caller must test both.
  auto none = write_outline_level(target, parent, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(CarryOutline, CombineHeadingsReplaceTheOutline) {
  auto target = Document::new_empty();
  // None of these pages exists in the empty target; the references come out in the destinations
  // just as given.
  std::vector<Mark> marks{
      {"one.pdf", {leaf("a"), leaf("b")}, ObjRef{10, 0}},
      {"two.pdf", {}, ObjRef{11, 0}},
      {"drei.pdf", {leaf("c")}, ObjRef{12, 0}},
  };
  ASSERT_TRUE(add_outline(target, marks).has_value());
  auto catalog = dict_at(target, *target.trailer.reference("Root"));
  EXPECT_EQ(catalog.name("PageMode"), std::optional<std::string_view>("UseOutlines"));
  auto root_ref = catalog.reference("Outlines");
  ASSERT_TRUE(root_ref.has_value());
  auto root = dict_at(target, *root_ref);
  // The headings are closed, so the root counts 3; open ones would add a, b and c and give 6.
  EXPECT_EQ(root.integer("Count"), 3);
  std::vector<std::int64_t> counts;
  std::vector<ObjRef> dests;
  for (auto at = root.reference("First"); at;) {
    auto heading = dict_at(target, *at);
    EXPECT_EQ(heading.reference("Parent"), root_ref);
    counts.push_back(heading.integer("Count").value_or(0));
    const Object* dest = heading.get("Dest");
    EXPECT_EQ(dest->as_array()->at(1), Object::name("Fit"));
    dests.push_back(*dest->as_array()->at(0).as_ref());
    at = heading.reference("Next");
  }
  EXPECT_EQ(counts, (std::vector<std::int64_t>{-2, 0, -1}));
  EXPECT_EQ(dests, (std::vector<ObjRef>{{10, 0}, {11, 0}, {12, 0}}));
}

std::vector<std::string> entry_names(const std::vector<AttachmentEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(PdfString{e.first, false}.to_text());
  return out;
}

TEST(CarryAttachments, CombinedNamesStayUnique) {
  auto source_with_notes = [](std::string_view body) {
    Fixture f(1);
    auto file = f.builder.add_stream("<< /Type /EmbeddedFile >>", std::string(body));
    auto spec = f.builder.add("<< /Type /Filespec /F (notes.txt) /EF << /F " + std::to_string(file) + " 0 R >> >>");
    f.builder.add_catalog_entry("/Names << /EmbeddedFiles << /Names [(notes.txt) " + std::to_string(spec) +
                                " 0 R] >> >>");
    return f.open();
  };
  auto first = source_with_notes("first");
  auto second = source_with_notes("second");
  auto target = Document::new_empty();
  // One list takes the entries of both sources, so it holds notes.txt twice until set_attachments
  // gives the second its suffix.
  std::vector<AttachmentEntry> gathered;
  ASSERT_TRUE(collect_attachments(target, first, gathered).has_value());
  ASSERT_TRUE(collect_attachments(target, second, gathered).has_value());
  ASSERT_TRUE(set_attachments(target, gathered).has_value());
  auto listed = quarn_organize::attachments::entries(target);
  ASSERT_EQ(entry_names(listed), (std::vector<std::string>{"notes.txt", "notes.txt (2)"}));
  // Each name leads to its own source's copied file.
  std::vector<std::string> bodies;
  // The way from a name to its bytes is file specification, /EF, /F, stream. Each step is resolved
  // in the target, so a reference that still counted on the source's numbering would show up here.
  for (const auto& [key, value] : listed) {
    auto spec = target.resolve(value);
    auto ef = target.resolve(*spec->dict_or_stream_dict()->get("EF"));
    auto file = target.resolve(*ef->dict_or_stream_dict()->get("F"));
    auto data = file->as_stream()->decoded_within(1024);
    bodies.emplace_back(data->begin(), data->end());
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second"}));

  // A later entry never takes a name an earlier one holds.
  auto doc = Document::new_empty();
  // The first x keeps its name and the second becomes "x (2)". The third wants just that name,
  // finds it taken and has the suffix put after its whole name.
  std::vector<AttachmentEntry> entries{{"x", Object(1)}, {"x", Object(2)}, {"x (2)", Object(3)}};
  ASSERT_TRUE(set_attachments(doc, entries).has_value());
  auto written = quarn_organize::attachments::entries(doc);
  EXPECT_EQ(entry_names(written), (std::vector<std::string>{"x", "x (2)", "x (2) (2)"}));
  EXPECT_EQ(written[2].second, Object(3));

  // Nothing to write leaves the catalog alone.
  auto untouched = Document::new_empty();
  ASSERT_TRUE(set_attachments(untouched, {}).has_value());
  EXPECT_FALSE(dict_at(untouched, *untouched.trailer.reference("Root")).contains("Names"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
