// The text-format panel: its number fields, the drag-number with a suffix,
// alignment choices, font entries, the change test, the paragraph format
// written back to the page, and the controls that are disabled with their
// reason while their target does not exist.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_desktop/panels/edit/format_section.hpp"
#include "quarn_desktop/panels/format_text_ui.hpp"
#include "quarn_desktop/panels/tools_pane/tools_pane.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_filters/codec/png.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/access.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace ftu = quarn_desktop::panels::format_text_ui;
namespace fsec = quarn_desktop::panels::edit;
namespace dn = weft_ui::drag_number;
namespace tk = weft_ui::tk;
using quarn_edit::added::types::AddedText;
using quarn_edit::added::types::Align;
using quarn_engine::text_fonts::FontFile;
using Bytes = std::vector<std::uint8_t>;

// Frames of a bare toolkit context drawing one closure.
// A one-page document opened in a tab of `app`, focused.
auto open_one_page(quarn_desktop::QuarnApp& app) {
  // The document comes from bytes in memory. The result tests false on failure and otherwise
  // dereferences to the key `docs.session.get` takes, so callers assert it before they use it.
  return quarn_desktop::open::try_open(app.docs, "a.pdf", std::nullopt,
                                       std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(1)), true);
}

// Drives a toolkit context without a window. The input helpers only queue events; nothing reacts
// until `frame` hands the queue over. Lookups read the access tree the context holds from drawing,
// so a test draws one frame before it asks for a control's bounds, and draws again when a change
// shows only in the next tree.
struct Frames {
  tk::Context ctx;
  std::vector<tk::Event> pending;
  double time = 0;
  tk::CursorIcon cursor = tk::CursorIcon::Default;  // the last frame's pointer

  void frame(const std::function<void(tk::Ui&)>& draw) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
    // Time moves on by a sixtieth of a second before it is used, so no two frames share a time and
    // the toolkit sees a steady 60 frames a second.
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    // A moved-from vector is valid but its contents are unspecified; clearing it makes sure no
    // event is delivered twice.
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    draw(ui);
    cursor = ctx.end_frame().cursor;
  }
  // Returns the first node with exactly this label, or null. Labels need not be unique: "Line
  // spacing" and "Horizontal scale" are looked up with a role as well, through `PanelHost::click`.
  // The pointer refers to the context's own node and is no copy.
  const tk::AccessNode* node(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  const tk::AccessNode* node_by(tk::Id id) const { return ctx.access().find(id); }
  void move(tk::Vec2 p) { pending.push_back(tk::event::PointerMoved{p}); }
  // Queues a move first, so the pointer is already at the point when the button goes down.
  void press(tk::Vec2 p) {
    move(p);
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, true, {}});
  }
  void release(tk::Vec2 p) {
    move(p);
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, false, {}});
  }
  // Down and up are both queued for the same frame, so one `frame` call delivers the whole
  // keystroke.
  void key(tk::Key k) {
    pending.push_back(tk::event::Key{k, true, false, {}});
    pending.push_back(tk::event::Key{k, false, false, {}});
  }
  void type(std::string text) { pending.push_back(tk::event::Text{std::move(text)}); }
  // Press and release go into separate frames, so this draws twice. A result the closure
  // overwrites on each call is, afterwards, that of the release frame. The point is passed by
  // value, so it may be computed from a node of the tree that these frames replace.
  void click(tk::Vec2 p, const std::function<void(tk::Ui&)>& draw) {
    press(p);
    frame(draw);
    release(p);
    frame(draw);
  }
  // Selects all of a focused field's text and replaces it.
  void retype(std::string text) {
    // Works only on a field that already has the keyboard, so a click comes first. The select-all
    // and the text are queued in this order for one frame: the text then replaces the selection
    // instead of being inserted at the caret. Nothing is committed until Enter or a loss of focus.
    pending.push_back(tk::event::Key{tk::Key::A, true, false, tk::Modifiers{.ctrl = true, .command = true}});
    pending.push_back(tk::event::Key{tk::Key::A, false, false, tk::Modifiers{.ctrl = true, .command = true}});
    type(std::move(text));
  }
};

TEST(FormatTextNumbers, TypedSizesAreTakenOnlyFromOneToFiveHundred) {
  struct Case {
    const char* text;
    std::optional<double> size;
  };
  // Both ends, 1 and 500, are accepted, and a value outside is refused, not clamped. Blanks around
  // the number and an exponent are allowed ("1e2" is 100). The whole text has to be a number:
  // "12pt" and "12,5" fail at the first character that does not belong to it.
  const Case cases[] = {{"12,5", std::nullopt}, {"  14 ", 14.0},        {"1", 1.0},          {"500", 500.0},
                        {"1e2", 100.0},         {"0.5", std::nullopt},  {"500.01", std::nullopt},
                        {"inf", std::nullopt},  {"", std::nullopt},     {"nan", std::nullopt},
                        {"12pt", std::nullopt}, {"-12", std::nullopt},  {"10.5", 10.5}};
  for (const Case& c : cases) EXPECT_EQ(ftu::parse_size(c.text), c.size) << '"' << c.text << '"';
}

TEST(FormatTextNumbers, DisplayTextsAndShortNumbers) {
  EXPECT_EQ(ftu::size_text(12, false), "12");
  EXPECT_EQ(ftu::size_text(10.5, false), "10.5");
  EXPECT_EQ(ftu::size_text(12, true), "Mixed");
  // A size that is zero, negative or not a number has no sensible text, so it reads the same as
  // differing sizes do.
  EXPECT_EQ(ftu::size_text(0, false), "Mixed");
  EXPECT_EQ(ftu::size_text(-3, false), "Mixed");
  EXPECT_EQ(ftu::size_text(std::nan(""), false), "Mixed");
  struct Case {
    double value;
    const char* text;
  };
  // Numbers are rounded to two decimals and then lose their trailing zeros: 0.999 becomes 1.00 and
  // shows as "1". The sign outlives the rounding, so -0.001 shows as "-0".
  const Case cases[] = {{1.5, "1.5"}, {100, "100"}, {0, "0"},     {-0.5, "-0.5"}, {-0.001, "-0"},
                        {3.0, "3"},   {2.25, "2.25"}, {1.15, "1.15"}, {0.999, "1"}};
  for (const Case& c : cases) EXPECT_EQ(ftu::number(c.value), c.text) << c.value;
}

TEST(FormatTextNumbers, PresetTables) {
  EXPECT_EQ(ftu::kSizePresets.size(), 16u);
  EXPECT_EQ(ftu::shortest(ftu::kSizePresets[3]) + " pt", "9 pt");
  // These limits are the ones the drag-number tests put into their fields by hand: 10 to 400 with
  // " %", and -5 to 50 with " pt".
  EXPECT_EQ(ftu::kHorizontalScale.min, 10);
  EXPECT_EQ(ftu::kHorizontalScale.max, 400);
  EXPECT_EQ(ftu::kCharacterSpacing.min, -5);
  EXPECT_EQ(ftu::kCharacterSpacing.max, 50);
  EXPECT_EQ(ftu::kCharacterSpacing.presets[1], -0.5);
  EXPECT_EQ(ftu::number_width(300), 115);
  EXPECT_EQ(ftu::number_width(100), 40);
}

