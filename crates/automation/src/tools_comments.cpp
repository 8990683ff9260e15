// Comment tools: adding a comment of any kind the commenting tools make, the
// comment list every other comment tool addresses comments by, and the tools
// that act on one listed comment (reply, review status, checkmark, lock,
// delete, edit). Each reads and checks every argument before it builds the
// edit it applies, so a refusal leaves the document as it was and a success
// is one undo step.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "families.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"
#include "readers.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using quarn_geom::Point;
using quarn_geom::Rect;
using readers::PageView;
namespace types = quarn_annot::types;
namespace model = quarn_render::inspect::model;
// The value, or the error that stopped the reading. Many readers put an optional inside it, so a
// caller tests twice: first for an error, which it hands on, then for an argument that was simply
// not given.
template <typename T>
using Read = std::expected<T, ToolError>;

// Used where the arguments are at fault. Text that is not found on a page goes through
// error::failed instead, because there the call was well formed.
ToolError bad(std::string sentence) {
  return ToolError::invalid(std::move(sentence));
}

using types::AttachIcon;
using types::Colour;
using types::NewAnnotation;
using types::Quad;
using types::Shape;
using types::Style;

// Stands in when a call gives no `author`. New comments, stamp by-lines, replies, statuses and
// checkmarks all fall back to it.
constexpr std::string_view kDefaultAuthor = "QUARN";

// The names in the table must stay in lower case: only the caller's text is lowered before the
// comparison, so "PushPin" and "PUSHPIN" both match "pushpin".
std::optional<AttachIcon> attach_icon_from_name(std::string_view text) {
  constexpr std::pair<std::string_view, AttachIcon> kIcons[] = {
      {"pushpin", AttachIcon::PushPin},
      {"paperclip", AttachIcon::Paperclip},
      {"graph", AttachIcon::Graph},
      {"tag", AttachIcon::Tag},
  };
  const std::string lowered = quarn_platform::ascii::lower(text);
  for (const auto& [name, icon] : kIcons)
    if (lowered == name) return icon;
  return std::nullopt;
}

// ---- default look ----

// The look a new comment of this shape starts from, before the caller's
// colour, fill, opacity and width.
Style default_style(const Shape& shape) {
  // Stays 0 for shapes other than markups and stamps. The style is looked up by the position of
  // the shape's alternative in the variant, so reordering the alternatives of Shape changes the
  // number passed to Style::default_for.
  std::size_t sub_kind = 0;
  if (const auto* markup = std::get_if<Shape::Markup>(&shape.value)) sub_kind = markup->kind;
  if (const auto* stamp = std::get_if<Shape::Stamp>(&shape.value)) sub_kind = static_cast<std::size_t>(stamp->kind);
  return Style::default_for(shape.value.index(), sub_kind);
}

// True when the shape holds one of the listed alternatives, as in `is<Shape::TextBox,
// Shape::Callout>(shape)`.
template <typename... K>
bool is(const Shape& shape) {
  return (std::holds_alternative<K>(shape.value) || ...);
}

// ---- argument readers ----

using Endings = std::vector<types::LineEnding>;

// Has three outcomes: an error, an empty optional when `endings` is absent, or one or two parsed
// endings. The exact count depends on the comment type, which is not known here, so ending_pair
// and the callout branch of build_shape check it.
Read<std::optional<Endings>> read_endings(const Args& in) {
  const Json* v = in.get("endings");
  if (!v) return std::optional<Endings>();
  if (!v->is_array()) return std::unexpected(bad("endings must be an array of line-ending names"));
  if (v->empty() || v->size() > 2)
    return std::unexpected(bad("endings takes one name for a callout, or two for a line or polyline"));
  Endings out;
  for (const auto& e : *v) {
    if (!e.is_string()) return std::unexpected(bad("endings must be line-ending names"));
    const auto& name = e.get_ref<const std::string&>();
    auto ending = types::parse_line_ending(name);
    if (!ending)
      return std::unexpected(
          bad(fmt::format("unknown line ending {} (None, Square, Circle, Diamond, OpenArrow, "
                          "ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash)",
                          quote_name(name))));
    out.push_back(*ending);
  }
  return std::optional<Endings>(std::move(out));
}

// The start and end of a line or polyline; an arrow points at its end.
Read<std::pair<types::LineEnding, types::LineEnding>> ending_pair(std::string_view type,
                                                                  const std::optional<Endings>& given) {
  using E = types::LineEnding;
  // Endings that were given replace the arrow's default too: an arrow with ["None", "Circle"] ends
  // in a circle, while an arrow without `endings` gets None and OpenArrow. A single name passes
  // read_endings but is refused here.
  if (given) {
    if (given->size() != 2)
      return std::unexpected(bad("a line or polyline needs two endings, the start and the end"));
    return std::pair{(*given)[0], (*given)[1]};
  }
  if (type == "arrow") return std::pair{E::None, E::OpenArrow};
  return std::pair{E::None, E::None};
}

}  // namespace

// Sits outside the unnamed namespace, so it can be used beyond this one. An absent argument gives
// an empty optional: comment_add then falls back to a rectangle, and comment_edit leaves the
// border shape alone.
std::expected<std::optional<quarn_annot::types::BorderShape>, error::ToolError> border_shape(const json::Args& in) {
  const Json* v = in.get("border_shape");
  if (!v) return std::optional<types::BorderShape>();
  if (!v->is_string()) return std::unexpected(bad("border_shape must be a string"));
  const auto& text = v->get_ref<const std::string&>();
  auto shape = types::parse_border_shape(text);
  if (!shape)
    return std::unexpected(
        bad(fmt::format("unknown border_shape {}: rectangle, oval or circle", quote_name(text))));
  return std::optional<types::BorderShape>(*shape);
}

