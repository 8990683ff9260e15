/*
 * Adds 3D models and picture stamps to a one-page PDF through a session and inspects the
 * annotations that result. The helpers fetch the live document, collect the page's annotation
 * dictionaries and read rectangles or appearance streams out of them. Placement is checked by
 * numbers, refusals by message and by the absence of any new annotation or undo step.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::object::Dict;
using session::Session;
namespace threed = quarn_annot::threed;

namespace {

// Just enough to be accepted as a model: the bytes begin with U3D, and the tests need nothing
// meaningful after that.
SharedBytes u3d() {
  return shared({'U', '3', 'D', 0, 1, 2, 3});
}

// The reference reaches into the session's editor, so the tests fetch it again after an edit or
// undo and do not hold on to it.
const quarn_cos::document::Document& working(const Session& s, doc_state::DocId id) {
  return TestHook::editor(*s.get(id))->doc;
}

// The page's annotation dictionaries, in /Annots order.
std::vector<Dict> annotations(const quarn_cos::document::Document& doc, std::size_t page = 0) {
  // Entries written directly into the array, without a reference, are skipped. A page past the end
  // gives an empty list.
  std::vector<Dict> out;
  auto pages = quarn_annot::lookup::page_refs(doc);
  if (!pages || page >= pages->size()) return out;
  for (const auto& entry : quarn_annot::lookup::annots(doc, (*pages)[page])) {
    if (auto ref = entry.as_ref()) out.push_back(quarn_annot::lookup::annot_dict(doc, *ref));
  }
  return out;
}

// Expects /AP with /N as a reference to a stream. A stream that does not decode gives an empty
// string.
std::string appearance_text(const quarn_cos::document::Document& doc, const Dict& annotation) {
  auto ref = annotation.get("AP")->as_dict()->reference("N");
  auto held = doc.get(*ref);
  auto bytes = held->as_stream()->decoded();
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The default rectangle is 200 by 150 points, and the posters are fitted into it. A null model is
// passed through as it is, which the refusal test relies on.
edit::Add3DModel add(SharedBytes bytes, quarn_geom::Rect rect = {100, 100, 300, 250}) {
  edit::Add3DModel e;
  e.file_name = "part";
  e.bytes = std::move(bytes);
  e.rect = rect;
  return e;
}

// The model goes in with its activation, a fresh name and the file name as
// its description; the step undoes like any other.
TEST(EditRunThreed, AddsTheModelAsOneStep) {
  Session s;
  auto id = s.open("page.pdf", std::nullopt, simple_pdf()).value();
  auto e = add(u3d());
  e.activation = threed::Activation::PageVisible;
  ASSERT_TRUE(s.apply(id, e).has_value());
  auto list = annotations(working(s, id));
  ASSERT_EQ(list.size(), 1u);
  const Dict& d = list[0];
  EXPECT_EQ(d.name("Subtype"), "3D");
  EXPECT_EQ(d.get("Contents")->as_string()->bytes, "part");
  EXPECT_EQ(d.get("NM")->as_string()->bytes.size(), 36u) << "a UUID-shaped name";
  EXPECT_EQ(d.get("3DA")->as_dict()->name("A"), "PV");
  // No poster was given, so the appearance falls back to a text label.
  EXPECT_NE(appearance_text(working(s, id), d).find("(3D model) Tj"), std::string::npos);

  ASSERT_TRUE(s.undo(id).has_value());
  EXPECT_TRUE(annotations(working(s, id)).empty());
}

// A PDF poster becomes a form fitted into the rectangle, keeping its shape:
// 612 × 792 into 200 × 150 is 115.909 wide, centred.
TEST(EditRunThreed, PosterIsFittedIntoTheRectangle) {
  Session s;
  auto id = s.open("page.pdf", std::nullopt, simple_pdf()).value();
  auto e = add(u3d());
  e.poster = edit::PictureSource{"poster.pdf", simple_pdf(), 0};
  ASSERT_TRUE(s.apply(id, e).has_value());
  auto list = annotations(working(s, id));
  ASSERT_EQ(list.size(), 1u);
  // The height decides the scale: 150 / 792 is 0.189, less than 200 / 612, which is 0.327. The
  // spare width is 200 - 115.909 = 84.091; half of it, 42.045, added to the left edge at 100 gives
  // 142.045. The height is filled, so y stays at 100.
  EXPECT_EQ(appearance_text(working(s, id), list[0]), "q 0.189 0 0 0.189 142.045 100 cm /Pic Do Q\n");
}

TEST(EditRunThreed, RefusalsKeepTheDocument) {
  struct Case {
    const char* what;
    edit::Add3DModel e;
    std::string message;
  };
  auto with_poster = [](SharedBytes model, std::vector<std::uint8_t> poster) {
    auto e = add(std::move(model));
    e.poster = edit::PictureSource{"poster.png", shared(std::move(poster)), 0};
    return e;
  };
  auto on_page = [](std::size_t page) {
    auto e = add(u3d());
    e.page = page;
    return e;
  };
  // A missing model gets the same sentence as unrecognised bytes. The last rectangle is 200 wide
  // but just 0.5 high, below the minimum of 1 for a side.
  const std::vector<Case> cases{
      {"no model", add(nullptr), "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)"},
      // The model is checked before the poster is looked at.
      {"no model, broken poster", with_poster(shared({'P', 'R'}), {'x'}),
       "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)"},
      {"a poster that is no picture", with_poster(u3d(), {'x'}), "poster.png: "},
      {"a page past the end", on_page(3), "page 4 does not exist"},
      {"a flat rectangle", add(u3d(), {100, 100, 300, 100.5}),
       "invalid rectangle for the 3D model (each side at least 1 pt)"},
  };
  for (const auto& c : cases) {
    Session s;
    auto id = s.open("page.pdf", std::nullopt, simple_pdf()).value();
    auto r = s.apply(id, c.e);
    ASSERT_FALSE(r.has_value()) << c.what;
    // A search and not an equality, because the poster's row gives only the file name that its
    // message must contain.
    EXPECT_NE(r.error().message().find(c.message), std::string::npos)
        << c.what << ": " << r.error().message();
    EXPECT_TRUE(annotations(working(s, id)).empty()) << c.what;
    // Undo must fail, as a refused edit may not leave even an empty step behind.
    EXPECT_FALSE(s.undo(id).has_value()) << c.what << ": no step was recorded";
  }
}

}  // namespace

namespace {

// Gives left, bottom, right and top as stored, without sorting them. The annotation must have a
// /Rect; missing or non-numeric entries stay 0.
std::array<double, 4> rect_of(const Dict& annotation) {
  std::array<double, 4> out{};
  const auto* arr = annotation.get("Rect")->as_array();
  for (std::size_t i = 0; i < 4 && arr && i < arr->size(); ++i) out[i] = (*arr)[i].as_f64().value_or(0);
  return out;
}

// Given a point, a picture stamp is at most 200 points on its longer side
// and centred there; on a page turned a quarter its box takes the turned
// shape. A 612 × 792 page as the picture: 154.55 × 200, or 200 × 154.55.
TEST(EditRunPictureStamp, APointGivesAStampCentredOnIt) {
  for (const std::int64_t turn : {0, 90}) {
    SCOPED_TRACE(turn);
    Session s;
    auto id = s.open("page.pdf", std::nullopt, simple_pdf()).value();
    // The turn is a step of its own, so the single undo at the end removes the stamp and leaves
    // the page turned.
    if (turn) {
      ASSERT_TRUE(s.apply(id, edit::RotatePages{{0}, turn}).has_value());
    }
    edit::AddPictureStamp e;
    e.name = "Approved";
    e.picture = edit::PictureSource{"picture.pdf", simple_pdf(), 0};
    e.author = "Ann";
    // Both corners are the same, and this empty rectangle is how the edit is given a point.
    e.rect = {300, 400, 300, 400};
    auto applied = s.apply(id, e);
    ASSERT_TRUE(applied.has_value()) << applied.error().message();
    auto list = annotations(working(s, id));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name("Subtype"), std::optional<std::string_view>("Stamp"));
    const auto r = rect_of(list[0]);
    const double w = r[2] - r[0], h = r[3] - r[1];
    const double long_side = 200, short_side = 612.0 * 200 / 792;
    // The rectangle is in the page's unturned coordinates. On a page turned by 90 the sides swap,
    // so a stamp stored 200 wide and 154.55 high is seen upright as 154.55 by 200.
    EXPECT_NEAR(turn ? h : w, short_side, 0.01);
    EXPECT_NEAR(turn ? w : h, long_side, 0.01);
    // The centre does not depend on the turn: (300, 400) holds in both rounds.
    EXPECT_NEAR((r[0] + r[2]) / 2, 300, 0.01);
    EXPECT_NEAR((r[1] + r[3]) / 2, 400, 0.01);
    ASSERT_TRUE(s.undo(id).has_value());
    EXPECT_EQ(annotations(working(s, id)).size(), 0u);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