TEST(FormatTextDragNumber, SuffixParsingFormattingAndClamping) {
  // In order: the change per point dragged, the lowest and highest value, the decimals kept, and
  // the suffix.
  const dn::Field pt{0.1, -5, 50, 2, " pt"};
  EXPECT_EQ(dn::parse("14 pt", pt), 14.0);
  EXPECT_EQ(dn::parse("14", pt), 14.0);
  EXPECT_EQ(dn::parse(" 14pt ", pt), 14.0);
  // Unlike a typed font size, a number out of range is pulled to the nearer limit: 60 becomes 50
  // and -9 becomes -5.
  EXPECT_EQ(dn::parse("60", pt), 50.0);
  EXPECT_EQ(dn::parse("-9 pt", pt), -5.0);
  // Rounded to the field's two decimals.
  EXPECT_EQ(dn::parse("0.256", pt), 0.26);
  EXPECT_EQ(dn::parse("abc", pt), std::nullopt);
  // The suffix may be left out, but another unit in its place refuses the whole text; 14 percent
  // is not read as 14 points.
  EXPECT_EQ(dn::parse("14 %", pt), std::nullopt);
  EXPECT_EQ(dn::parse("", pt), std::nullopt);
  EXPECT_EQ(dn::format(0.25, pt), "0.25 pt");
  EXPECT_EQ(dn::format(100, {1, 10, 400, 2, " %"}), "100 %");
  // 1.0 plus 10 points at 0.1 each is 2.0.
  EXPECT_EQ(dn::dragged(1.0, 10.0, pt), 2.0);
  // 49 + 100 × 0.1 is 59, held at the upper limit of 50.
  EXPECT_EQ(dn::dragged(49.0, 100.0, pt), 50.0);
  // 100 - 500 × 1 is -400, held at the lower limit of 10.
  EXPECT_EQ(dn::dragged(100, -500, {1, 10, 400, 2, " %"}), 10.0);
}

TEST(FormatTextDragNumber, DraggingAndTypingChangeTheValue) {
  Frames f;
  const dn::Field field{0.1, -5, 50, 2, " pt"};
  double value = 1.0;
  const tk::Id id = tk::Id::from("spacing");
  auto draw = [&](tk::Ui& ui) { dn::show(ui, id, value, field, {100, 26}); };
  f.frame(draw);
  // The bounds exist only after a first frame. They are copied here, so the rectangle stays usable
  // while later frames rebuild the tree.
  const tk::Rect rect = f.node_by(id)->bounds;
  EXPECT_EQ(f.node_by(id)->value, "1 pt");

  // A drag of 30 points: ten past the toolkit's threshold, then twenty more.
  const tk::Vec2 start = rect.center();
  f.press(start);
  f.frame(draw);
  // Each step gets its own frame, so the toolkit sees a drag that grows past its threshold and not
  // a single jump.
  for (float dx : {10.0f, 20.0f, 30.0f}) {
    f.move({start.x + dx, start.y});
    f.frame(draw);
  }
  f.release({start.x + 30, start.y});
  f.frame(draw);
  EXPECT_GT(value, 1.0);
  // The test leaves open how much of the 30 points the threshold takes. The full distance at 0.1 a
  // point would give 1.0 + 3.0 = 4.0, so no correct drag can end above that.
  EXPECT_LE(value, 4.0);
  EXPECT_EQ(value, std::round(value * 100) / 100);  // at most two decimals kept

  for (const char* typed : {"14 pt", "14"}) {
    // Set back on each pass, because the first one leaves 14 behind and the second would then pass
    // without changing anything.
    value = 1.0;
    f.frame(draw);
    // A press and release on one spot is no drag; it turns the control into a text field.
    f.click(rect.center(), draw);
    f.frame(draw);
    // The text field has an id of its own, derived from the control's. Typed text goes to whatever
    // has the keyboard, so the test stops here if that is something else.
    ASSERT_EQ(f.ctx.focused(), id.with("drag-number.text")) << typed;
    f.retype(typed);
    f.frame(draw);
    f.key(tk::Key::Enter);
    f.frame(draw);
    EXPECT_EQ(value, 14.0) << typed;
    // One more frame draws the control again with the new value, so its access text shows the
    // number with its suffix even where only "14" was typed.
    f.frame(draw);
    EXPECT_EQ(f.node_by(id)->value, "14 pt") << typed;
  }

  // Escape drops what was typed.
  value = 2.0;
  f.click(rect.center(), draw);
  f.frame(draw);
  f.retype("30");
  f.frame(draw);
  f.key(tk::Key::Escape);
  f.frame(draw);
  // A second frame after Escape also covers the loss of focus, which must not commit the dropped
  // text late.
  f.frame(draw);
  EXPECT_EQ(value, 2.0);
}

TEST(FormatTextAlignment, ValuesAndPerLineStorage) {
  // The bytes 0 to 3 are the form in which alignments are compared and stored per line. In
  // per-line lists 255 stands beside them for a line that follows the box.
  EXPECT_EQ(ftu::align_byte(Align::Left), 0);
  EXPECT_EQ(ftu::align_byte(Align::Center), 1);
  EXPECT_EQ(ftu::align_byte(Align::Right), 2);
  EXPECT_EQ(ftu::align_byte(Align::Justify), 3);
  AddedText t;
  ftu::set_per_line(t, {255, 1, 255, 255});
  EXPECT_EQ(ftu::per_line(t), (Bytes{255, 1}));
  ASSERT_EQ(t.aligns.size(), 2u);
  // In the text itself a 255 is an empty optional.
  EXPECT_FALSE(t.aligns[0].has_value());
  ftu::set_per_line(t, {255, 255});
  // With nothing but 255 the list becomes empty. "No line has its own alignment" thus has a single
  // form, and texts that look alike also compare equal.
  EXPECT_TRUE(t.aligns.empty());
}

TEST(FormatTextAlignment, ChoicesByTarget) {
  // Offsets in this text: "one" is 0 to 3, "two" is 4 to 7 and "three" is 8 to 13, each end
  // exclusive, with line feeds at 3 and 7.
  const std::string three = "one\ntwo\nthree";
  struct Case {
    const char* name;
    Bytes before;
    Align box;
    // Holds the selected range, the text it refers to, and whether that text is a text box (true)
    // or text of the page (false). No target at all means the box as a whole. A range with equal
    // ends is a caret.
    std::optional<ftu::FormatTarget> target;
    std::uint8_t value;
    // The expected return value. When it is false, the text has to stay exactly as it was.
    bool applies;
    Align box_after;
    Bytes after;
  };
  using P = std::pair<std::size_t, std::size_t>;
  const Case cases[] = {
      {"no target clears the lines", {2, 1}, Align::Left, std::nullopt, 0, true, Align::Left, {}},
      {"a caret aligns the box", {2}, Align::Left, ftu::FormatTarget{P{5, 5}, three, true}, 2, true, Align::Right, {}},
      {"second line centred", {}, Align::Left, ftu::FormatTarget{P{4, 7}, three, true}, 1, true, Align::Left,
       {255, 1}},
      {"back to the box's alignment", {255, 1}, Align::Left, ftu::FormatTarget{P{4, 7}, three, true}, 0, true,
       Align::Left, {}},
      {"a range ending after a line break", {}, Align::Left, ftu::FormatTarget{P{0, 4}, three, true}, 2, true,
       Align::Left, {2}},
      {"two lines", {}, Align::Left, ftu::FormatTarget{P{1, 9}, three, true}, 3, true, Align::Left, {3, 3, 3}},
      {"page text with a range cannot", {2}, Align::Left, ftu::FormatTarget{P{0, 3}, three, false}, 1, false,
       Align::Left, {2}},
      {"page text with a caret aligns it", {}, Align::Left, ftu::FormatTarget{P{2, 2}, three, false}, 3, true,
       Align::Justify, {}},
  };
  for (const Case& c : cases) {
    AddedText t;
    t.align = c.box;
    // The starting list goes through the same trimming as the result, so `before` and `after` can
    // be compared in one form.
    ftu::set_per_line(t, c.before);
    EXPECT_EQ(ftu::apply_alignment(t, c.target, c.value), c.applies) << c.name;
    EXPECT_EQ(t.align, c.box_after) << c.name;
    EXPECT_EQ(ftu::per_line(t), c.after) << c.name;
  }
}

