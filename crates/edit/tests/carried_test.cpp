#include "quarn_edit/carried.hpp"

#include <gtest/gtest.h>

#include <string>

#include "images_fixture.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/text/lines.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_edit::images;
using quarn_content::Matrix;
using quarn_cos::object::Object;
using quarn_edit_test::open_pdf;

// A page with /Im1 and ExtGStates: /A ca 0.5, /B BM [/Multiply /Normal],
// /M1 and /M2 the same soft mask reference, /N SMask /None, /R only RI,
// /P overprint and a transfer function, /GF a font, /L0 … /L129 only a line
// width.
quarn_cos::document::Document gs_page(const std::string& content) {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b);
  auto mask = b.add("<< /Type /Mask /S /Luminosity /G " + std::to_string(im) + " 0 R >>");
  auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string m = std::to_string(mask) + " 0 R";
  std::string widths;
  for (int k = 0; k < 130; ++k) widths += "/L" + std::to_string(k) + " << /LW 2 >> ";
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) +
                        " 0 R >> /ExtGState << /A << /ca 0.5 >> /A2 << /ca 0.50005 >> /A3 << /ca 0.5002 >> "
                        "/One << /ca 1 >> /B << /BM [/Multiply /Normal] >> /C << /BM /Compatible >> "
                        "/M1 << /SMask " + m + " >> /M2 << /SMask " + m + " >> /N << /SMask /None >> "
                        "/R << /RI /Saturation >> /P << /OP true /TR /Identity >> "
                        "/GF << /Font [" + std::to_string(font) + " 0 R 12] >> " + widths + ">>");
  b.add_page(content);
  return open_pdf(b.build());
}

struct Walked {
  quarn_cos::document::Document doc;
  std::vector<Op> ops;
  std::shared_ptr<quarn_cos::object::Dict> resources;
};

Walked walk(const std::string& content) {
  Walked w{gs_page(content), {}, {}};
  auto page = quarn_edit::text::lines::page_dict(w.doc, 0);
  EXPECT_TRUE(page);
  auto held = quarn_cos::held::dict_entry(w.doc, page->dict, "Resources");
  w.resources = std::make_shared<quarn_cos::object::Dict>(held ? *held : quarn_cos::object::Dict{});
  w.ops = quarn_content::parse(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())).ops;
  return w;
}

// The state before the first Do of the content.
GraphicsState at_do(const Walked& w) {
  std::size_t index = 0;
  while (index < w.ops.size() && w.ops[index].name != "Do") ++index;
  auto states = states_at(w.doc, *w.resources, w.ops, {index});
  EXPECT_TRUE(states) << states.error().message();
  return states ? states->front() : GraphicsState{};
}