namespace {

// The point stays in displayed coordinates. Callers convert it with user() or
// readers::icon_anchor, after any levelling or sizing that has to follow what the reader sees.
Read<Point> need_point(const Args& in, std::string_view key, std::string_view what) {
  auto v = readers::need(in, key, 2, what);
  if (!v) return std::unexpected(v.error());
  return Point{(*v)[0], (*v)[1]};
}

// Four numbers in displayed coordinates, in the order given. Each caller turns them into a
// document rectangle with user_rect.
Read<std::array<double, 4>> need_rect(const Args& in, std::string_view what) {
  auto v = readers::need(in, "rect", 4, what);
  if (!v) return std::unexpected(v.error());
  return std::array<double, 4>{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

// Exactly two JSON numbers.
std::optional<Point> pair_of(const Json& v) {
  // The size test must come before the indexing, because reading past the end of a const JSON
  // array is undefined. The number tests keep the get<double>() calls from throwing.
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
  return Point{v[0].get<double>(), v[1].get<double>()};
}

// The fallback covers only an absent argument. A reading error is handed on, so a value of the
// wrong kind is not silently replaced by the default.
Read<double> number_or(const Args& in, std::string_view key, double fallback) {
  auto v = in.opt_num(key);
  if (!v) return std::unexpected(v.error());
  return v->value_or(fallback);
}

// Returns a string of its own, so the result can be moved into a comment and does not depend on
// the JSON arguments or on the fallback's storage.
Read<std::string> text_or(const Args& in, std::string_view key, std::string_view fallback) {
  auto v = in.opt_str(key);
  if (!v) return std::unexpected(v.error());
  return std::string(v->value_or(fallback));
}

// ---- geometry ----

Point user(const PageView& view, Point p) {
  // The step from what the caller sees to what the document stores. Shapes and edits here carry
  // converted points, so a point that skips this step lands wrongly.
  auto [x, y] = readers::to_user(view, p.x, p.y);
  return {x, y};
}

// Takes the displayed rectangle as a whole and returns it in document coordinates, where x0, y0,
// x1 and y1 can be used as the callout branch does.
Rect user_rect(const PageView& view, const std::array<double, 4>& r) {
  return Rect(readers::rect_to_user(view, r));
}

// Holds the point level or plumb with the one before it, whichever is
// nearer; a tie makes it level. In displayed coordinates, where level is
// what the reader sees as level.
Point held(Point before, Point p) {
  // With `before` at (100, 100), the point (150, 120) is 50 across and 20 down, so it becomes
  // (150, 100). The point (110, 140) is 10 across and 40 down, so it becomes (100, 140).
  if (std::fabs(p.x - before.x) >= std::fabs(p.y - before.y)) return {p.x, before.y};
  return {before.x, p.y};
}

// Works in two passes: the points are read and, with `ortho`, levelled in displayed coordinates,
// and only then converted. One malformed point refuses the whole list.
Read<std::vector<Point>> corner_points(const Args& in, std::string_view type, bool ortho,
                                       const PageView& view) {
  const Json* v = in.get("points");
  auto refuse = [&] {
    return std::unexpected(bad(fmt::format("{} needs `points`: an array of [x, y] points", type)));
  };
  if (!v || !v->is_array()) return refuse();
  std::vector<Point> shown;
  for (const auto& e : *v) {
    auto p = pair_of(e);
    if (!p) return refuse();
    // Each point is held against the previous one as already corrected, not as given. With
    // `ortho`, (0, 0), (50, 10), (60, 80) becomes (0, 0), (50, 0), (50, 80): the third is compared
    // with (50, 0). The first point has nothing before it and stays as it is.
    shown.push_back(ortho && !shown.empty() ? held(shown.back(), *p) : *p);
  }
  std::vector<Point> out;
  for (const auto& p : shown) out.push_back(user(view, p));
  return out;
}

// Reads an array of strokes, each an array of points, for both ink and freehand highlight. A
// missing argument and a malformed one get different messages, and one bad point refuses the lot.
Read<std::vector<types::Stroke>> strokes(const Args& in, const PageView& view) {
  const Json* v = in.get("strokes");
  if (!v) return std::unexpected(bad("ink needs `strokes`"));
  auto refuse = [] { return std::unexpected(bad("strokes must be an array of arrays of [x, y] points")); };
  if (!v->is_array()) return refuse();
  std::vector<types::Stroke> out;
  for (const auto& stroke : *v) {
    if (!stroke.is_array()) return refuse();
    types::Stroke points;
    for (const auto& e : stroke) {
      auto p = pair_of(e);
      if (!p) return refuse();
      points.push_back(user(view, *p));
    }
    out.push_back(std::move(points));
  }
  return out;
}

// ---- text markup placement ----

// The page a comment goes on and how it is shown.
struct Target {
  // Counted from zero. Messages and results add 1 to it.
  std::size_t page = 0;
  PageView view;
};

// A page whose text was read in part adds the text tools' warnings: the
// text may be on the part that could not be read.
Read<std::vector<Quad>> markup_quads(Automation& a, const Json& args, std::string_view type,
                                     const Target& t, std::vector<std::string>& warnings) {
  // Two ways to place a markup: `find` looks the text up on the page, `quads` gives the corners
  // directly. When both are passed, `find` wins and `quads` is not looked at.
  const Args in(args);
  auto find = in.opt_str("find");
  if (!find) return std::unexpected(find.error());
  if (*find) {
    auto d = a.doc(args);
    if (!d) return std::unexpected(d.error());
    // Only the one page is asked for, so its text is the front entry of the result.
    auto texts = a.page_texts((*d)->id().value, {t.page});
    if (!texts) return std::unexpected(texts.error());
    const auto& text = *texts->front();
    note_text_read_in_part(warnings, t.page, text.notes);
    auto hits = text.find(**find);
    // The list arrives empty from comment_add, so any entry in it comes from the call just above.
    // Text that is missing from a partly read page is therefore reported with those warnings,
    // while a fully read page gets the plain message below.
    if (hits.empty() && !warnings.empty())
      return std::unexpected(error::failed(
          fmt::format("{} was not found on page {}, whose text could not all be read: {}", quote_name(**find),
                      t.page + 1, fmt::join(warnings, "; "))));
    if (hits.empty())
      return std::unexpected(
          error::failed(fmt::format("{} was not found on page {}", quote_name(**find), t.page + 1)));
    auto all = in.opt_bool("all");
    if (!all) return std::unexpected(all.error());
    // Without `all`, only the first hit is marked. The empty case has already returned, so this
    // can only shorten the list.
    if (!all->value_or(false)) hits.resize(1);
    std::vector<Quad> out;
    // Each rectangle of each hit becomes a quad of its own, so a hit that runs over two lines and
    // yields two rectangles adds two quads to the one markup. The `lines` count in comment_add's
    // result counts these, not the hits.
    for (const auto& [first, last] : hits)
      for (const auto& r : text.line_rects(first, last))
        out.push_back(t.view.view_rect_to_quad(r[0], r[1], r[2], r[3]));
    return out;
  }
  const Json* quads = in.get("quads");
  if (!quads) return std::unexpected(bad(fmt::format("{} needs `find` (text to mark) or `quads`", type)));
  auto refuse = [] { return std::unexpected(bad("quads must be arrays of 8 numbers")); };
  if (!quads->is_array()) return refuse();
  std::vector<Quad> out;
  for (const auto& q : *quads) {
    // The length is settled first and each entry is tested as a number, so the conversions below
    // cannot throw or read past the end.
    if (!q.is_array() || q.size() != 8) return refuse();
    for (const auto& n : q)
      if (!n.is_number()) return refuse();
    Quad corners{};
    // The eight numbers are four x, y pairs. Each corner is converted by itself and written back
    // to its own place, so the caller's corner order is kept.
    for (std::size_t i = 0; i < 4; ++i) {
      const Point p = user(t.view, {q[2 * i].get<double>(), q[2 * i + 1].get<double>()});
      corners[2 * i] = p.x;
      corners[2 * i + 1] = p.y;
    }
    out.push_back(corners);
  }
  return out;
}

// ---- stamps ----

// Lower case without spaces, hyphens or underscores, so "For Comment",
// "for-comment" and "FOR_COMMENT" name one stamp.
std::string stamp_key(std::string_view text, bool drop_only_spaces) {
  // A caller's name is normalised with `drop_only_spaces` false, a stamp's label with it true.
  // "FOR_COMMENT" and the label "For Comment" both come out as "forcomment". Only ASCII letters
  // are lowered; other bytes pass through.
  std::string out;
  for (char c : text) {
    if (c == ' ' || (!drop_only_spaces && (c == '-' || c == '_'))) continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::optional<types::StampKind> stamp_by_name(std::string_view normalised, bool dynamic) {
  // `dynamic` chooses which part of the enumeration is searched: kinds 0 to 16 without it, 17 up
  // to kStampKinds with it. A name from the other part is not found, so new kinds must be put on
  // the right side of 17.
  const std::size_t first = dynamic ? 17 : 0, last = dynamic ? types::kStampKinds : 17;
  for (std::size_t k = first; k < last; ++k) {
    const auto kind = static_cast<types::StampKind>(k);
    if (stamp_key(types::label(kind), true) == normalised) return kind;
  }
  return std::nullopt;
}

// ---- the shape of each type ----

struct Context {
  // Context keeps references and a text view, so it must not outlive the call that made it.
  // comment_add fills the members by position, which ties its initialiser to their order.
  Automation& a;
  const Json& args;
  // A view into a string held by comment_add, which has to live as long as this context does.
  std::string_view type;
  std::optional<Endings> endings;
  bool ortho = false;
  Target target;
  // What the result warns of: the page text a markup was found in read in part.
  std::vector<std::string> warnings;
};

// Turns the arguments into a shape in document coordinates, one branch per type name. It changes
// nothing in the document, so any branch may refuse. Text-markup warnings are left in the context
// for the result.
Read<Shape> build_shape(Context& c) {
  const Args in(c.args);
  const PageView& view = c.target.view;
  const std::string_view type = c.type;
  if (type == "note") {
    auto at = need_point(in, "at", "a note");
    if (!at) return std::unexpected(at.error());
    auto icon = in.opt_str("icon");
    if (!icon) return std::unexpected(icon.error());
    Shape::Note note;
    note.icon = types::NoteIcon::Comment;
    if (*icon) {
      auto named = types::note_icon_from_name(**icon);
      if (!named) return std::unexpected(bad(fmt::format("unknown icon {}", quote_name(**icon))));
      note.icon = *named;
    }
    // The point given is where the icon should appear; icon_anchor works out from the page view
    // the point to store.
    auto [x, y] = readers::icon_anchor(view, at->x, at->y);
    note.at = {x, y};
    return Shape{note};
  }
  // "replace" shares kind 2 with "strikeout" because it strikes the old text out. The two are told
  // apart later by the type name, in comment_add, not by this number.
  constexpr std::pair<std::string_view, std::uint8_t> kMarkups[] = {
      {"highlight", 0}, {"underline", 1}, {"strikeout", 2}, {"squiggly", 3}, {"replace", 2}};
  for (const auto& [name, kind] : kMarkups) {
    if (type != name) continue;
    auto quads = markup_quads(c.a, c.args, type, c.target, c.warnings);
    if (!quads) return std::unexpected(quads.error());
    return Shape{Shape::Markup{kind, std::move(*quads)}};
  }
  if (type == "rectangle" || type == "oval") {
    auto r = need_rect(in, type == "oval" ? "an oval" : "a rectangle");
    if (!r) return std::unexpected(r.error());
    if (type == "oval") return Shape{Shape::Circle{user_rect(view, *r)}};
    return Shape{Shape::Square{user_rect(view, *r)}};
  }
  if (type == "line" || type == "arrow") {
    auto from = need_point(in, "from", "a line");
    if (!from) return std::unexpected(from.error());
    auto to = need_point(in, "to", "a line");
    if (!to) return std::unexpected(to.error());
    auto ends = ending_pair(type, c.endings);
    if (!ends) return std::unexpected(ends.error());
    // Levelling happens before the conversion, in displayed coordinates. Only the end moves; the
    // start stays where the caller put it.
    const Point end = c.ortho ? held(*from, *to) : *to;
    return Shape{Shape::Line{ends->first, ends->second, user(view, *from), user(view, end)}};
  }
  if (type == "ink" || type == "freehand_highlight") {
    auto s = strokes(in, view);
    if (!s) return std::unexpected(s.error());
    if (type == "ink") return Shape{Shape::Pencil{std::move(*s)}};
    return Shape{Shape::FreehandHighlight{std::move(*s)}};
  }
  if (type == "textbox") {
    // Text boxes start at 12, callouts further down at 10.
    auto size = number_or(in, "font_size", 12);
    if (!size) return std::unexpected(size.error());
    auto r = need_rect(in, "a text box");
    if (!r) return std::unexpected(r.error());
    return Shape{Shape::TextBox{*size, user_rect(view, *r)}};
  }
  if (type == "polygon" || type == "cloud" || type == "polyline") {
    auto points = corner_points(in, type, c.ortho, view);
    if (!points) return std::unexpected(points.error());
    // A polygon and a cloud are one shape with a flag. They return before the endings are
    // considered, which is enough because comment_add has already refused `endings` for them.
    if (type != "polyline") return Shape{Shape::Polygon{type == "cloud", std::move(*points)}};
    auto ends = ending_pair(type, c.endings);
    if (!ends) return std::unexpected(ends.error());
    return Shape{Shape::PolyLine{ends->first, ends->second, std::move(*points)}};
  }
  if (type == "callout") {
    auto r = need_rect(in, "a callout (its text box)");
    if (!r) return std::unexpected(r.error());
    auto to = need_point(in, "to", "a callout (the point it points at)");
    if (!to) return std::unexpected(to.error());
    auto knee = in.nums("knee", 2);
    if (!knee) return std::unexpected(knee.error());
    auto size = number_or(in, "font_size", 10);
    if (!size) return std::unexpected(size.error());
    // read_endings lets two names through for lines, so the count has to be narrowed here. Without
    // `endings`, the tip gets an open arrow.
    if (c.endings && c.endings->size() != 1) return std::unexpected(bad("a callout needs one ending"));
    Shape::Callout callout;
    callout.ending = c.endings ? c.endings->front() : types::LineEnding::OpenArrow;
    const Rect box = user_rect(view, *r);
    callout.corner_a = {box.x0, box.y0};
    callout.corner_b = {box.x1, box.y1};
    callout.tip = user(view, *to);
    // A knee that was given is converted like any other point. Otherwise one is computed from the
    // box and tip after both have been converted, so the sums below are in document coordinates.
    if (*knee) {
      callout.knee = user(view, {(**knee)[0], (**knee)[1]});
    } else {
      // Halfway from the tip to the box's nearer side, at the box's middle.
      const double x = callout.tip.x;
      // For a box from x 100 to 200 and y 300 to 340: a tip at x 40 uses side 100 and puts the
      // knee at (70, 320), and a tip at x 260 uses side 200 and gives (230, 320). A tip within the
      // box's width has no nearer side and uses the middle: x 120 gives (135, 320).
      const double edge = box.x0 > x ? box.x0 : x > box.x1 ? box.x1 : (box.x0 + box.x1) / 2;
      callout.knee = {(x + edge) / 2, (box.y0 + box.y1) / 2};
    }
    callout.font_size = *size;
    return Shape{callout};
  }
  if (type == "caret") {
    auto at = need_point(in, "at", "a caret (the insertion point on the baseline)");
    if (!at) return std::unexpected(at.error());
    // 8 points wide, reaching 8 points below the baseline point.
    return Shape{Shape::Caret{user_rect(view, {at->x - 4, at->y, at->x + 4, at->y + 8})}};
  }
  if (type == "stamp") {
    auto name = text_or(in, "stamp", "approved");
    if (!name) return std::unexpected(name.error());
    auto dynamic = in.opt_bool("dynamic");
    if (!dynamic) return std::unexpected(dynamic.error());
    // The message below quotes this normalised key, not the caller's own spelling.
    const std::string key = stamp_key(*name, false);
    auto kind = stamp_by_name(key, dynamic->value_or(false));
    if (!kind)
      return std::unexpected(
          bad(fmt::format("unknown stamp {} (see the tool description)", quote_name(key))));
    // `at` is the stamp's centre, so half the size goes to each side. A stamp 120 by 40 at (300,
    // 200) covers (240, 180) to (360, 220) as displayed.
    const auto [w, h] = types::size(*kind);
    auto at = need_point(in, "at", "a stamp (its centre)");
    if (!at) return std::unexpected(at.error());
    // comment_add reads `author` again for the comment itself. Both readings use the same default,
    // so a dynamic stamp's by-line and the comment's author start from the same name.
    auto author = text_or(in, "author", kDefaultAuthor);
    if (!author) return std::unexpected(author.error());
    Shape::Stamp stamp;
    stamp.kind = *kind;
    stamp.rect = user_rect(view, {at->x - w / 2, at->y - h / 2, at->x + w / 2, at->y + h / 2});
    if (dynamic->value_or(false)) stamp.by_line = c.a.session.stamp_by_line(*author);
    return Shape{std::move(stamp)};
  }
  if (type == "attachment") {
    auto at = need_point(in, "at", "an attachment (its icon's top-left)");
    if (!at) return std::unexpected(at.error());
    auto path_arg = in.str("path");
    if (!path_arg) return std::unexpected(path_arg.error());
    auto path = c.a.resolve_for(*path_arg, false, false);
    if (!path) return std::unexpected(path.error());
    // The file is read while the shape is still being built, so one that cannot be read refuses
    // the call before any edit exists. The bytes are then moved into the shape.
    auto bytes = c.a.read_input(*path);
    if (!bytes) return std::unexpected(bytes.error());
    auto icon = in.opt_str("icon");
    if (!icon) return std::unexpected(icon.error());
    Shape::FileAttachment file;
    // Without `icon`, the one FileAttachment starts with is kept.
    if (*icon) {
      auto named = attach_icon_from_name(**icon);
      if (!named)
        return std::unexpected(
            bad(fmt::format("unknown icon {} (PushPin, Paperclip, Graph, Tag)", quote_name(**icon))));
      file.icon = *named;
    }
    auto [x, y] = readers::icon_anchor(view, at->x, at->y);
    file.at = {x, y};
    // A path without a last component gives an empty name.
    file.file_name = path->has_filename() ? path_text(path->filename()) : std::string();
    file.data = std::move(*bytes);
    return Shape{std::move(file)};
  }
  // The type is judged only by falling through all the branches. An unknown type passed with
  // `endings` or `ortho` is therefore refused for those first, in comment_add.
  return std::unexpected(bad(fmt::format("unknown comment type {}", quote_name(type))));
}

// ---- the look ----

double unit(double v) {
  // Out-of-range values are pulled in rather than refused: 1.4 becomes 1 and -0.2 becomes 0.
  // comment_edit is stricter and refuses part opacities outside the range.
  return std::clamp(v, 0.0, 1.0);
}

// Needs the finished shape, both for the look to start from and to decide which opacities may be
// given. Arguments that are present then replace single parts of that look.
Read<Style> build_style(const Args& in, const Shape& shape) {
  Style s = default_style(shape);
  auto colour = readers::color(in, "color");
  if (!colour) return std::unexpected(colour.error());
  if (*colour) s.color = **colour;
  auto fill = readers::color(in, "fill");
  if (!fill) return std::unexpected(fill.error());
  // Assigned even when `fill` is absent, unlike the colour above, so the result has a fill only if
  // the caller asked for one.
  s.fill = *fill;
  auto opacity = in.opt_num("opacity");
  if (!opacity) return std::unexpected(opacity.error());
  if (*opacity) s.opacity = unit(**opacity);
  auto fill_opacity = in.opt_num("fill_opacity");
  if (!fill_opacity) return std::unexpected(fill_opacity.error());
  auto text_opacity = in.opt_num("text_opacity");
  if (!text_opacity) return std::unexpected(text_opacity.error());
  // Shapes that carry text take both part opacities. Of the others, a rectangle, oval, polygon or
  // cloud takes only `fill_opacity`: on a rectangle `text_opacity` is refused, and on a line both
  // are.
  if (!is<Shape::TextBox, Shape::Typewriter, Shape::Callout>(shape)) {
    if (*fill_opacity && !is<Shape::Square, Shape::Circle, Shape::Polygon>(shape))
      return std::unexpected(bad(
          "fill_opacity applies to a rectangle, oval, polygon, cloud, text box, typewriter text or callout"));
    if (*text_opacity)
      return std::unexpected(bad("text_opacity applies to a text box, typewriter text or callout"));
  }
  if (*fill_opacity) s.fill_opacity = unit(**fill_opacity);
  if (*text_opacity) s.text_opacity = unit(**text_opacity);
  auto width = in.opt_num("width");
  if (!width) return std::unexpected(width.error());
  // A negative width becomes 0.
  if (*width) s.width = std::max(**width, 0.0);
  return s;
}

// ---- replacing text ----

// Strikes the marked text out and puts the replacement beside it as an
// inserted-text comment, which keeps a look of its own whatever the
// strike-out's.
Output replace_text(Automation& a, const Json& args, NewAnnotation annotation, std::vector<std::string> warnings) {
  // This view is trimmed only to see whether anything but white space is left. The edit below
  // carries the contents as given, surrounding spaces included.
  std::string_view text = annotation.contents;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::unexpected(bad("replace needs `contents`: the replacement text"));
  // A fixed look for the inserted text. The caller's colour, opacity and width went into
  // annotation.style, which dresses the strike-out.
  Style inserted;
  inserted.color = {0, 0.47, 0.84};
  inserted.opacity = 1;
  inserted.width = 1;
  // The members are filled by position, so this list must follow their order in
  // AddTextReplacement. The annotation is copied from, not moved, because its quads are still
  // needed below.
  quarn_engine::edit::AddTextReplacement edit{
      annotation.page,
      {},
      annotation.style,
      {},
      annotation.contents,
      annotation.author,
      NewAnnotation{annotation.page, Shape{Shape::Caret{}}, inserted, types::BorderShape::Rectangle,
                    annotation.contents, annotation.author}};
  // std::get throws on any other shape. That cannot happen here, since comment_add calls this only
  // for "replace", for which build_shape makes a Markup. Each run of eight numbers is regrouped
  // into four points in the same order.
  for (const auto& q : std::get<Shape::Markup>(annotation.shape.value).quads)
    edit.quads.push_back({Point{q[0], q[1]}, Point{q[2], q[3]}, Point{q[4], q[5]}, Point{q[6], q[7]}});
  auto out = a.apply(args, std::move(edit));
  if (!out) return std::unexpected(out.error());
  (*out)["comment"] = Json{{"page", annotation.page + 1}, {"type", "replace"}};
  add_warnings(*out, std::move(warnings));
  return one(std::move(*out));
}

// ---- comment_add ----

Output comment_add(Automation& a, const Json& args) {
  // The arguments are read in stages that build on each other: type, endings and ortho, then
  // shape, then style, then texts. The edit is assembled only after the last of them has been
  // accepted.
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The type, the endings and the ortho flag start empty and are filled in below as they are read.
  // The pages are indexed without a check here, so the page number must already be a valid one.
  Context c{a, args, {}, {}, false, {*page, (*d)->info().pages[*page]}};
  const Args in(args);
  auto type = in.str("type");
  if (!type) return std::unexpected(type.error());
  // Keeps the type's characters alive for the rest of the call; c.type is only a view of this
  // string.
  const std::string type_name(*type);
  c.type = type_name;
  auto endings = read_endings(in);
  if (!endings) return std::unexpected(endings.error());
  c.endings = std::move(*endings);
  // The types whose shapes have line ends to dress. The list has to stay in step with the branches
  // of build_shape that use c.endings and with the message below.
  static const std::set<std::string_view> kEnded{"line", "arrow", "callout", "polyline"};
  if (c.endings && !kEnded.contains(c.type))
    return std::unexpected(bad("endings apply to a line, arrow, polyline or callout"));
  auto ortho = in.opt_bool("ortho");
  if (!ortho) return std::unexpected(ortho.error());
  c.ortho = ortho->value_or(false);
  // The types whose branches of build_shape apply held(). `ortho` on another type is refused, so
  // the caller does not believe it took effect; an explicit false is accepted anywhere.
  static const std::set<std::string_view> kHeld{"line", "arrow", "cloud", "polygon", "polyline"};
  if (c.ortho && !kHeld.contains(c.type))
    return std::unexpected(bad("ortho applies to a line, arrow, polygon, cloud or polyline"));

  auto shape = build_shape(c);
  if (!shape) return std::unexpected(shape.error());
  // Has to follow build_shape, because the default look and the checks on part opacities depend on
  // the shape.
  auto style = build_style(in, *shape);
  if (!style) return std::unexpected(style.error());
  auto outline = border_shape(in);
  if (!outline) return std::unexpected(outline.error());
  if (*outline && !is<Shape::TextBox, Shape::Typewriter>(*shape))
    return std::unexpected(bad("border_shape is for a text box or typewriter text"));
  auto contents = text_or(in, "contents", "");
  if (!contents) return std::unexpected(contents.error());
  auto author = text_or(in, "author", kDefaultAuthor);
  if (!author) return std::unexpected(author.error());

  // This points into the shape, which is moved away a few lines down. What the result needs from
  // it is copied out first, and the pointer must not be used after the move.
  const auto* markup = std::get_if<Shape::Markup>(&shape->value);
  const bool marks = markup != nullptr;
  const std::size_t lines = markup ? markup->quads.size() : 0;
  NewAnnotation annotation{*page,
                           std::move(*shape),
                           std::move(*style),
                           outline->value_or(types::BorderShape::Rectangle),
                           std::move(*contents),
                           std::move(*author)};

  // Decided by type name, because by now the shape looks the same as a plain strike-out's.
  if (c.type == "replace") return replace_text(a, args, std::move(annotation), std::move(c.warnings));

  quarn_engine::session::ChangeReport report;
  auto out = a.apply(args, quarn_engine::edit::AddComment{std::move(annotation)}, &report);
  if (!out) return std::unexpected(out.error());
  // The document is fetched again so that the lookup runs on the one holding the new comment; `d`
  // was taken before the edit.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  // The record the edit added (its pop-up is not one).
  const auto added = added_records(**after, report);
  // When no added record is found, the result still reports success, with null for `id` and
  // `index`. A found comment without a name has a null `id` but a real index.
  const model::Annotation* found = added.empty() ? nullptr : added.front();
  Json comment{{"page", *page + 1},
               {"id", found && found->name ? Json(*found->name) : Json(nullptr)},
               {"index", found ? Json(found->index + 1) : Json(nullptr)}};
  // Present only for text markups: the number of quads that were marked.
  if (marks) comment["lines"] = lines;
  (*out)["comment"] = std::move(comment);
  add_warnings(*out, std::move(c.warnings));
  return one(std::move(*out));
}

// ---- comment_list ----

using Key = model::AnnotKey;

// The standard library has no hash for a pair. Multiplying the first number keeps swapped pairs
// apart: where integers hash to themselves, (1, 2) gives 1000001 and (2, 1) gives 2000007.
// Overflow only wraps, since the type is unsigned.
struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept {
    return std::hash<std::size_t>()(k.first) * 1000003u ^ std::hash<std::size_t>()(k.second);
  }
};

using Groups = std::unordered_map<Key, std::vector<const model::Annotation*>, KeyHash>;

std::string hex_colour(const std::array<float, 3>& c) {
  // Scales 0 to 1 onto 0 to 255 with halves rounded up, so {1, 0.5, 0} becomes "#FF8000". Clamping
  // first keeps each part at two digits.
  auto byte = [](float v) { return static_cast<int>(std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return fmt::format("#{:02X}{:02X}{:02X}", byte(c[0]), byte(c[1]), byte(c[2]));
}

Json opt_text(const std::optional<std::string>& s) {
  // Keeps missing text (null) apart from text that is there but empty ("").
  return s ? Json(*s) : Json(nullptr);
}

// Hundredths, halves away from zero, on the single-precision value.
Json hundredths(float v) {
  // Rounded twice on purpose. A float holding 72.13 turns into a double with a long tail of
  // digits, and the second rounding, in double precision, makes it print as 72.13 again.
  const float r = std::round(v * 100.0f) / 100.0f;
  // JSON has no infinity or NaN, so such a value is listed as null.
  if (!std::isfinite(r)) return nullptr;
  return std::round(static_cast<double>(r) * 100.0) / 100.0;
}

// The latest status and checkmark among the status replies of a group.
void review(Json& record, const Groups& groups, Key key) {
  // Reads the group from its end, so the last entry of each sort wins, and the two sorts do not
  // disturb each other. Accepted, Marked, Rejected, Unmarked gives status "Rejected" and marked
  // false. A comment without status replies gets null and false.
  Json status = nullptr;
  bool marked = false, status_seen = false, mark_seen = false;
  if (auto it = groups.find(key); it != groups.end()) {
    for (auto m = it->second.rbegin(); m != it->second.rend(); ++m) {
      const auto& state = (*m)->state;
      if (!state) continue;
      // These two states are the checkmark; every other state text counts as a review status.
      const bool mark = *state == "Marked" || *state == "Unmarked";
      if (mark && !mark_seen) {
        mark_seen = true;
        marked = *state == "Marked";
      } else if (!mark && !status_seen) {
        status_seen = true;
        status = *state;
      }
    }
  }
  record["status"] = std::move(status);
  record["marked"] = marked;
}

Json record(const quarn_engine::document::Document& d, const model::Annotation& r, bool reply) {
  const auto& info = d.info();
  // A record whose page number is past the page list is treated as unturned instead of being
  // looked up out of range. The points below get the same guard.
  const std::uint16_t rotation = r.page < info.pages.size() ? info.pages[r.page].rotation : 0;
  Json out{{"id", opt_text(r.name)},
           {"page", r.page + 1},
           {"index", r.index + 1},
           {"type", r.subtype},
           {"intent", opt_text(r.intent)},
           {"author", opt_text(r.author)},
           {"contents", opt_text(r.contents)},
           {"modified", opt_text(r.modified)},
           {"rect", json::rect_json(json::view_rect(info, r.page, r.shown_rect(rotation)))},
           {"color", r.color ? Json(hex_colour(*r.color)) : Json(nullptr)}};
  std::optional<quarn_annot::info::Props> props;
  props = d.comment_props(r.page, r.index);
  if (props) {
    using B = types::BorderShape;
    // Only a border that differs from the plain rectangle is listed, and only for FreeText
    // records.
    if (r.subtype == "FreeText" && props->border_shape && *props->border_shape != B::Rectangle)
      out["border_shape"] = *props->border_shape == B::Oval ? "oval" : "circle";
    // Opacities are listed for top comments but left out of replies.
    if (!reply) {
      out["opacity"] = props->opacity;
      if (props->fill_opacity) out["fill_opacity"] = *props->fill_opacity;
      if (props->text_opacity) out["text_opacity"] = *props->text_opacity;
    }
  }
  if (!r.points.empty()) {
    Json points = Json::array();
    for (const auto& p : r.points) {
      // Points are shown as the reader sees them, like the rectangle above. Without a known page
      // there is no view to convert with, so the stored coordinates are only rounded.
      if (r.page < info.pages.size()) {
        auto [x, y] = info.pages[r.page].user_to_view(p[0], p[1]);
        points.push_back(Json::array({hundredths(x), hundredths(y)}));
      } else {
        points.push_back(Json::array({hundredths(p[0]), hundredths(p[1])}));
      }
    }
    out["points"] = std::move(points);
  }
  return out;
}

Output comment_list(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto page = Args(args).opt_int("page");
  if (!page) return std::unexpected(page.error());
  std::optional<std::size_t> only;
  // Turns a page counted from 1 into one counted from 0. Anything below 1 is read as page 1, which
  // also keeps the subtraction from going negative before the unsigned cast.
  if (*page) only = static_cast<std::size_t>(std::max<std::int64_t>(**page, 1) - 1);

  // Holds copies, and the groups built below keep pointers into it, so nothing may be added or
  // removed once grouping starts.
  std::vector<model::Annotation> list;
  for (const auto& r : (*d)->info().annotations)
    if (r.subtype != "Popup") list.push_back(r);
  const auto tops = model::thread_tops(list);
  Groups groups;
  // Ordinary replies are gathered under the top of their thread, status replies under the very
  // comment they answer. If B replies to A, C replies to B and S is a status on B, then A's group
  // is B and C, and B's group is S. This flattens nested replies while each comment keeps its own
  // status.
  for (const auto& r : list) {
    if (!r.in_reply_to) continue;
    Key key = *r.in_reply_to;
    if (!r.state)
      if (auto it = tops.find({r.page, r.index}); it != tops.end()) key = it->second;
    groups[key].push_back(&r);
  }

  Json comments = Json::array();
  std::size_t count = 0;
  for (const auto& r : list) {
    // Replies appear inside their top comment, and status replies only through review(), so
    // neither starts an entry of its own.
    if (r.in_reply_to || r.state) continue;
    // The page filter looks at the top comment alone. Grouping covered the whole document, so the
    // replies are complete whatever the filter.
    if (only && r.page != *only) continue;
    Json top = record(**d, r, false);
    review(top, groups, {r.page, r.index});
    top["locked"] = r.locked;
    Json replies = Json::array();
    if (auto it = groups.find({r.page, r.index}); it != groups.end()) {
      for (const auto* m : it->second) {
        if (m->state) continue;
        Json reply = record(**d, *m, true);
        // A reply can have a status and checkmark of its own, found under its own page and index.
        review(reply, groups, {m->page, m->index});
        replies.push_back(std::move(reply));
      }
    }
    top["replies"] = std::move(replies);
    comments.push_back(std::move(top));
    // Counts top comments only; replies are not included.
    ++count;
  }
  return one(Json{{"comments", std::move(comments)}, {"count", count}});
}

// ---- naming one comment ----

using CommentAt = quarn_engine::edit::Target;

// The comment a call names: by `id`, or by `page` and `index` as
// comment_list numbers them. Replies and status replies can be named too.
}  // namespace

// The one place where a call's arguments become a comment's position. `id` is tried first, and
// when it is present `page` and `index` are ignored, even if no comment has that id.
std::expected<quarn_engine::edit::Target, error::ToolError> comment_target(const Automation& a,
                                                                           const nlohmann::json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& all = (*d)->info().annotations;
  // Pop-ups are never matched, in keeping with comment_list, which does not show them.
  auto listed = [](const model::Annotation& r) { return r.subtype != "Popup"; };
  const Args in(args);
  if (const Json* id = in.get("id")) {
    if (!id->is_string()) return std::unexpected(bad("id must be a string"));
    const auto& name = id->get_ref<const std::string&>();
    auto same = [&](const model::Annotation& r) { return listed(r) && r.name && *r.name == name; };
    auto hit = std::find_if(all.begin(), all.end(), same);
    if (hit == all.end())
      return std::unexpected(bad(fmt::format("no comment with id {} (see comment_list)", quote_name(name))));
    // The search goes on behind the first hit, because ids can repeat within a document. Acting on
    // the first of several might change the wrong comment, so the caller is asked for page and
    // index instead.
    if (std::find_if(std::next(hit), all.end(), same) != all.end())
      return std::unexpected(
          bad(fmt::format("several comments have the id {}: pass page and index instead (see comment_list)",
                          quote_name(name))));
    return CommentAt{hit->page, hit->index};
  }
  auto page = in.opt_int("page");
  if (!page) return std::unexpected(page.error());
  auto index = in.opt_int("index");
  if (!index) return std::unexpected(index.error());
  if (!*page || !*index) return std::unexpected(bad("pass the comment's id, or page and index"));
  // Both count from 1, and smaller values are raised to 1, so index 0 means the first. The
  // comparison below adds 1 to the stored numbers in 64 bits, so a huge argument matches nothing
  // rather than wrapping.
  const std::int64_t p = std::max<std::int64_t>(**page, 1), i = std::max<std::int64_t>(**index, 1);
  for (const auto& r : all)
    if (listed(r) && static_cast<std::int64_t>(r.page) + 1 == p &&
        static_cast<std::int64_t>(r.index) + 1 == i)
      return CommentAt{r.page, r.index};
  return std::unexpected(bad(fmt::format("there is no comment {} on page {} (see comment_list)", i, p)));
}

namespace {

// One edit, one undo step; the result is the document as it then stands.
Output applied(Automation& a, const Json& args, quarn_engine::edit::Edit edit) {
  auto out = a.apply(args, std::move(edit));
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

Read<std::string> author_of(const Args& in) {
  return text_or(in, "author", kDefaultAuthor);
}

Read<bool> flag_or_true(const Args& in, std::string_view key) {
  auto v = in.opt_bool(key);
  if (!v) return std::unexpected(v.error());
  // An absent flag means yes, so a bare call marks, locks or hides, and an explicit false does the
  // reverse.
  return v->value_or(true);
}

// The review states by name, in any ASCII letter case.
std::optional<types::ReviewState> review_state(std::string_view text) {
  using S = types::ReviewState;
  // Lower case is required here, as only the caller's text is lowered. "none" is a state like the
  // others, not the same as leaving the argument out.
  constexpr std::pair<std::string_view, S> kStates[] = {{"none", S::None},
                                                        {"accepted", S::Accepted},
                                                        {"rejected", S::Rejected},
                                                        {"cancelled", S::Cancelled},
                                                        {"completed", S::Completed}};
  const std::string lowered = quarn_platform::ascii::lower(text);
  for (const auto& [name, state] : kStates)
    if (lowered == name) return state;
  return std::nullopt;
}

// ---- reviewing one comment ----

Output comment_reply(Automation& a, const Json& args) {
  auto target = comment_target(a, args);
  if (!target) return std::unexpected(target.error());
  const Args in(args);
  auto author = author_of(in);
  if (!author) return std::unexpected(author.error());
  auto text = in.str("text");
  if (!text) return std::unexpected(text.error());
  return applied(a, args,
                 quarn_engine::edit::ReplyToComment{std::string(*text), std::move(*author), *target});
}

Output comment_set_status(Automation& a, const Json& args) {
  auto target = comment_target(a, args);
  if (!target) return std::unexpected(target.error());
  const Args in(args);
  auto name = in.str("status");
  if (!name) return std::unexpected(name.error());
  auto state = review_state(*name);
  if (!state) return std::unexpected(bad(fmt::format("unknown status {}", quote_name(*name))));
  auto author = author_of(in);
  if (!author) return std::unexpected(author.error());
  // The target may itself be a reply; review() then reports the status on that reply, not on the
  // top of the thread.
  return applied(a, args, quarn_engine::edit::SetReviewStatus{std::move(*author), *target, *state});
}

Output comment_mark(Automation& a, const Json& args) {
  auto target = comment_target(a, args);
  if (!target) return std::unexpected(target.error());
  const Args in(args);
  auto marked = flag_or_true(in, "marked");
  if (!marked) return std::unexpected(marked.error());
  auto author = author_of(in);
  if (!author) return std::unexpected(author.error());
  // Handled apart from the review status: review() looks for the latest of each separately, so
  // setting one does not hide the other.
  return applied(a, args, quarn_engine::edit::SetCheckmark{std::move(*author), *target, *marked});
}

Output comment_lock(Automation& a, const Json& args) {
  auto target = comment_target(a, args);
  if (!target) return std::unexpected(target.error());
  auto locked = flag_or_true(Args(args), "locked");
  if (!locked) return std::unexpected(locked.error());
  // Takes no author, unlike the reply, status and checkmark edits.
  return applied(a, args, quarn_engine::edit::SetCommentLock{*target, *locked});
}

Output comment_delete(Automation& a, const Json& args) {
  auto target = comment_target(a, args);
  if (!target) return std::unexpected(target.error());
  return applied(a, args, quarn_engine::edit::DeleteComment{*target});
}

// ---- comment_edit ----

bool is_word(std::string_view text, std::string_view lower) {
  // Comparing the lengths first keeps lower[i] within range. `lower` must already be in lower
  // case, since only `text` is folded.
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// A colour, or nothing when the text is the word that stands for no colour
// of its own.
Read<std::optional<std::optional<readers::Colour>>> colour_or_word(const Args& in, std::string_view key,
                                                                   std::string_view word) {
  using Out = std::optional<std::optional<readers::Colour>>;
  auto text = in.opt_str(key);
  if (!text) return std::unexpected(text.error());
  // An outer empty optional means the argument was not given, so the caller makes no edit.
  if (!*text) return Out();
  // The inner empty optional is wrapped on purpose: the outer one is then set, which tells the
  // caller to make an edit that takes the colour away. A bare Out() would read as "not given".
  if (is_word(**text, word)) return Out(std::optional<readers::Colour>());
  auto colour = readers::parse_color(**text);
  if (!colour) return std::unexpected(colour.error());
  return Out(std::optional<readers::Colour>(*colour));
}

// A part opacity must be a number from 0 to 1; anything else is refused.
std::optional<bool> part_opacity_ok(const Json* v) {
  // Three outcomes: nothing when absent, true when usable, false when it must be refused. The
  // number test comes first because get<double>() throws on a string.
  if (!v) return std::nullopt;
  return v->is_number() && v->get<double>() >= 0 && v->get<double>() <= 1;
}

Output comment_edit(Automation& a, const Json& args) {
  namespace edit = quarn_engine::edit;
  auto target = comment_target(a, args);
  if (!target) return std::unexpected(target.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const PageView view = (*d)->info().pages[target->page];
  const Args in(args);
  // Edits are collected here and nothing is applied until the end, so a bad argument read late
  // still leaves the document untouched by the earlier ones. The queue order is fixed by this
  // code, not by the order of the arguments.
  std::vector<edit::Edit> edits;

  auto contents = in.opt_str("contents");
  if (!contents) return std::unexpected(contents.error());
  if (*contents) edits.push_back(edit::EditComment{std::string(**contents), *target});

  auto colour = readers::color(in, "color");
  if (!colour) return std::unexpected(colour.error());
  auto opacity = in.opt_num("opacity");
  if (!opacity) return std::unexpected(opacity.error());
  auto width = in.opt_num("width");
  if (!width) return std::unexpected(width.error());
  // Colour, opacity and width travel in one edit. Those not given stay empty in it.
  if (*colour || *opacity || *width) {
    edit::SetCommentStyle style;
    style.colour = *colour;
    style.opacity = *opacity;
    style.width = *width;
    style.target = *target;
    edits.push_back(std::move(style));
  }

  auto fill = colour_or_word(in, "fill", "none");
  if (!fill) return std::unexpected(fill.error());
  // The first dereference takes the value out of the result, the second out of the outer optional.
  // What is left may still be empty, and that is how "none" is passed on. The border colour does
  // the same with the word "text".
  if (*fill) edits.push_back(edit::SetCommentFill{**fill, *target});
  auto border = colour_or_word(in, "border_color", "text");
  if (!border) return std::unexpected(border.error());
  if (*border) edits.push_back(edit::SetCommentBorderColour{**border, *target});
  auto outline = border_shape(in);
  if (!outline) return std::unexpected(outline.error());
  if (*outline) edits.push_back(edit::SetCommentBorderShape{*target, **outline});

  const auto fill_ok = part_opacity_ok(in.get("fill_opacity")),
             text_ok = part_opacity_ok(in.get("text_opacity"));
  // The stars matter: fill_ok alone says only that the argument was given, and *fill_ok says
  // whether it is usable.
  if ((fill_ok && !*fill_ok) || (text_ok && !*text_ok))
    return std::unexpected(bad("fill_opacity and text_opacity are 0–1"));
  if (fill_ok || text_ok) {
    edit::SetCommentOpacity parts;
    // In this edit the member called `opacity` carries the fill's opacity. The opacity of the
    // whole comment went into SetCommentStyle above.
    if (fill_ok) parts.opacity = in.get("fill_opacity")->get<double>();
    if (text_ok) parts.text_opacity = in.get("text_opacity")->get<double>();
    parts.target = *target;
    edits.push_back(parts);
  }

  auto size = in.opt_num("font_size");
  if (!size) return std::unexpected(size.error());
  if (*size) {
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too.
    if (!(**size >= 1 && **size <= 400)) return std::unexpected(bad("font_size must be 1–400 pt"));
    edits.push_back(edit::SetCommentFontSize{*target, **size});
  }

  auto rect = in.nums("rect", 4);
  if (!rect) return std::unexpected(rect.error());
  if (*rect) {
    auto now = a.doc(args);
    if (!now) return std::unexpected(now.error());
    auto [l, b, r, t] = readers::rect_to_user(view, {(**rect)[0], (**rect)[1], (**rect)[2], (**rect)[3]});
    const double w = r - l, h = t - b;
    // A no-rotate comment is drawn unturned from its upper-left corner, so
    // that corner goes where the displayed rectangle's top-left is.
    std::array<double, 4> placed{l, b, r, t};
    // For l 100, b 200, r 150, t 300, the width is 50 and the height 100. On a page turned by 90
    // the displayed top-left is (100, 200), and the placed box runs from (100, 150) to (200, 200),
    // its sides swapped. At 180 it is (150, 100) to (200, 200), and at 270 it is (150, 250) to
    // (250, 300).
    for (const auto& record : (*now)->info().annotations) {
      if (record.page != target->page || record.index != target->index || !record.no_rotate) continue;
      switch (view.rotation) {
        case 90:
          placed = {l, b - w, l + h, b};
          break;
        case 180:
          placed = {r, b - h, r + w, b};
          break;
        case 270:
          placed = {r, t - w, r + h, t};
          break;
        default:
          break;
      }
      break;
    }
    edits.push_back(edit::ResizeComment{Rect(placed), *target});
  }

  auto move = in.nums("move", 2);
  if (!move) return std::unexpected(move.error());
  if (*move) {
    // `move` is a distance, not a place. Converting it and the origin and subtracting cancels the
    // page's offset but keeps its turning and flipping. On an unturned page 800 high with its
    // origin at the bottom left, (10, 20) converts to (10, 780) and (0, 0) to (0, 800), so the
    // move is (10, -20).
    const Point to = user(view, {(**move)[0], (**move)[1]}), origin = user(view, {0, 0});
    edits.push_back(edit::MoveComment{*target, Point{to.x - origin.x, to.y - origin.y}});
  }

  if (const Json* points = in.get("points")) {
    std::vector<Point> out;
    // One flag covers both a value that is not an array and a bad point within it, so both end in
    // the same refusal below.
    bool ok = points->is_array();
    if (ok)
      for (const auto& e : *points) {
        auto p = pair_of(e);
        if (!p) {
          ok = false;
          break;
        }
        out.push_back(user(view, *p));
      }
    if (!ok)
      return std::unexpected(
          bad("points must be an array of [x, y] points (a line's two ends, or every corner)"));
    edits.push_back(edit::ReshapeComment{std::move(out), *target});
  }

  if (edits.empty())
    return std::unexpected(
        bad("nothing to change: pass contents, color, opacity, fill_opacity, text_opacity, width, fill, "
            "border_color, "
            "border_shape, font_size, rect, move or points"));
  // A single change is applied as itself. Several are wrapped in a batch, so that they still form
  // one undo step.
  if (edits.size() == 1) return applied(a, args, std::move(edits.front()));
  return applied(a, args, edit::Batch{"Edit comment", std::move(edits)});
}

// ---- comments_hide ----

// A view setting of the open document: neither an edit nor an undo step.
Output comments_hide(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto hidden = flag_or_true(Args(args), "hidden");
  if (!hidden) return std::unexpected(hidden.error());
  // Set on the session by document id and not through a.apply, the route the edits above take.
  a.session.set_hide_comments((*d)->id(), *hidden);
  return one(Json{{"hidden", *hidden}});
}

}  // namespace

// The handlers live in an unnamed namespace, so this table is how callers reach them. The strings
// are the tool names, and messages above refer to comment_list by its name.
void add_comments(Table& t) {
  t.emplace("comment_add", comment_add);
  t.emplace("comment_list", comment_list);
  t.emplace("comment_reply", comment_reply);
  t.emplace("comment_set_status", comment_set_status);
  t.emplace("comment_mark", comment_mark);
  t.emplace("comment_lock", comment_lock);
  t.emplace("comment_delete", comment_delete);
  t.emplace("comment_edit", comment_edit);
  t.emplace("comments_hide", comments_hide);
}

}  // namespace quarn_automation::families