TEST(FormatTextAlignment, ShownAlignmentAndWhyItIsDisabled) {
  const std::string three = "one\ntwo\nthree";
  using P = std::pair<std::size_t, std::size_t>;
  AddedText t;
  t.align = Align::Right;
  ftu::set_per_line(t, {255, 0, 3});
  EXPECT_EQ(ftu::shown_alignment(t, std::nullopt), 2);
  // Offset 8 is the start of "three", so the third entry is shown.
  EXPECT_EQ(ftu::shown_alignment(t, ftu::FormatTarget{P{8, 10}, three, true}), 3);
  // The caret sits in the same line as the range above, yet shows the box's value, because a
  // choice made at a caret would change the box.
  EXPECT_EQ(ftu::shown_alignment(t, ftu::FormatTarget{P{9, 9}, three, true}), 2);  // caret
  EXPECT_EQ(ftu::shown_alignment(t, ftu::FormatTarget{P{0, 2}, three, true}), 2);  // 255 follows the box
  EXPECT_EQ(ftu::shown_alignment(t, ftu::FormatTarget{P{100, 200}, three, true}), 3);  // all line feeds
  ftu::set_per_line(t, {255, 0});
  EXPECT_EQ(ftu::shown_alignment(t, ftu::FormatTarget{P{8, 10}, three, true}), 2);  // no third entry

  EXPECT_EQ(ftu::alignment_unavailable(std::nullopt), std::nullopt);
  EXPECT_EQ(ftu::alignment_unavailable(ftu::FormatTarget{P{2, 2}, three, false}), std::nullopt);
  EXPECT_EQ(ftu::alignment_unavailable(ftu::FormatTarget{P{0, 3}, three, true}), std::nullopt);
  // Of the four combinations only a real range in page text is refused, the same one for which
  // `apply_alignment` returns false.
  EXPECT_EQ(ftu::alignment_unavailable(ftu::FormatTarget{P{0, 3}, three, false}), "Alignment \u2014 Planned");
}

TEST(FormatTextFonts, EntryLabelsGroupsAndMadeUpNames) {
  EXPECT_EQ(ftu::font_file_label({"/a", "Inter", "Inter-Bold"}), "Inter \u2014 Bold");
  // The family prefix is split off only when a style follows the hyphen. With nothing after it, or
  // with a blank in place of the hyphen, the full font name is shown.
  EXPECT_EQ(ftu::font_file_label({"/a", "Inter", "Inter-"}), "Inter-");
  EXPECT_EQ(ftu::font_file_label({"/a", "Inter", "Inter Bold"}), "Inter Bold");
  // Names that begin with "TQApproved" are kept out of the list. The whole prefix has to match, so
  // "TQApprove", one letter short, is listed, and so is an empty name.
  EXPECT_FALSE(ftu::page_font_listed("TQApprovedHelvetica Regular"));
  EXPECT_FALSE(ftu::page_font_listed("TQApproved"));
  EXPECT_TRUE(ftu::page_font_listed("TQApprove"));
  EXPECT_TRUE(ftu::page_font_listed(""));

  // Deliberately out of order, with two families that differ only in case. Those must stay
  // separate groups.
  const std::vector<FontFile> files = {{"/1", "Noto", "Noto-BoldItalic"}, {"/2", "noto sans", "NotoSans-Regular"},
                                       {"/3", "Noto", "Noto-Bold"},       {"/4", "Noto Sans", "NotoSans-Bold"},
                                       {"/5", "Noto", "Noto-Regular"},    {"/6", "Noto", "Noto-Italic"}};
  const auto groups = ftu::grouped_by_family(files);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].first, "Noto");
  std::vector<std::string> order;
  for (const auto& f : groups[0].second) order.push_back(f.font);
  // Within a family the styles run regular, bold, italic, bold italic, whatever the order of the
  // files; sorting by name would put Bold first.
  EXPECT_EQ(order, (std::vector<std::string>{"Noto-Regular", "Noto-Bold", "Noto-Italic", "Noto-BoldItalic"}));
  EXPECT_EQ(groups[1].first, "Noto Sans");
  EXPECT_EQ(groups[2].first, "noto sans");
  EXPECT_TRUE(ftu::grouped_by_family({}).empty());
}

TEST(FormatTextPanel, ChangeTest) {
  AddedText a;
  AddedText b = a;
  ftu::Extras e;
  EXPECT_FALSE(ftu::changed(a, b, e, e, false));
  // The last argument reports a change on its own, even when text and extras are equal on both
  // sides. It is what lets a committed size count although the number stayed the same.
  EXPECT_TRUE(ftu::changed(a, b, e, e, true));
  b.bold = true;
  // Without a line format on either side the text settings alone decide.
  EXPECT_TRUE(ftu::changed(a, b, std::nullopt, std::nullopt, false));
  ftu::Extras nan = e;
  nan.line_spacing = std::numeric_limits<double>::quiet_NaN();
  // NaN is unequal to itself, so extras that hold one count as changed even against themselves.
  EXPECT_TRUE(ftu::changed(a, a, nan, nan, false));
  ftu::Extras scaled = e;
  scaled.scale = 90;
  EXPECT_TRUE(ftu::changed(a, a, e, scaled, false));
}