std::string text_of(const std::vector<Op>& ops) {
  auto bytes = quarn_content::serialize_ops(ops);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> names(const std::vector<Op>& ops) {
  std::vector<std::string> out;
  for (const auto& op : ops) out.push_back(op.name);
  return out;
}

TEST(CarriedDrawingState, ColoursKeepTheirSpaceAndLastValue) {
  struct Case {
    const char* content;
    std::vector<std::string> fill;
  };
  const Case cases[] = {
      {"0 0 1 rg 1 0 0 sc /Im1 Do", {"cs", "sc"}},
      {"0 0 1 rg 1 0 0 sc 0.5 0.5 0.5 sc /Im1 Do", {"cs", "sc"}},
      {"/CS0 cs 0.2 scn 0.3 scn /Im1 Do", {"cs", "scn"}},
      {"0.2 sc /Im1 Do", {"cs", "sc"}},
      {"0.2 g /Im1 Do", {"g"}},
      {"q 0.2 g Q /Im1 Do", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto w = walk(c.content);
    auto state = drawing_state(at_do(w));
    EXPECT_EQ(names(state.fill_color), c.fill);
    EXPECT_TRUE(state.stroke_color.empty());
  }
  // The value is the last one, in the space rg chose.
  auto w = walk("0 0 1 rg 1 0 0 sc 0.5 0.5 0.5 sc /Im1 Do");
  EXPECT_EQ(text_of(drawing_state(at_do(w)).fill_color), "/DeviceRGB cs\n0.5 0.5 0.5 sc\n");
  w = walk("/CS0 cs 0.2 scn 0.3 scn /Im1 Do");
  EXPECT_EQ(text_of(drawing_state(at_do(w)).fill_color), "/CS0 cs\n0.3 scn\n");
}

TEST(CarriedDrawingState, QNestingAndTooDeep) {
  auto w = walk("2 w q 3 w 1 J q 5 w Q /Im1 Do Q 0 J");
  auto state = drawing_state(at_do(w));
  EXPECT_EQ(text_of({*state.slots[0]}), "3 w\n");
  EXPECT_EQ(text_of({*state.slots[1]}), "1 J\n");

  std::string deep;
  for (int k = 0; k < 4096; ++k) deep += "q ";
  auto ok = walk(deep + "/Im1 Do");
  EXPECT_TRUE(states_at(ok.doc, *ok.resources, ok.ops, {4096}));
  auto bad = walk(deep + "q /Im1 Do");
  auto states = states_at(bad.doc, *bad.resources, bad.ops, {4097});
  ASSERT_FALSE(states);
  EXPECT_EQ(states.error().message(), "the image graphics state is too deeply nested");
  // A Q with nothing saved changes nothing.
  auto lone = walk("Q 4 w Q /Im1 Do");
  EXPECT_EQ(text_of({*drawing_state(at_do(lone)).slots[0]}), "4 w\n");
}

TEST(CarriedExtGState, VisualComparison) {
  auto effective = [](const char* content) { return EffectiveGState::of(at_do(walk(content))); };
  const auto a = effective("/A gs /Im1 Do");
  EXPECT_DOUBLE_EQ(a.fill_alpha, 0.5);
  EXPECT_FALSE(a.visually_differs(effective("/A2 gs /Im1 Do")));
  EXPECT_TRUE(a.visually_differs(effective("/A3 gs /Im1 Do")));
  EXPECT_FALSE(effective("/Im1 Do").visually_differs(effective("/One gs /Im1 Do")));
  EXPECT_EQ(effective("/B gs /Im1 Do").blend_mode, "Multiply");
  EXPECT_TRUE(effective("/B gs /Im1 Do").visually_differs(effective("/Im1 Do")));
  // Compatible paints as Normal but is another setting than none.
  EXPECT_TRUE(effective("/C gs /Im1 Do").visually_differs(effective("/Im1 Do")));
  EXPECT_FALSE(effective("/C gs /B gs /Im1 Do").visually_differs(effective("/B gs /Im1 Do")));
  // Soft masks: cleared by None, equal under the same CTM, not under another.
  const auto m1 = effective("/M1 gs /Im1 Do");
  ASSERT_TRUE(m1.soft_mask);
  EXPECT_FALSE(effective("/M1 gs /N gs /Im1 Do").soft_mask);
  EXPECT_FALSE(m1.visually_differs(effective("/M2 gs /Im1 Do")));
  EXPECT_TRUE(m1.visually_differs(effective("2 0 0 2 0 0 cm /M2 gs /Im1 Do")));
  EXPECT_TRUE(m1.visually_differs(effective("/Im1 Do")));
  // Printing parameters count; the rendering intent does not.
  EXPECT_TRUE(effective("/P gs /Im1 Do").visually_differs(effective("/Im1 Do")));
  const auto r = effective("/R gs /Im1 Do");
  EXPECT_FALSE(r.visually_differs(effective("/Im1 Do")));
  EXPECT_EQ(r.rendering_intent, "Saturation");
  // ... but the drawing state carries it as ri.
  EXPECT_EQ(text_of({*drawing_state(at_do(walk("/R gs /Im1 Do"))).slots[5]}), "/Saturation ri\n");
  // A gs with a font empties the font slot; a Tf after it sets it again.
  EXPECT_FALSE(drawing_state(at_do(walk("/F1 12 Tf /GF gs /Im1 Do"))).slots[13]);
  EXPECT_EQ(text_of({*drawing_state(at_do(walk("/GF gs /F1 12 Tf /Im1 Do"))).slots[13]}), "/F1 12 Tf\n");
}

TEST(CarriedExtGState, AppliedSelectionsAndReplay) {
  auto w = walk("/A gs q 2 0 0 2 0 0 cm /M1 gs /B gs /A gs /Im1 Do Q");
  const auto state = at_do(w);
  auto applied = applied_gstates(state);
  ASSERT_EQ(applied.size(), 3u);  // a name re-applied moves to the end
  EXPECT_EQ(text_of({applied[0].gs, applied[1].gs, applied[2].gs}), "/M1 gs\n/B gs\n/A gs\n");
  ASSERT_TRUE(applied[0].ctm);
  EXPECT_EQ(*applied[0].ctm, (Matrix{2, 0, 0, 2, 0, 0}));
  EXPECT_FALSE(applied[1].ctm);
  // Replayed on a plain state under another CTM, the look is the same.
  GraphicsState plain;
  plain.ctm = Matrix{3, 0, 0, 3, 5, 5};
  auto replayed = replay_gstates(w.doc, *w.resources, plain, applied);
  EXPECT_EQ(replayed.ctm, plain.ctm);
  EXPECT_FALSE(EffectiveGState::of(replayed).visually_differs(EffectiveGState::of(state)));
  EXPECT_TRUE(EffectiveGState::of(plain).visually_differs(EffectiveGState::of(state)));

  // 128 names are kept: the 129th is applied but not kept, and a kept name
  // applied again moves to the end. A name not in the resources is not kept.
  std::string many = "/A gs /Missing gs";
  for (int k = 0; k < 128; ++k) many += " /L" + std::to_string(k) + " gs";
  applied = applied_gstates(at_do(walk(many + " /L0 gs /Im1 Do")));
  ASSERT_EQ(applied.size(), 128u);
  EXPECT_EQ(text_of({applied[0].gs, applied[1].gs, applied[126].gs, applied[127].gs}),
            "/A gs\n/L1 gs\n/L126 gs\n/L0 gs\n");
}

TEST(CarriedInherited, ResetsScopeAndText) {
  DrawingState none, wide;
  wide.slots[0] = Op::make("w", {Object(4)});
  EXPECT_EQ(text_of(compute_inherited_drawing_ops(none, wide, {})), "1 w\n");
  EXPECT_TRUE(compute_inherited_drawing_ops(none, none, {}).empty());
  EXPECT_EQ(text_of(compute_inherited_drawing_ops(wide, none, {})), "4 w\n");

  // Origin: ri, a stroke colour, text state; destination: a fill colour, a font, a dash.
  auto origin = drawing_state(at_do(walk("/Perceptual ri 1 0 0 RG 2 Tc 50 Tz /F1 12 Tf /Im1 Do")));
  auto dest = drawing_state(at_do(walk("0.5 g /F2 9 Tf [3] 0 d 4 Ts /Im1 Do")));
  EXPECT_EQ(text_of(compute_inherited_drawing_ops(origin, dest, {})),
            "0 g\n1 0 0 RG\n[] 0 d\n/Perceptual ri\nBT\n2 Tc\n50 Tz\n0 Ts\n/F1 12 Tf\nET\n");
  // What the scope sets itself is left out; Tf is never reset.
  EXPECT_EQ(text_of(compute_inherited_drawing_ops(origin, dest, {Op::make("ri", {Object::name("Saturation")}),
                                                                  Op::make("g", {Object(1)})})),
            "1 0 0 RG\n[] 0 d\nBT\n2 Tc\n50 Tz\n0 Ts\n/F1 12 Tf\nET\n");
  EXPECT_EQ(text_of(compute_inherited_drawing_ops(dest, origin, {})),
            "0.5 g\n0 G\n[3] 0 d\n/RelativeColorimetric ri\nBT\n0 Tc\n100 Tz\n4 Ts\n/F2 9 Tf\nET\n");
}

TEST(CarriedClip, PathOperatorsAndEquality) {
  auto path = std::make_shared<Path>(Path{path::MoveTo{{12.345678, 100.0}}, path::LineTo{{200, 100}},
                                          path::LineTo{{200, 300}}, path::Close{}});
  ClipPath clip{path, false, false};
  EXPECT_EQ(text_of(clip_path_to_ops(clip)), "12.3457 100 m\n200 100 l\n200 300 l\nh\nW\nn\n");
  ClipPath crop{path, true, true};
  EXPECT_EQ(names(clip_path_to_ops(crop)), (std::vector<std::string>{"MP", "m", "l", "l", "h", "W*", "n"}));
  EXPECT_TRUE(clip_path_to_ops(ClipPath{std::make_shared<Path>(), false, false}).empty());
  EXPECT_EQ(names(clip_path_to_ops(ClipPath{std::make_shared<Path>(), false, true})),
            (std::vector<std::string>{"MP", "W", "n"}));

  auto copy = std::make_shared<Path>(*path);
  EXPECT_TRUE((clip == ClipPath{copy, false, false}));
  EXPECT_FALSE((clip == ClipPath{copy, true, false}));
  EXPECT_FALSE((clip == crop));
  auto nan = std::make_shared<Path>(Path{path::MoveTo{{std::nan(""), 0}}});
  EXPECT_FALSE((ClipPath{nan, false, false} == ClipPath{nan, false, false}));
}

TEST(CarriedUnit, CmOnlyWhereNeeded) {
  const Matrix t{1, 0, 0, 1, 10, 20};
  ExtractedScopeState scope{{}, {}, Op::make("Do", {Object::name("Im1")})};
  std::vector<AppliedGState> applied{{Op::make("gs", {Object::name("M1")}), t}, {Op::make("gs", {Object::name("A")}), {}}};
  auto same = build_relocated_unit_ops(std::nullopt, applied, {}, scope, t, t, false);
  ASSERT_TRUE(same);
  EXPECT_EQ(text_of(*same), "q\n/M1 gs\n/A gs\n/Im1 Do\nQ\n");

  // Under another CTM: back to the mask's CTM, then to the image's.
  const Matrix image{100, 0, 0, 50, 10, 20};
  auto moved = build_relocated_unit_ops(Op::make("BMC", {Object::name("X")}), applied,
                                        {Op::make("w", {Object(3)})}, scope, Matrix{2, 0, 0, 2, 0, 0}, image, true);
  ASSERT_TRUE(moved);
  EXPECT_EQ(text_of(*moved), "/X BMC\nq\n0.5 0 0 0.5 5 10 cm\n/M1 gs\n/A gs\n3 w\n100 0 0 50 0 0 cm\n/Im1 Do\nQ\nEMC\n");

  // A clip in page space: back to the identity first, then the image CTM.
  ExtractedScopeState clipped{{Op::make("re", {Object(0), Object(0), Object(5), Object(5)}), Op::make("W", {}),
                               Op::make("n", {})},
                              {Op::make("gs", {Object::name("A")}), Op::make("g", {Object(0)})},
                              Op::make("Do", {Object::name("Im1")})};
  auto c = build_relocated_unit_ops(std::nullopt, {}, {}, clipped, Matrix{2, 0, 0, 2, 0, 0}, image, false);
  ASSERT_TRUE(c);
  EXPECT_EQ(text_of(*c), "q\n0 g\n0.5 0 0 0.5 0 0 cm\n0 0 5 5 re\nW\nn\n100 0 0 50 10 20 cm\n/Im1 Do\nQ\n");

  // A flat destination CTM cannot be undone once a cm is needed.
  const Matrix flat{1, 0, 2, 0, 0, 0};
  EXPECT_TRUE(build_relocated_unit_ops(std::nullopt, {}, {}, scope, flat, flat, false));
  auto bad = build_relocated_unit_ops(std::nullopt, {}, {}, scope, flat, image, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "unsupported graphics state: non-invertible CTM");
  auto huge = build_relocated_unit_ops(std::nullopt, {}, {}, scope, Matrix{1e-300, 0, 0, 1e-300, 0, 0},
                                       Matrix{1e300, 0, 0, 1e300, 0, 0}, false);
  ASSERT_FALSE(huge);
}

// The unit built for an image and placed at the end of the page draws it in
// the state it had: the interpreter sees the same look at both Do operators.
TEST(CarriedUnit, RelocatedImageKeepsItsState) {
  const char* prefixes[] = {
      "q 2 0 0 2 5 5 cm /M1 gs 1 0 0 rg 0 0 1 RG 3 w 1 J 2 j 5 M [2 1] 0 d /Perceptual ri 0.5 i "
      "/A gs /P gs 1 Tc 2 Tw 80 Tz 3 TL 2 Tr 1 Ts /F1 10 Tf 50 0 0 50 0 0 cm",
      "q /CS0 cs 0.3 scn q 0 0.5 0 rg Q 1 0 0 1 7 7 cm /B gs 20 0 0 30 0 0 cm",
  };
  const char* destinations[] = {"", "0.2 g 9 w /N gs [1] 0 d 3 Tr 4 0 0 4 0 0 cm /F2 5 Tf",
                                "/M2 gs /One gs 0 0 1 1 re W n"};
  for (const char* prefix : prefixes)
    for (const char* destination : destinations) {
      const std::string content = std::string(prefix) + " /Im1 Do Q q " + destination;
      SCOPED_TRACE(content);
      auto w = walk(content);
      std::size_t image = 0;
      while (w.ops[image].name != "Do") ++image;
      auto states = states_at(w.doc, *w.resources, w.ops, {image, w.ops.size()});
      ASSERT_TRUE(states) << states.error().message();
      const GraphicsState& origin = (*states)[0];
      const GraphicsState& dest = (*states)[1];
      auto inherited = compute_inherited_drawing_ops(drawing_state(origin), drawing_state(dest), {});
      ExtractedScopeState scope{{}, {}, w.ops[image]};
      auto unit = build_relocated_unit_ops(std::nullopt, applied_gstates(origin), inherited, scope, dest.ctm,
                                           origin.ctm, false);
      if (std::string(destination).find("W n") != std::string::npos) {
        ASSERT_TRUE(unit);  // the clip itself is the stacking edit's to judge
        continue;
      }
      ASSERT_TRUE(unit) << unit.error().message();
      const std::string moved = content + "\n" + text_of(*unit);
      auto again = walk(moved);
      std::size_t last = again.ops.size();
      while (again.ops[--last].name != "Do") {
      }
      auto after = states_at(again.doc, *again.resources, again.ops, {last});
      ASSERT_TRUE(after);
      const GraphicsState& s = after->front();
      for (double d : {s.ctm.a - origin.ctm.a, s.ctm.b - origin.ctm.b, s.ctm.c - origin.ctm.c,
                       s.ctm.d - origin.ctm.d, s.ctm.e - origin.ctm.e, s.ctm.f - origin.ctm.f})
        EXPECT_NEAR(d, 0, 1e-9);
      EXPECT_EQ(s.fill.space, origin.fill.space);
      EXPECT_EQ(s.fill.components, origin.fill.components);
      EXPECT_EQ(s.stroke.space, origin.stroke.space);
      EXPECT_EQ(s.stroke.components, origin.stroke.components);
      EXPECT_EQ(s.line_width.value_or(1), origin.line_width.value_or(1));
      EXPECT_EQ(s.line_cap, origin.line_cap);
      EXPECT_EQ(s.line_join, origin.line_join);
      EXPECT_EQ(s.miter_limit, origin.miter_limit);
      EXPECT_EQ(s.dash, origin.dash);
      EXPECT_EQ(s.rendering_intent.value_or("RelativeColorimetric"),
                origin.rendering_intent.value_or("RelativeColorimetric"));
      EXPECT_EQ(s.flatness, origin.flatness);
      EXPECT_EQ(s.text.char_spacing, origin.text.char_spacing);
      EXPECT_EQ(s.text.word_spacing, origin.text.word_spacing);
      EXPECT_EQ(s.text.scaling, origin.text.scaling);
      EXPECT_EQ(s.text.leading, origin.text.leading);
      EXPECT_EQ(s.text.render_mode, origin.text.render_mode);
      EXPECT_EQ(s.text.rise, origin.text.rise);
      // A font the origin never chose is not reset (there is no initial one).
      if (!origin.text.font_name.empty()) {
        EXPECT_EQ(s.text.font_name, origin.text.font_name);
        EXPECT_EQ(s.text.size, origin.text.size);
      }
      EXPECT_FALSE(EffectiveGState::of(s).visually_differs(EffectiveGState::of(origin)));
    }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
