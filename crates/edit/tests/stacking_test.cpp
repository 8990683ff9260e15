#include "quarn_edit/stacking.hpp"

#include <gtest/gtest.h>

#include <string>

#include "images_fixture.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_edit::images;
using quarn_content::Matrix;
using quarn_edit_test::open_pdf;
namespace lines = quarn_edit::text::lines;

// A page with /Im1 and /Im2 and ExtGStates /A (ca 0.5), /One (ca 1), /C
// (BM Compatible) and /L0 … /L39 (a line width only); `added` is a second
// content stream marked as an added item's.
quarn_cos::document::Document stack_page(const std::string& content, const std::string& added = "") {
  quarn_testkit::PdfBuilder b;
  auto im1 = quarn_edit_test::add_image(b);
  auto im2 = quarn_edit_test::add_image(b);
  std::string widths;
  for (int k = 0; k < 40; ++k) widths += "/L" + std::to_string(k) + " << /LW 2 >> ";
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im1) + " 0 R /Im2 " + std::to_string(im2) +
                        " 0 R >> /ExtGState << /A << /ca 0.5 >> /One << /ca 1 >> /C << /BM /Compatible >> " +
                        widths + ">>");
  if (added.empty()) {
    b.add_page(content);
  } else {
    auto first = b.add_stream("", content);
    auto second = b.add_stream("/TQAdded true", added);
    b.add_page("", 612, 792, "/Contents [" + std::to_string(first) + " 0 R " + std::to_string(second) + " 0 R]");
  }
  return open_pdf(b.build());
}

std::vector<Op> ops_of(const std::string& content) {
  return quarn_content::parse(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())).ops;
}

// The page's content streams as text, each followed by "|".
std::string contents_of(const quarn_cos::document::Document& doc) {
  auto page = lines::page_dict(doc, 0);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = lines::content_streams_within(doc, page->dict, budget);
  std::string out;
  for (const auto& [entry, data] : *streams) out += std::string(data.begin(), data.end()) + "|";
  return out;
}

std::expected<void, quarn_edit::EditError> arrange(quarn_cos::document::Document& doc, Stacking direction,
                                                   std::size_t which = 0) {
  auto images = page_images(doc, 0);
  EXPECT_TRUE(images);
  auto page = lines::page_dict(doc, 0);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = lines::content_streams_within(doc, page->dict, budget);
  EXPECT_TRUE(streams);
  return arrange_image(doc, *page, *streams, images->at(which), direction);
}

// What the interpreter sees of each image: where it is placed, what clips it
// and how it is painted.
struct Look {
  std::string name;
  Matrix matrix;
  std::optional<Rect> visible;
  std::size_t clips;
  EffectiveGState ext;
  std::vector<double> fill;
  bool operator==(const Look& o) const {
    return name == o.name && matrix == o.matrix && visible == o.visible && clips == o.clips &&
           !ext.visually_differs(o.ext) && fill == o.fill;
  }
};

std::vector<Look> looks(const quarn_cos::document::Document& doc) {
  auto images = page_images(doc, 0);
  EXPECT_TRUE(images);
  auto page = lines::page_dict(doc, 0);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = lines::content_streams_within(doc, page->dict, budget);
  std::vector<std::string> texts;
  for (const auto& [e, d] : *streams) texts.emplace_back(d.begin(), d.end());
  auto parsed = joined(texts).parse();
  std::vector<std::size_t> at;
  for (const auto& image : *images) at.push_back(image.op_index);
  auto resources = quarn_cos::held::dict_entry(doc, page->dict, "Resources");
  auto states = states_at(doc, *resources, parsed.ops, at);
  EXPECT_TRUE(states);
  std::vector<Look> out;
  for (std::size_t k = 0; k < images->size(); ++k) {
    const auto& image = (*images)[k];
    const auto& s = (*states)[k];
    out.push_back({image.name, image.matrix, image.visible, image.clips.size(), EffectiveGState::of(s),
                   s.fill.components});
  }
  return out;
}

std::vector<std::string> order(const std::vector<Look>& all) {
  std::vector<std::string> out;
  for (const auto& l : all) out.push_back(l.name);
  return out;
}