TEST(FormatTextLineFormat, StyleCarriesOnlyWhatChanged) {
  using quarn_edit::text::blocks::BlockStyle;
  struct Case {
    const char* name;
    std::function<void(fsec::ParagraphFormat&)> change;
    // Each check looks at the field that should be set and at neighbours that should not, because
    // an optional left empty means that this property is not touched.
    std::function<bool(const BlockStyle&)> expect;
  };
  const Case cases[] = {
      {"nothing changed", [](auto&) {}, [](const BlockStyle& s) { return s == BlockStyle{}; }},
      {"an explicit size equal to the applied one", [](auto& f) { f.size_set = true; },
       [](const BlockStyle& s) { return s.size == 12.0 && !s.color && !s.bold; }},
      {"bold alone", [](auto& f) { f.style.bold = true; },
       [](const BlockStyle& s) { return s.bold == true && !s.font && !s.size; }},
      {"a family carries its weight", [](auto& f) { f.style.family = quarn_edit::added::types::Family::Times; f.style.bold = true; },
       [](const BlockStyle& s) {
         // A font names its weight itself, so bold travels inside `font` and the separate `bold`
         // stays empty. Alone, as in the case before, bold is sent without a font.
         return !s.bold && s.font && s.font->family == quarn_edit::text::blocks::Family::Times && s.font->bold;
       }},
      {"colour", [](auto& f) { f.style.color = {1, 0, 0}; },
       [](const BlockStyle& s) { return s.color == std::array<double, 3>{1, 0, 0}; }},
      {"alignment", [](auto& f) { f.style.align = Align::Justify; },
       [](const BlockStyle& s) { return s.align == 3 && s.aligns.empty(); }},
      {"per-line alignments", [](auto& f) { ftu::set_per_line(f.style, {255, 2}); },
       [](const BlockStyle& s) { return s.aligns == Bytes{255, 2} && s.align == 0; }},
      {"line format", [](auto& f) { f.extras.line_spacing = 1.5; f.extras.underline = true; f.extras.scale = 90; },
       [](const BlockStyle& s) {
         // Only the extras that were altered are filled in; the character spacing was left alone
         // and stays empty.
         return s.line_spacing == 1.5 && s.underline == true && s.scale == 90.0 && !s.char_spacing;
       }},
      {"a page font by name", [](auto& f) { f.font_override = "F2"; },
       [](const BlockStyle& s) { return s.font_resource == "F2"; }},
  };
  for (const Case& c : cases) {
    fsec::ParagraphFormat f;
    // Page, paragraph and text are set to values unlike their defaults and checked for each case,
    // since they say where the edit belongs and have to come through whatever the style holds.
    f.page = 2;
    f.paragraph = 5;
    f.text = "one\ntwo";
    c.change(f);
    const auto edit = fsec::line_format_edit(f);
    EXPECT_TRUE(c.expect(edit.style)) << c.name;
    EXPECT_EQ(edit.page, 2u) << c.name;
    EXPECT_EQ(edit.block, 5u) << c.name;
    EXPECT_EQ(edit.text, "one\ntwo") << c.name;
  }
}

TEST(FormatTextLineFormat, AppliedStateFollowsTheRewrittenText) {
  fsec::ParagraphFormat f;
  f.text = "one\ntwo\nthree";
  // Selects "two", the line the rewritten text no longer has.
  f.selection = std::pair<std::size_t, std::size_t>{4, 7};
  f.size_set = true;
  f.style.size = 14;
  f.extras.line_spacing = 2;
  // Only the third line has its own alignment, so the result shows whether the entry follows its
  // line or stays at its index.
  ftu::set_per_line(f.style, {255, 255, 2});
  const auto g = fsec::applied(f, "one\nthree");
  // The offsets belonged to the old text and mean nothing in the new one.
  EXPECT_FALSE(g.selection);
  EXPECT_FALSE(g.size_set);
  EXPECT_EQ(g.text, "one\nthree");
  EXPECT_EQ(g.applied_text, "one\nthree");
  EXPECT_EQ(ftu::per_line(g.style), (Bytes{255, 2}));  // the third line's choice moved up with it
  // The settings just applied become the new baseline, for the style and the extras alike.
  // `line_style` compares against it, so right afterwards it yields an empty style and a second
  // apply would have nothing to send.
  EXPECT_EQ(g.applied, g.style);
  EXPECT_EQ(g.applied_extras, g.extras);
  EXPECT_EQ(fsec::line_style(g), quarn_edit::text::blocks::BlockStyle{});
}

// A font picked in the list leaves the panel's settings as they were; the
// paragraph editor still takes "Keep source fonts" and a page font as a
// change to apply.
TEST(FormatTextLineFormat, FontPicksCountAsChanges) {
  using quarn_edit::added::types::Family;
  // The current family and the applied one differ on purpose. A row that expects Times proves that
  // the pick went back to the applied look, and a row that expects Courier proves that the look
  // was left alone.
  quarn_desktop::tool_states::edit_text::LineEditor base;
  base.chosen_font = "F2";
  base.look.family = Family::Courier;
  base.applied_look.family = Family::Times;
  base.standard_font_set = true;
  const struct {
    const char* name;
    ftu::FontAction pick;
    bool changed;
    // "Keep source fonts" empties the chosen font and clears `standard_font_set`, and a page font
    // only replaces the chosen one. The other two picks return false and leave the editor as it
    // was.
    std::optional<std::string> font;
    Family family;
    bool standard_font_set;
  } rows[] = {
      {"keep source fonts", ftu::KeepSourceFonts{}, true, std::nullopt, Family::Times, false},
      {"a page font", ftu::UsePageFont{"F1"}, true, "F1", Family::Courier, true},
      {"a font file waits for its embedding", ftu::UseFontFile{"/x.ttf"}, false, "F2", Family::Courier, true},
      {"looking again for installed fonts", ftu::RescanFonts{}, false, "F2", Family::Courier, true},
  };
  for (const auto& row : rows) {
    // A fresh copy for each row, because the call changes the editor it is given.
    auto e = base;
    EXPECT_EQ(fsec::take_font_pick(e, row.pick), row.changed) << row.name;
    EXPECT_EQ(e.chosen_font, row.font) << row.name;
    EXPECT_EQ(e.look.family, row.family) << row.name;
    EXPECT_EQ(e.standard_font_set, row.standard_font_set) << row.name;
  }
}

TEST(FormatTextPanel, WithoutTargetsControlsAreDisabledWithTheirReason) {
  Frames f;
  AddedText text;
  ftu::PanelFonts fonts{"Helvetica", {}, {}, false};
  ftu::Outcome out;
  auto draw = [&](tk::Ui& ui) {
    ui.set_clip_rect(tk::Rect::from_min_size({0, 0}, {800, 600}));
    tk::Ui col = ui.child(tk::Rect::from_min_size({10, 10}, {300, 500}));
    // The null pointer means there is no line format to edit and the empty optional means there is
    // no selection. These two arguments decide which of the controls below are enabled.
    out = ftu::panel(col, quarn_desktop::theme::Tokens::light(), text, nullptr, fonts, std::nullopt);
  };
  f.frame(draw);
  for (const char* label : {"Bulleted list", "Numbered list", "Underline", "Superscript", "Subscript"}) {
    const tk::AccessNode* n = f.node(label);
    // A disabled control still has to be in the access tree, so that its reason can be found
    // there; absent and disabled are told apart here.
    ASSERT_NE(n, nullptr) << label;
    EXPECT_FALSE(n->enabled) << label;
  }
  EXPECT_EQ(f.node("Bulleted list")->description, "Bulleted list \u2014 Planned");
  ASSERT_NE(f.node("Alignment"), nullptr);
  EXPECT_TRUE(f.node("Alignment")->enabled);
  ASSERT_NE(f.node("Bold"), nullptr);
  EXPECT_TRUE(f.node("Bold")->enabled);

  // A planned control never reacts to clicks.
  const tk::Rect planned = f.node("Bulleted list")->bounds;
  f.click(planned.center(), draw);
  // `out` is that of the release frame, the one in which a click would take effect.
  EXPECT_FALSE(out.changed);

  // Bold works and is reported as a change.
  f.click(f.node("Bold")->bounds.center(), draw);
  EXPECT_TRUE(text.bold);

  // A typed size commits on Enter.
  const tk::AccessNode* size = f.node("Font size:");
  ASSERT_NE(size, nullptr);
  f.click(size->bounds.center(), draw);
  f.retype("18");
  f.frame(draw);
  EXPECT_EQ(text.size, 12);  // never while typing
  f.key(tk::Key::Enter);
  f.frame(draw);
  EXPECT_EQ(text.size, 18);
  // Checked before another frame is drawn, because `size_set` is true only in the frame of the
  // commit.
  EXPECT_TRUE(out.size_set);
  EXPECT_TRUE(out.changed);

  // Character spacing edits the text settings without a line format.
  ASSERT_NE(f.node("Character spacing"), nullptr);

  // The colour swatch opens the colour grid; a colour picked there becomes
  // the text's colour, is reported as a change and closes the menu.
  const tk::AccessNode* colour = f.node("Colour");
  ASSERT_NE(colour, nullptr);
  EXPECT_TRUE(colour->enabled);
  EXPECT_EQ(f.node("Red"), nullptr);  // the menu is shut
  f.move(colour->bounds.center());
  f.frame(draw);
  f.frame(draw);
  // The pointer has only been moved here, with no button pressed, so the hand comes from hovering
  // alone.
  EXPECT_EQ(f.cursor, tk::CursorIcon::PointingHand);
  f.click(colour->bounds.center(), draw);
  const tk::AccessNode* red = f.node("Red");
  ASSERT_NE(red, nullptr);
  const auto named = quarn_desktop::widgets::named_colours();
  // The expected colour is looked up in the swatch table, so the test holds when the shade of the
  // entry is changed.
  const auto want = std::ranges::find(named, std::string_view("Red"), &quarn_desktop::widgets::NamedColour::name);
  ASSERT_NE(want, named.end());
  f.click(red->bounds.center(), draw);
  EXPECT_EQ(text.color, want->rgb);
  EXPECT_TRUE(out.changed);
  // The menu is still part of the frame in which its entry is clicked; the tree without it comes
  // with the next one.
  f.frame(draw);
  EXPECT_EQ(f.node("Red"), nullptr);  // chosen: the menu closed
}

TEST(FormatTextSection, TextToolsSayWhyTheFormatIsUnavailable) {
  using namespace quarn_desktop::state;
  EXPECT_EQ(fsec::unavailable_reason(tool::AddText{}), std::nullopt);
  EXPECT_EQ(fsec::unavailable_reason(tool::EditText{}), std::nullopt) << "page text is edited in place";
  EXPECT_EQ(fsec::unavailable_reason(tool::Select{}), std::nullopt);

  app_test::TempDir dir;
  auto app = app_test::started(dir);
  Frames f;
  auto draw = [&](tk::Ui& ui) {
    // The pane is made anew for each frame from the app's current parts, so a tool or selection
    // changed between frames is seen by the next one.
    auto pane = app->parts().tools_pane().pane();
    quarn_desktop::panels::edit::format_section(ui, pane);
  };
  f.frame(draw);
  EXPECT_EQ(f.node("Bold"), nullptr);  // no document, no content tool: nothing
  app->tools.quick_tool = tool::AddText{};
  f.frame(draw);
  // The Add text tool types on the page: the panel says how, and sets the
  // format the next new box gets.
  EXPECT_NE(f.node("Click on the page to add text; each click starts a new box, and \u2713 finishes. Drag items to "
                   "move them, drag a corner to resize, double-click text to edit it."),
            nullptr);
  const tk::AccessNode* bold = f.node("Bold");
  ASSERT_NE(bold, nullptr);
  // The format for new boxes is kept with the toolkit context, so each test with its own `Frames`
  // starts from the default. With no box to edit, the click below writes straight to it.
  EXPECT_FALSE(quarn_desktop::tools::content_ui::new_box_format(f.ctx).bold);
  f.click(bold->bounds.center(), draw);
  EXPECT_TRUE(quarn_desktop::tools::content_ui::new_box_format(f.ctx).bold);
}

// A selected added text box shows its own format; a change is one "Edit
// content" of the box with its text kept.
TEST(FormatTextSection, ASelectedTextBoxIsFormattedAsAWhole) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto opened = open_one_page(*app);
  ASSERT_TRUE(opened);
  AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  // Applied as an ordinary edit, so the box becomes item 0 of the document and the later format
  // change gets an undo step of its own.
  ASSERT_TRUE(app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  const auto* doc = app->docs.session.get(*opened);
  ASSERT_EQ(doc->added().items.size(), 1u);
  // This selection is what makes the section show and edit the box, although no content tool was
  // chosen.
  app->view_state.views.at(0).content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  Frames f;
  auto draw = [&](tk::Ui& ui) {
    auto pane = app->parts().tools_pane().pane();
    quarn_desktop::panels::edit::format_section(ui, pane);
  };
  f.frame(draw);
  const tk::AccessNode* bold = f.node("Bold");
  ASSERT_NE(bold, nullptr);
  f.click(bold->bounds.center(), draw);
  auto& view = app->view_state.views.at(0);
  // The section does not touch the document; it leaves an edit in the view's requests. The test
  // then does what the app would do: it takes the edit out and applies it.
  ASSERT_TRUE(view.requests.edit_waiting());
  ASSERT_TRUE(app->apply_edit(std::move(*view.requests.take_edit())));
  // Fetched from the session again after the edit, so the check reads the current state of the
  // document.
  const auto& now = std::get<AddedText>(app->docs.session.get(*opened)->added().items.at(0).content);
  EXPECT_TRUE(now.bold);
  EXPECT_EQ(now.text, "Hello");
  EXPECT_EQ(app->docs.session.get(*opened)->undo_label(), "Edit content");
  EXPECT_FALSE(quarn_desktop::tools::content_ui::new_box_format(f.ctx).bold) << "not before the edit is applied";
  // The default follows the look found on the box in the document, so it changes only when the
  // section is drawn after the edit has been applied.
  f.frame(draw);
  EXPECT_TRUE(quarn_desktop::tools::content_ui::new_box_format(f.ctx).bold)
      << "the box's applied look is the one new boxes start with";
  app->shutdown();
}

// A selected box given a new size is laid out anew, its rectangle grown;
// the size it now carries is still the one new boxes start with.
TEST(FormatTextSection, ASelectedBoxsNewSizeBecomesTheDefaultThoughItsBoxGrew) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto opened = open_one_page(*app);
  ASSERT_TRUE(opened);
  AddedText box;
  box.text = "Hello there, a line or two";
  // Only 100 wide, with text too long for it at size 30, so that the new size makes the rectangle
  // grow.
  box.rect = {100, 600, 200, 630};
  ASSERT_TRUE(app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  app->view_state.views.at(0).content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  Frames f;
  auto draw = [&](tk::Ui& ui) {
    auto pane = app->parts().tools_pane().pane();
    quarn_desktop::panels::edit::format_section(ui, pane);
  };
  f.frame(draw);
  const tk::AccessNode* size = f.node("Font size:");
  ASSERT_NE(size, nullptr);
  f.click(size->bounds.center(), draw);
  f.retype("30");
  f.frame(draw);
  f.key(tk::Key::Enter);
  f.frame(draw);
  auto& view = app->view_state.views.at(0);
  ASSERT_TRUE(view.requests.edit_waiting());
  ASSERT_TRUE(app->apply_edit(std::move(*view.requests.take_edit())));
  const auto& now = std::get<AddedText>(app->docs.session.get(*opened)->added().items.at(0).content);
  EXPECT_EQ(now.size, 30);
  f.frame(draw);
  // The rectangle that was selected and the one now stored differ. That must not keep the section
  // from recognising the box and taking over its size.
  EXPECT_EQ(quarn_desktop::tools::content_ui::new_box_format(f.ctx).size, 30)
      << "the box's rectangle after the edit: " << now.rect[0] << " " << now.rect[1] << " " << now.rect[2] << " "
      << now.rect[3];
  app->shutdown();
}