TEST(StackingUnits, CutAndKept) {
  struct Case {
    const char* content;
    std::vector<std::pair<std::size_t, std::size_t>> units;
  };
  const Case cases[] = {
      // Wrapped as a whole: cut inside the wrapper.
      {"q /Im1 Do 0 0 1 1 re f Q", {{1, 2}, {2, 4}}},
      // Two groups are not a wrapper.
      {"q /Im1 Do Q q /Im2 Do Q", {{0, 3}, {3, 6}}},
      // A run that draws nothing is dropped; the Do stands alone.
      {"1 0 0 rg 2 0 0 2 0 0 cm /Im1 Do", {{2, 3}}},
      // Path units end with their painting operator; a clip-only path is dropped.
      {"0 0 1 1 re f 0 0 5 5 re W n /Im1 Do", {{0, 2}, {5, 6}}},
      {"BT /F1 9 Tf (a) Tj ET /X BMC /Im1 Do EMC", {{0, 4}, {4, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto ops = ops_of(c.content);
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const auto& u : content_units(ops)) got.emplace_back(u.start, u.end);
    EXPECT_EQ(got, c.units);
  }
  auto ops = ops_of("q q Q /X BMC EMC Q");
  EXPECT_EQ(sequence_end(ops, 0, ops.size()), 6u);
  EXPECT_EQ(sequence_end(ops, 1, ops.size()), 3u);
  EXPECT_EQ(sequence_end(ops, 3, 4), 4u);
  EXPECT_EQ(sequence_end(ops, 3, ops.size()), 5u);
  EXPECT_TRUE(balanced_arrange_span(ops, 0, 6));
  EXPECT_FALSE(balanced_arrange_span(ops, 0, 5));
  EXPECT_FALSE(balanced_arrange_span(ops, 2, 6));
  EXPECT_FALSE(balanced_arrange_span(ops, 0, 7));
}

TEST(StackingUnits, LeakingAndScopeState) {
  auto ops = ops_of("2 0 0 2 0 0 cm q 9 w Q 1 g 0 0 5 5 re W n 0 0 1 1 re f /X BMC EMC 3 w");
  auto leak = scan_leaking_ops(ops, 0, ops.size());
  ASSERT_TRUE(leak);
  std::string names;
  for (const auto& op : leak->ops) names += op.name + " ";
  EXPECT_EQ(names, "cm g re W n w ");
  EXPECT_TRUE(leak->clip);
  ASSERT_TRUE(scan_leaking_ops(ops, 3, 2));
  EXPECT_TRUE(scan_leaking_ops(ops, 3, 2)->ops.empty());

  struct Case {
    const char* content;
    bool clean;
    std::size_t clip_ops, state_ops;
  };
  const Case cases[] = {
      {"q 1 g /A gs 0 0 5 5 re W n 10 0 0 10 0 0 cm /Im1 Do Q", true, 3, 2},
      {"q 2 0 0 2 0 0 cm 0 0 5 5 re W n /Im1 Do Q", false, 0, 0},       // a clip under a scaling
      {"q 0 0 5 5 re W 0 0 1 1 re f /Im1 Do Q", false, 0, 0},          // painting under a pending clip
      {"q q 0 0 5 5 re W n 1 g Q /Im1 Do Q", true, 0, 0},               // a closed group is passed over
      {"q BT ET /Im1 Do Q", false, 0, 0},
      // The clip is read under the matrix the interpreter has: two scalings
      // that cancel leave it in page space, and a scaling inside a closed
      // group never applies.
      {"q 2 0 0 2 0 0 cm 0.5 0 0 0.5 0 0 cm 0 0 5 5 re W n /Im1 Do Q", true, 3, 0},
      {"q q 2 0 0 2 0 0 cm Q 0 0 5 5 re W n /Im1 Do Q", true, 3, 0},
      {"q 0 0 5 5 re W n 1 0 0 1 0 0 cm 0 0 4 4 re W n /Im1 Do Q", true, 6, 0},
      {"q 0 0 5 5 re W n 2 0 0 2 0 0 cm 0 0 4 4 re W n /Im1 Do Q", false, 0, 0},  // clips under two matrices
      {"q 0 0 m 1 0 0 1 5 5 cm 1 1 l W n /Im1 Do Q", false, 0, 0},               // a matrix change in a path
      {"q 1 g Q 1 g /Im1 Do Q", false, 0, 0},                                     // the scope closes early
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto scope_ops = ops_of(c.content);
    std::size_t t = 0;
    while (scope_ops[t].name != "Do") ++t;
    auto scope = extract_scope_state(scope_ops, 0, t, Matrix{});
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->has_value(), c.clean);
    if (!c.clean) continue;
    EXPECT_EQ((*scope)->clip_ops.size(), c.clip_ops);
    EXPECT_EQ((*scope)->state_ops.size(), c.state_ops);
    EXPECT_EQ((*scope)->image_op.name, "Do");
  }
}

TEST(Stacking, Refusals) {
  struct Case {
    const char* content;
    Stacking direction;
    const char* message;
  };
  const Case cases[] = {
      {"q 10 0 0 10 0 0 cm /Im1 Do Q", Stacking::BringToFront, "the page has only one content unit to arrange"},
      {"0 0 1 1 re f q 10 0 0 10 0 0 cm /Im1 Do Q", Stacking::BringToFront, "the image is already in front"},
      {"0 0 1 1 re f q 10 0 0 10 0 0 cm /Im1 Do Q", Stacking::BringForward, "the image is already in front"},
      {"q 10 0 0 10 0 0 cm /Im1 Do Q 0 0 1 1 re f", Stacking::SendToBack, "the image is already at the back"},
      {"/X BMC 0 0 1 1 re f 10 0 0 10 0 0 cm /Im1 Do EMC 0 0 1 1 re f", Stacking::BringToFront,
       "cannot rearrange an image that shares a marked-content sequence with other content"},
      {"/X BMC /Y BMC 10 0 0 10 0 0 cm /Im1 Do EMC 0 0 1 1 re f EMC 0 0 1 1 re f", Stacking::BringToFront,
       "cannot rearrange an image out of a nested marked-content sequence"},
      // The destination is under an opacity the image did not have.
      {"q 10 0 0 10 0 0 cm /Im1 Do Q /A gs 0 0 1 1 re f", Stacking::BringToFront,
       "unsupported graphics state: moving the image would alter opacity, blend mode, soft mask, or printing "
       "parameters"},
      // A clip in force at the destination that the image did not have.
      {"q 10 0 0 10 0 0 cm /Im1 Do Q 0 0 5 5 re W n 0 0 1 1 re f", Stacking::BringToFront,
       "unsupported graphics state: moving the image past a clipping path would change what part of it shows"},
      // The unit's own level moves the CTM and leaves a clip behind.
      {"/X BMC 0 0 50 50 re W n 2 0 0 2 0 0 cm 10 0 0 10 0 0 cm /Im1 Do EMC 0 0 1 1 re f", Stacking::BringToFront,
       "unsupported graphics state: moving the image would alter clipping path transform"},
      {"q 10 0 0 10 0 0 cm /Im1 Do Q 0 0 0 0 0 0 cm 0 0 1 1 re f", Stacking::BringToFront,
       "unsupported graphics state: non-invertible CTM"},
      // Compatible paints as Normal but is another setting than none.
      {"q 10 0 0 10 0 0 cm /Im1 Do Q /C gs 0 0 1 1 re f", Stacking::BringToFront,
       "unsupported graphics state: moving the image would alter opacity, blend mode, soft mask, or printing "
       "parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto doc = stack_page(c.content);
    const std::string before = contents_of(doc);
    auto result = arrange(doc, c.direction);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(contents_of(doc), before);
  }
}

// Moves where no two marks overlap: the images keep their placement, clip and
// look; only their place in the painting order changes.
TEST(Stacking, MovesKeepTheLook) {
  std::string widths;
  for (int k = 0; k < 40; ++k) widths += "/L" + std::to_string(k) + " gs ";
  struct Case {
    std::string content;
    Stacking direction;
    std::size_t image;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"q 10 0 0 10 0 0 cm /Im1 Do Q q 10 0 0 10 100 0 cm /Im2 Do Q", Stacking::BringToFront, 0, {"Im2", "Im1"}},
      {"q 10 0 0 10 0 0 cm /Im1 Do Q q 10 0 0 10 100 0 cm /Im2 Do Q", Stacking::SendToBack, 1, {"Im2", "Im1"}},
      {"q 10 0 0 10 0 0 cm /Im1 Do Q 300 300 5 5 re f q 10 0 0 10 100 0 cm /Im2 Do Q", Stacking::BringForward, 0,
       {"Im1", "Im2"}},
      {"q 10 0 0 10 0 0 cm /Im1 Do Q 300 300 5 5 re f q 10 0 0 10 100 0 cm /Im2 Do Q", Stacking::SendBackward, 1,
       {"Im1", "Im2"}},
      // State inherited from the top level goes along: opacity, colour, CTM.
      {"/A gs 0.5 g 2 0 0 2 0 0 cm q 10 0 0 10 0 0 cm /Im1 Do Q /One gs 1 g 1 0 0 1 50 50 cm "
       "q 10 0 0 10 100 0 cm /Im2 Do Q",
       Stacking::BringToFront, 0, {"Im2", "Im1"}},
      // A clip in page space in the image's scope is set again.
      {"q 0 0 5 5 re W n 10 0 0 10 0 0 cm /Im1 Do Q q 10 0 0 10 100 0 cm /Im2 Do Q", Stacking::BringToFront, 0,
       {"Im2", "Im1"}},
      // A clip under a scaling: only the Do moves, the clip comes from the image's clip list.
      {"q 2 0 0 2 0 0 cm 0 0 5 5 re W n 5 0 0 5 0 0 cm /Im1 Do Q q 10 0 0 10 100 0 cm /Im2 Do Q",
       Stacking::BringToFront, 0, {"Im2", "Im1"}},
      // The editor's crop is written again with its marker.
      {"q /QUARNImageCrop MP 1 1 5 5 re W n 10 0 0 10 0 0 cm /Im1 Do Q q 10 0 0 10 100 0 cm /Im2 Do Q",
       Stacking::BringToFront, 0, {"Im2", "Im1"}},
      // A marked unit moves with its BMC and EMC; its cm stays behind for what follows.
      {"/X BMC 2 0 0 2 0 0 cm 5 0 0 5 0 0 cm /Im1 Do EMC q 10 0 0 10 100 0 cm /Im2 Do Q", Stacking::BringToFront,
       0, {"Im2", "Im1"}},
      // Text state before a form-like image is carried too.
      {"2 Tc 50 Tz /F1 9 Tf q 10 0 0 10 0 0 cm /Im1 Do Q 0 Tc q 10 0 0 10 100 0 cm /Im2 Do Q",
       Stacking::BringToFront, 0, {"Im2", "Im1"}},
      // An opacity chosen before forty other ExtGStates goes along.
      {"q /A gs " + widths + "10 0 0 10 0 0 cm /Im1 Do Q q 10 0 0 10 100 0 cm /Im2 Do Q", Stacking::BringToFront, 0,
       {"Im2", "Im1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto doc = stack_page(c.content);
    const auto before = looks(doc);
    auto result = arrange(doc, c.direction, c.image);
    ASSERT_TRUE(result) << result.error().message();
    SCOPED_TRACE(contents_of(doc));
    const auto after = looks(doc);
    EXPECT_EQ(order(after), c.order);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& look : before)
      EXPECT_TRUE(std::find(after.begin(), after.end(), look) != after.end()) << look.name;
  }
}

TEST(Stacking, WrittenUnits) {
  auto doc = stack_page("q 10 0 0 10 0 0 cm /Im1 Do Q 300 300 5 5 re f");
  ASSERT_TRUE(arrange(doc, Stacking::BringToFront));
  EXPECT_EQ(contents_of(doc), " 300 300 5 5 re f\nq\n10 0 0 10 0 0 cm\n/Im1 Do\nQ\n\n|");

  // A page wrapped in one q..Q: the units are inside the wrapper.
  doc = stack_page("q 0 0 100 100 re f 10 0 0 10 0 0 cm /Im1 Do Q");
  ASSERT_TRUE(arrange(doc, Stacking::SendToBack));
  EXPECT_EQ(contents_of(doc), "q \nq\n10 0 0 10 0 0 cm\n/Im1 Do\nQ\n\n0 0 100 100 re f 10 0 0 10 0 0 cm  Q|");

  // A unit that shares its group with a rectangle, at the limit: the image
  // is lifted out behind it (the rectangle now covers it) or in front of it.
  doc = stack_page("q 0 0 100 100 re f 10 0 0 10 0 0 cm /Im1 Do Q 300 300 5 5 re f");
  ASSERT_TRUE(arrange(doc, Stacking::SendToBack));
  EXPECT_EQ(contents_of(doc),
            "\nq\n10 0 0 10 0 0 cm\n/Im1 Do\nQ\n\nq 0 0 100 100 re f 10 0 0 10 0 0 cm  Q 300 300 5 5 re f|");
  doc = stack_page("300 300 5 5 re f q 0 0 100 100 re f 10 0 0 10 0 0 cm /Im1 Do Q");
  ASSERT_TRUE(arrange(doc, Stacking::BringToFront));
  EXPECT_EQ(contents_of(doc),
            "300 300 5 5 re f q 0 0 100 100 re f 10 0 0 10 0 0 cm  Q\nq\n10 0 0 10 0 0 cm\n/Im1 Do\nQ\n\n|");

  // The marked unit's cm is left behind so the rectangle keeps its place.
  doc = stack_page("/X BMC 2 0 0 2 0 0 cm /Im1 Do EMC 0 0 1 1 re f");
  ASSERT_TRUE(arrange(doc, Stacking::BringToFront));
  EXPECT_EQ(contents_of(doc), "\n2 0 0 2 0 0 cm\n\n 0 0 1 1 re f\n/X BMC\nq\n/Im1 Do\nQ\nEMC\n\n|");
}

TEST(Stacking, AddedItemStreams) {
  // Sending back onto an added item's stream that holds only the destination
  // unit puts the image in a stream of its own before it; forward, after it.
  auto doc = stack_page("q 10 0 0 10 0 0 cm /Im1 Do Q", "q 0 0 50 50 re f Q");
  ASSERT_TRUE(arrange(doc, Stacking::BringForward));
  EXPECT_EQ(contents_of(doc), "|q 0 0 50 50 re f Q|\nq\n10 0 0 10 0 0 cm\n/Im1 Do\nQ\n\n|");
  doc = stack_page("0 0 1 1 re f", "q 10 0 0 10 0 0 cm /Im1 Do Q q 0 0 50 50 re f Q");
  auto refused = arrange(doc, Stacking::BringForward);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "cannot arrange an image inside an added item's content stream");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