// A text box of the page opened for typing takes a new look at once, with
// the text typed so far; the look is also the one new boxes start with.
TEST(FormatTextSection, ATypedBoxOfThePageTakesANewLookAtOnce) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto opened = open_one_page(*app);
  ASSERT_TRUE(opened);
  AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  const auto& stored = std::get<AddedText>(app->docs.session.get(*opened)->added().items.at(0).content);
  auto& view = app->view_state.views.at(0);
  // The draft is made from the stored item and tied to it, so a change of look edits that item and
  // does not start a new box.
  view.content.draft = quarn_desktop::tool_states::content::TextDraft::of(0, 0, stored);
  // Differs from the text in the document, which shows that the edit takes its text from the
  // draft.
  view.content.draft->text = "Hello world";
  Frames f;
  auto draw = [&](tk::Ui& ui) {
    auto pane = app->parts().tools_pane().pane();
    quarn_desktop::panels::edit::format_section(ui, pane);
  };
  f.frame(draw);
  const tk::AccessNode* bold = f.node("Bold");
  ASSERT_NE(bold, nullptr);
  f.click(bold->bounds.center(), draw);
  ASSERT_TRUE(view.requests.edit_waiting());
  ASSERT_TRUE(app->apply_edit(std::move(*view.requests.take_edit())));
  const auto& now = std::get<AddedText>(app->docs.session.get(*opened)->added().items.at(0).content);
  EXPECT_TRUE(now.bold);
  EXPECT_EQ(now.text, "Hello world");
  // No frame was drawn after the edit: for a box being typed the default is set by the click
  // itself, unlike for a box that is only selected.
  EXPECT_TRUE(quarn_desktop::tools::content_ui::new_box_format(f.ctx).bold);
  app->shutdown();
}

// Picking for a typed box the look it already has chooses nothing: the
// look new boxes start with stays; a look that differs becomes it.
TEST(FormatTextSection, OnlyADifferentLookBecomesTheNewBoxDefault) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto opened = open_one_page(*app);
  ASSERT_TRUE(opened);
  AddedText box;
  box.text = "Hello";
  // Set apart from the default size, so that picking 30 again is a choice without effect on the
  // box but would show in the default.
  box.size = 30;
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  const auto& stored = std::get<AddedText>(app->docs.session.get(*opened)->added().items.at(0).content);
  auto& view = app->view_state.views.at(0);
  view.content.draft = quarn_desktop::tool_states::content::TextDraft::of(0, 0, stored);
  Frames f;
  auto draw = [&](tk::Ui& ui) {
    auto pane = app->parts().tools_pane().pane();
    quarn_desktop::panels::edit::format_section(ui, pane);
  };
  f.frame(draw);
  const double before = quarn_desktop::tools::content_ui::new_box_format(f.ctx).size;
  // If the two were equal, the check for an unchanged default below would pass whatever the code
  // did.
  ASSERT_NE(before, 30);
  auto set_size = [&](std::string typed) {
    const tk::AccessNode* size = f.node("Font size:");
    // An assertion in a lambda leaves only the lambda; the test goes on with the expectations
    // after the call.
    ASSERT_NE(size, nullptr);
    f.click(size->bounds.center(), draw);
    f.retype(std::move(typed));
    f.frame(draw);
    f.key(tk::Key::Enter);
    f.frame(draw);
  };
  set_size("30");
  EXPECT_EQ(quarn_desktop::tools::content_ui::new_box_format(f.ctx).size, before) << "the box's own size again";
  EXPECT_FALSE(view.requests.edit_waiting());
  // The counterpart: a size unlike the box's own is a real choice and reaches the default without
  // the edit being applied first.
  set_size("18");
  EXPECT_EQ(quarn_desktop::tools::content_ui::new_box_format(f.ctx).size, 18);
  app->shutdown();
}

// The open paragraph editor: Superscript turns the selected characters
// into their superscript forms, and "Apply style" puts the look "Copy
// style" kept onto the paragraph; each is handed on as the paragraph's new
// format at once.
TEST(FormatTextSection, TheParagraphEditorTakesScriptsAndACopiedStyle) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto opened = open_one_page(*app);
  ASSERT_TRUE(opened);
  app->tools.quick_tool = quarn_desktop::state::tool::EditText{};
  auto& editor = app->view_state.views.at(0).line_editor.emplace();
  editor.text = "x2";
  // Equal to the current text, so the editor starts with nothing waiting to be applied and each
  // request below comes from a click.
  editor.applied_text = "x2";
  // Covers just the "2"; the "x" before it has to stay as it is.
  editor.selection = std::pair<std::size_t, std::size_t>{1, 2};
  std::vector<quarn_desktop::tools::ToolAsk> asks;
  Frames f;
  auto draw = [&](tk::Ui& ui) {
    auto pane = app->parts().tools_pane().pane();
    quarn_desktop::panels::edit::format_section(ui, pane);
    // The pane lives for one frame only, so its requests are collected before it goes away. A
    // click draws two frames, and both add to the same list.
    for (auto& a : pane.tool_asks) asks.push_back(std::move(a));
  };
  auto formats = [&] {
    std::vector<std::shared_ptr<const quarn_desktop::tool_states::edit_text::LineEditor>> out;
    for (const auto& a : asks)
      if (const auto* line = std::get_if<quarn_desktop::tools::tool_ask::LineFormat>(&a)) out.push_back(line->editor);
    return out;
  };
  f.frame(draw);
  // Drawing the section must not by itself ask for a format.
  EXPECT_TRUE(formats().empty());

  const tk::AccessNode* sup = f.node("Superscript");
  ASSERT_NE(sup, nullptr);
  f.click(sup->bounds.center(), draw);
  ASSERT_EQ(formats().size(), 1u);
  EXPECT_EQ(formats()[0]->text, "x\u00B2");
  // The superscript two takes two bytes in UTF-8. The selection is counted in bytes, so it grows
  // from 1–2 to 1–3 and still covers the whole character.
  EXPECT_EQ(formats()[0]->selection, (std::pair<std::size_t, std::size_t>{1, 3}));

  // Emptied so that the counts below belong to the style buttons alone.
  asks.clear();
  EXPECT_EQ(f.node("Apply style"), nullptr) << "no style was copied yet";
  const tk::AccessNode* copy = f.node("Copy style");
  ASSERT_NE(copy, nullptr);
  f.click(copy->bounds.center(), draw);
  EXPECT_TRUE(formats().empty()) << "copying changes nothing";
  // "Apply style" is drawn only once a style has been copied, so it takes a further frame before
  // the button can be found.
  f.frame(draw);
  const tk::AccessNode* apply = f.node("Apply style");
  ASSERT_NE(apply, nullptr);
  f.click(apply->bounds.center(), draw);
  EXPECT_EQ(formats().size(), 1u);
  app->shutdown();
}

// What the section shows for each kind of work: page text aligns whole
// paragraphs only, a box being started repeats the tool's hint, a selected
// picture gets its own titled controls.
TEST(FormatTextSection, EachKindOfWorkShowsItsOwnControls) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto opened = open_one_page(*app);
  ASSERT_TRUE(opened);
  auto& view = app->view_state.views.at(0);
  Frames f;
  auto draw = [&](tk::Ui& ui) {
    auto pane = app->parts().tools_pane().pane();
    quarn_desktop::panels::edit::format_section(ui, pane);
  };
  const std::string hint =
      "Click on the page to add text; each click starts a new box, and \u2713 finishes. Drag items to move them, "
      "drag a corner to resize, double-click text to edit it.";

  // A paragraph of the page with part of it selected.
  app->tools.quick_tool = quarn_desktop::state::tool::EditText{};
  auto& editor = view.line_editor.emplace();
  editor.text = "one two";
  editor.applied_text = editor.text;
  // A range and not a caret; with a caret the alignment would stay available for page text.
  editor.selection = std::pair<std::size_t, std::size_t>{0, 3};
  f.frame(draw);
  const tk::AccessNode* align = f.node("Alignment");
  ASSERT_NE(align, nullptr);
  EXPECT_FALSE(align->enabled) << "page text is aligned by the paragraph";
  // Each kind of work is cleared before the next begins, so the section has only one thing to
  // decide on.
  view.line_editor.reset();

  // Boxes being typed: a new one repeats the hint, one of the page does not.
  app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  for (const bool fresh : {true, false}) {
    // `at` starts a new box at a point of the page, while `of` takes up an existing item. Both get
    // the same box, so only the kind of draft can account for the hint.
    view.content.draft = fresh ? quarn_desktop::tool_states::content::TextDraft::at(0, 100, 600, box, 612)
                               : quarn_desktop::tool_states::content::TextDraft::of(0, 0, box);
    f.frame(draw);
    EXPECT_NE(f.node("Bold"), nullptr) << fresh;
    EXPECT_EQ(f.node(hint) != nullptr, fresh) << fresh;
  }
  view.content.draft.reset();

  // A selected picture.
  const std::vector<std::uint8_t> grey(4 * 4 * 3, 90);
  const auto png = quarn_filters::codec::png::encode(4, 4, 3, grey);
  ASSERT_TRUE(png);
  quarn_engine::edit::AddImage add;
  add.rect = quarn_engine::edit::Rect{100, 100, 200, 200};
  add.file_name = "grey.png";
  add.bytes = std::make_shared<const quarn_cos::Contents>(*png);
  ASSERT_TRUE(app->apply_edit(quarn_engine::edit::Edit(std::move(add))));
  // The boxes above were only drafts and never became items, so the picture is the first item on
  // its page.
  view.content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  f.frame(draw);
  EXPECT_NE(f.node("EDIT IMAGE"), nullptr);
  EXPECT_NE(f.node("Crop (% trimmed from each side)"), nullptr);
  app->shutdown();
}

// The font name shown for added text is the one its embedded font names.
TEST(FormatTextSection, TheShownFontIsTheEmbeddedFontsFamily) {
  AddedText text;
  const std::string standard = fsec::shown_font_name(text);
  EXPECT_FALSE(standard.empty());
  text.font = std::make_shared<const quarn_cos::Contents>(Bytes(64, 7));
  // 64 equal bytes are no font program, so no name can be read from them and the name shown is the
  // one for text without an embedded font.
  EXPECT_EQ(fsec::shown_font_name(text), standard) << "an unreadable font: the built-in family";
  const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The checks before this need no installed font and have already run; only the last one depends
  // on a file of the machine.
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  std::ifstream in(dejavu, std::ios::binary);
  text.font = std::make_shared<const quarn_cos::Contents>(
      Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  EXPECT_EQ(fsec::shown_font_name(text), "DejaVu Sans");
}

}  // namespace

namespace {

// Keeps what `ftu::panel` works on between frames. A test changes the fields directly and draws
// again. `out` is replaced in each frame, so a result has to be read before the next one.
struct PanelHost {
  Frames f;
  AddedText text;
  ftu::PanelFonts fonts{"Helvetica", {}, {}, false};
  std::optional<ftu::Extras> extras;
  std::optional<ftu::FormatTarget> target;
  ftu::Outcome out;
  void draw(tk::Ui& ui) {
    tk::Ui col = ui.child(tk::Rect::from_min_size({10, 10}, {300, 500}));
    // An empty `extras` is passed on as a null pointer; otherwise the panel writes to the stored
    // value itself, and tests read it from there.
    out = ftu::panel(col, quarn_desktop::theme::Tokens::light(), text, extras ? &*extras : nullptr, fonts, target);
  }
  std::function<void(tk::Ui&)> drawer() {
    // Holds a plain pointer to this host, so the closure must not outlive it.
    return [this](tk::Ui& ui) { draw(ui); };
  }
  void frame() { f.frame(drawer()); }
  // Needs a frame drawn before, since it searches the last tree. The role separates controls that
  // share a label. If nothing matches, the assertion records a failure and leaves only this
  // helper, so the calling test runs on.
  void click(const char* label, std::optional<tk::Role> role = std::nullopt) {
    const tk::AccessNode* n = nullptr;
    for (const auto& node : f.ctx.access().nodes())
      if (node.label == label && (!role || node.role == *role)) {
        n = &node;
        break;
      }
    ASSERT_NE(n, nullptr) << label;
    f.click(n->bounds.center(), drawer());
  }
};

TEST(FormatTextNumbers, SizeFieldCommitsWhenItLosesTheKeyboard) {
  PanelHost h;
  h.frame();
  // Copied once and used for all later clicks, because the field keeps its place while the test
  // runs.
  const tk::Rect field = h.f.node("Font size:")->bounds;
  // Each frame's commit, since a commit shows in one frame only.
  auto commits = [&](int frames) {
    int n = 0;
    for (int i = 0; i < frames; ++i) {
      h.frame();
      n += h.out.size_set ? 1 : 0;
    }
    return n;
  };

  // A click elsewhere takes a typed size, once.
  h.f.click(field.center(), h.drawer());
  h.f.retype("18");
  h.frame();
  // The panel's column ends at 310 by 510, so this point is outside it but still on the screen.
  // The press alone takes the keyboard away and commits; the release must not commit again.
  h.f.press({700, 560});
  EXPECT_EQ(commits(1), 1);
  h.f.release({700, 560});
  EXPECT_EQ(commits(3), 0);
  EXPECT_EQ(h.text.size, 18);
  EXPECT_EQ(h.f.node("Font size:")->value, "18");

  // Enter takes it as well.
  h.f.click(field.center(), h.drawer());
  h.f.retype("24");
  h.frame();
  h.f.key(tk::Key::Enter);
  // Enter also ends the editing. Counting over three frames shows that the loss of focus after it
  // adds no second commit.
  EXPECT_EQ(commits(3), 1);
  EXPECT_EQ(h.text.size, 24);

  // The same size again, not mixed, is no commit; a rejected one shows the size back.
  for (const char* typed : {"24", "12,5", "0.5"}) {
    SCOPED_TRACE(typed);
    h.f.click(field.center(), h.drawer());
    h.f.retype(typed);
    h.frame();
    h.f.key(tk::Key::Enter);
    EXPECT_EQ(commits(3), 0);
    EXPECT_EQ(h.text.size, 24);
    EXPECT_EQ(h.f.node("Font size:")->value, "24");
  }
}

TEST(FormatTextNumbers, SizeFieldEscapeMixedAndPresets) {
  PanelHost h;
  h.frame();
  const tk::Rect field = h.f.node("Font size:")->bounds;

  // Escape restores the text and commits nothing.
  h.f.click(field.center(), h.drawer());
  h.f.retype("30");
  h.frame();
  h.f.key(tk::Key::Escape);
  h.frame();
  EXPECT_EQ(h.text.size, 12);
  EXPECT_FALSE(h.out.size_set);
  // Checked in one more frame, since the keyboard may leave the field only after Escape, and that
  // loss must not commit the 30.
  h.frame();
  EXPECT_FALSE(h.out.size_set);
  EXPECT_EQ(h.f.node("Font size:")->value, "12");

  // While sizes are mixed the field says so, and the same size commits.
  h.fonts.size_mixed = true;
  h.frame();
  EXPECT_EQ(h.f.node("Font size:")->value, "Mixed");
  h.f.click(field.center(), h.drawer());
  // The stored size is 12 already. It still counts, because the selection holds several sizes and
  // setting 12 makes them all equal; `changed` is true for the same reason.
  h.f.retype("12");
  h.frame();
  h.f.key(tk::Key::Enter);
  h.frame();
  EXPECT_TRUE(h.out.size_set);
  EXPECT_TRUE(h.out.changed);
  h.frame();
  EXPECT_FALSE(h.out.size_set);  // focus lost after Enter is no second commit

  // A preset picked while mixed commits even when equal.
  h.click("Font size");
  h.frame();
  h.click("12 pt");
  EXPECT_TRUE(h.out.size_set);
  EXPECT_EQ(h.text.size, 12);

  // A size changed elsewhere shows on the next frame.
  h.fonts.size_mixed = false;
  // Set from outside while the field is not being edited, so it has to show the new value and not
  // text it kept.
  h.text.size = 20;
  h.frame();
  EXPECT_EQ(h.f.node("Font size:")->value, "20");
}

TEST(FormatTextPanel, PageTextSelectionAndLineFormat) {
  PanelHost h;
  h.extras = ftu::Extras{};
  // The range holds characters, which enables the two script buttons, and the `extras` above
  // enable Underline. The final false marks page text and rules out aligning a part of it.
  h.target = ftu::FormatTarget{std::pair<std::size_t, std::size_t>{0, 3}, "x2 y", false};
  h.frame();
  // Page text aligns whole paragraphs: with a range the alignment is
  // disabled and says so.
  const tk::AccessNode* align = h.f.node("Alignment");
  ASSERT_NE(align, nullptr);
  EXPECT_FALSE(align->enabled);
  EXPECT_EQ(align->description, "Alignment \u2014 Planned");
  for (const char* label : {"Underline", "Superscript", "Subscript"}) {
    ASSERT_NE(h.f.node(label), nullptr) << label;
    EXPECT_TRUE(h.f.node(label)->enabled) << label;
  }
  h.click("Underline");
  EXPECT_TRUE(h.extras->underline);
  EXPECT_TRUE(h.out.changed);
  h.click("Superscript");
  // The panel does not rewrite characters. It names the script in its result, and since neither
  // settings nor extras changed, `changed` stays false.
  EXPECT_EQ(h.out.script, ftu::Script::Superscript);
  EXPECT_FALSE(h.out.changed);  // the caller turns the characters over

  // The line spacing list writes its value; the caption shows it.
  h.click("Line spacing", tk::Role::ComboBox);
  h.frame();
  h.click("1.15");
  EXPECT_EQ(h.extras->line_spacing, 1.15);
  // The scale presets.
  h.frame();
  h.click("Horizontal scale", tk::Role::Button);
  h.frame();
  h.click("75");
  EXPECT_EQ(h.extras->scale, 75);
  EXPECT_TRUE(h.out.changed);
}

TEST(FormatTextPanel, TextBoxAlignmentMenuAlignsTheSelectedLine) {
  PanelHost h;
  // Offsets 4 to 7 are "two", the second line of a text box.
  h.target = ftu::FormatTarget{std::pair<std::size_t, std::size_t>{4, 7}, "one\ntwo\nthree", true};
  h.frame();
  h.click("Alignment");
  h.frame();
  h.click("Centre");
  EXPECT_EQ(ftu::per_line(h.text), (Bytes{255, 1}));
  EXPECT_EQ(h.text.align, Align::Left);
  EXPECT_TRUE(h.out.changed);
}

TEST(FormatTextPanel, FontListEntries) {
  app_test::TempDir dir;
  const Bytes program(64, 7);
  const auto bold = dir.write("Inter-Bold.ttf", program);
  // Ten bytes against the 64 of the text's font. The list marks an entry as selected by comparing
  // file sizes, so the two must differ in length.
  const auto other = dir.write("Other.ttf", Bytes(10, 1));
  // A directory with the name of a font file: it exists, but is no entry to offer.
  std::filesystem::create_directory(dir.path() / "folder.ttf");
  PanelHost h;
  h.text.font = std::make_shared<const quarn_cos::Contents>(program);
  // Four entries, of which two can be offered: the third path is the directory and the fourth was
  // never written.
  h.fonts.installed = {{bold, "Inter", "Inter-Bold"}, {other, "Other", "Other Sans"},
                       {dir.path() / "folder.ttf", "Folder", "Folder"}, {dir.path() / "gone.ttf", "Gone", "Gone"}};
  h.frame();
  h.click("Font");
  h.frame();
  EXPECT_EQ(h.f.node("Keep source fonts"), nullptr);  // no page fonts
  ASSERT_NE(h.f.node("Inter \u2014 Bold"), nullptr);
  EXPECT_EQ(h.f.node("Inter \u2014 Bold")->selected, true);  // same size as the font data
  ASSERT_NE(h.f.node("Other Sans"), nullptr);
  EXPECT_NE(h.f.node("Other Sans")->selected, true);
  EXPECT_EQ(h.f.node("Folder"), nullptr);
  EXPECT_EQ(h.f.node("Gone"), nullptr);

  // Removed while the list is open, which shows that the files are checked again for each frame
  // and not just when the menu opens.
  std::filesystem::remove(other);
  h.frame();
  EXPECT_EQ(h.f.node("Other Sans"), nullptr);  // gone on the next frame

  h.click("Inter \u2014 Bold");
  ASSERT_TRUE(h.out.font.has_value());
  EXPECT_EQ(*h.out.font, ftu::FontAction(ftu::UseFontFile{bold, false}));

  // Each pair is the font's resource name and the name shown. The prefix is looked for in the
  // resource name, so the second font is left out although its shown name looks ordinary.
  h.fonts.page_fonts = {{"F1", "Page Serif"}, {"TQApprovedInter Bold", "Inter Bold"}, {"TQApprove", "Almost"}};
  h.frame();
  h.click("Font");
  h.frame();
  ASSERT_NE(h.f.node("Keep source fonts"), nullptr);
  EXPECT_NE(h.f.node("Page Serif"), nullptr);
  EXPECT_EQ(h.f.node("Inter Bold"), nullptr);
  EXPECT_NE(h.f.node("Almost"), nullptr);
  h.click("Page Serif");
  ASSERT_TRUE(h.out.font.has_value());
  // The pick carries the resource name "F1" and not the label that was clicked; that is the name a
  // paragraph's style refers to.
  EXPECT_EQ(*h.out.font, ftu::FontAction(ftu::UsePageFont{"F1"}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
