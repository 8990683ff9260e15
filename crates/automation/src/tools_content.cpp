// Page objects and added content: listing what can be selected on a page and
// moving it as a group, and the text boxes and pictures added to pages
// (listing, adding, changing, deleting). Every change is one edit applied
// through the automation object, so one call is one undo step.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_edit/added/layout.hpp"
#include "quarn_edit/text/paragraph_align.hpp"
#include "quarn_engine/copy_image.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "content_args.hpp"
#include "readers.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_automation::content {

using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using quarn_edit::added::types::Align;

// Names are matched exactly, so "Left" is refused. Both spellings of center give the same value.
// The single align and the entries of aligns both come through here, so a name added here is
// accepted in both places.
std::expected<Align, ToolError> parse_align(std::string_view text) {
  if (text == "left") return Align::Left;
  if (text == "center" || text == "centre") return Align::Center;
  if (text == "right") return Align::Right;
  if (text == "justify") return Align::Justify;
  return std::unexpected(ToolError::invalid(fmt::format("unknown align {}", quote_name(text))));
}

// Three outcomes: an absent argument gives an empty optional, a wrong one gives an error, and an
// array gives a list, which may be empty. Callers need the first and last kept apart: style()
// leaves the paragraphs alone when the argument is absent, but replaces their settings when it is
// []. Inside the list an empty entry means inherit, so ["inherit", "right", null] becomes {none,
// Right, none}.
std::expected<std::optional<Aligns>, ToolError> opt_aligns(const Args& args) {
  const Json* v = args.get("aligns");
  if (!v) return std::optional<Aligns>();
  if (!v->is_array())
    return std::unexpected(ToolError::invalid("aligns must be an array of left, center, right, justify, inherit or null"));
  // Tested before the loop, so an oversized array is refused without reading its entries. style()
  // later cuts the list to the paragraphs the text has.
  if (v->size() > 4096) return std::unexpected(ToolError::invalid("aligns takes at most 4096 entries"));
  Aligns out;
  for (const auto& e : *v) {
    if (e.is_null() || (e.is_string() && e.get_ref<const std::string&>() == "inherit")) {
      out.emplace_back();
    } else if (e.is_string()) {
      // Every other name is read as the single align is, with its spellings
      // and its refusal naming the text.
      auto align = parse_align(e.get_ref<const std::string&>());
      if (!align) return std::unexpected(align.error());
      out.emplace_back(*align);
    } else {
      return std::unexpected(ToolError::invalid("each entry of aligns is left, center, right, justify, inherit or null"));
    }
  }
  return std::optional<Aligns>(std::move(out));
}

}  // namespace quarn_automation::content

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace types = quarn_edit::added::types;
using quarn_edit::added::Content;
using quarn_edit::objects::ObjectKind;
using quarn_edit::objects::ObjectTarget;
using Box = std::array<double, 4>;

ToolError bad(std::string sentence) {
  return ToolError::invalid(std::move(sentence));
}

// Hundredths, halves away from zero.
double hundredths(double v) {
  // 0.125 becomes 12.5, rounds to 13 and gives 0.13; -0.125 gives -0.13.
  return std::round(v * 100.0) / 100.0;
}

// ---- added-text style, alignment and rectangle arguments ----

using content::Aligns;
using content::opt_aligns;
using content::parse_align;

// Four numbers under `key`; entries that are not numbers are skipped.
std::expected<std::optional<Box>, ToolError> rect_arg(const Args& args, std::string_view key) {
  // An absent key is an empty optional, not an error. Because other entries are skipped before the
  // count, [10, "a", 20, 30, 40] is accepted as {10, 20, 30, 40}, while [10, 20, 30] is refused.
  // The order and range of the numbers are not judged here: stored() sorts the corners of a rect,
  // and content_update checks a crop with crop_valid.
  const Json* v = args.get(key);
  if (!v) return std::optional<Box>();
  auto refuse = [&] { return std::unexpected(bad(fmt::format("{} must be 4 numbers", key))); };
  if (!v->is_array()) return refuse();
  std::vector<double> numbers;
  for (const auto& e : *v)
    if (e.is_number()) numbers.push_back(e.get<double>());
  if (numbers.size() != 4) return refuse();
  return std::optional<Box>(Box{numbers[0], numbers[1], numbers[2], numbers[3]});
}

// These must match the keys that style() reads. content_update walks this list to refuse text
// settings on a picture, so a key added to style() but not here would be ignored on pictures
// without a word.
constexpr std::string_view kStyleKeys[] = {"font",  "size",  "bold",   "italic",
                                           "color", "align", "aligns", "char_spacing"};

// Applies the style keys present in the arguments; the first refusal stops,
// leaving the settings partly changed for the caller to drop.
std::expected<void, ToolError> style(const Args& args, types::AddedText& t) {
  if (const Json* v = args.get("size")) {
    if (!v->is_number() || !std::isfinite(v->get<double>()))
      return std::unexpected(bad("size must be a number"));
    t.size = v->get<double>();
  }
  if (const Json* v = args.get("font")) {
    if (!v->is_string()) return std::unexpected(bad("font must be a string"));
    const auto& text = v->get_ref<const std::string&>();
    // The comparison is done on the lowered copy, so "Arial" and "ARIAL" both pick Helvetica,
    // while the refusal below quotes the text as the caller wrote it.
    const std::string lower = quarn_platform::ascii::lower(text);
    if (lower == "helvetica" || lower == "arial" || lower == "sans")
      t.family = types::Family::Helvetica;
    else if (lower == "times" || lower == "serif")
      t.family = types::Family::Times;
    else if (lower == "courier" || lower == "mono" || lower == "monospace")
      t.family = types::Family::Courier;
    else
      return std::unexpected(
          bad(fmt::format("unknown font {} (helvetica, times, courier)", quote_name(text))));
  }
  // Each key is paired with a pointer to the member it sets, so both flags share one check and one
  // sentence. An explicit false is stored as well; a missing key leaves the current value.
  for (auto [key, flag] : {std::pair{"bold", &t.bold}, std::pair{"italic", &t.italic}}) {
    if (const Json* v = args.get(key)) {
      if (!v->is_boolean()) return std::unexpected(bad(fmt::format("{} must be true or false", key)));
      *flag = v->get<bool>();
    }
  }
  auto colour = args.opt_str("color");
  if (!colour) return std::unexpected(colour.error());
  if (*colour) {
    auto parsed = readers::parse_color(**colour);
    if (!parsed) return std::unexpected(parsed.error());
    t.color = *parsed;
  }
  // Must come before aligns is read. A new alignment for the whole box drops the per-paragraph
  // entries, which would otherwise keep overriding it. When both arguments are given, align sets
  // the base and aligns then adds the exceptions to it.
  auto align = args.opt_str("align");
  if (!align) return std::unexpected(align.error());
  if (*align) {
    auto parsed = parse_align(**align);
    if (!parsed) return std::unexpected(parsed.error());
    t.align = *parsed;
    t.aligns.clear();
  }
  // t.text has to hold its final value by now, since the paragraphs are counted from its line
  // breaks; both callers set the text before calling style(). With align "right", aligns ["left",
  // "right", "center"] and the text "a\nb", the list is cut to two entries, the second equals the
  // box and is reset, and the trailing reset is dropped, leaving {Left}.
  auto aligns = opt_aligns(args);
  if (!aligns) return std::unexpected(aligns.error());
  if (*aligns) {
    // One entry per paragraph at most; an entry equal to the box's own
    // alignment says nothing more than inherit, and trailing inherits are
    // the same as no entries.
    const std::size_t paragraphs =
        static_cast<std::size_t>(std::count(t.text.begin(), t.text.end(), '\n')) + 1;
    Aligns list = std::move(**aligns);
    if (list.size() > paragraphs) list.resize(paragraphs);
    for (auto& e : list)
      if (e == t.align) e.reset();
    while (!list.empty() && !list.back()) list.pop_back();
    t.aligns = std::move(list);
  }
  auto spacing = args.opt_num("char_spacing");
  if (!spacing) return std::unexpected(spacing.error());
  if (*spacing) {
    // Written as a negated <= so that a NaN, which fails every comparison, is refused too.
    if (!(std::fabs(**spacing) <= 500))
      return std::unexpected(bad("char_spacing must be between -500 and 500 points"));
    t.char_spacing = **spacing;
  }
  return {};
}

// ---- content coordinates: y down from the displayed page's top ----

// Two opposite corners given with y down, stored with y up.
Box stored(const Box& r, double height) {
  // The corners may come in any order. On a page 800 high, [100, 50, 20, 10] becomes {20, 750,
  // 100, 790}: x is sorted, the larger y turns into the lower edge and the smaller y into the
  // upper one.
  return {std::fmin(r[0], r[2]), height - std::fmax(r[1], r[3]), std::fmax(r[0], r[2]),
          height - std::fmin(r[1], r[3])};
}

// The way back from stored(), for a box whose corners are already ordered: {20, 750, 100, 790} on
// a page 800 high reads {20, 10, 100, 50}. The two y entries swap places because the top edge has
// the smaller value when y runs down.
Box shown(const Box& r, double height) {
  return {r[0], height - r[3], r[2], height - r[1]};
}

// With round set, entries are cut to hundredths for reading; without it the stored values go out
// in full. page_add_image asks for the full values, the listing and the copy for rounded ones.
Json box_json(const Box& r, bool round) {
  Json out = Json::array();
  for (double v : r) out.push_back(round ? hundredths(v) : v);
  return out;
}

// The page is zero-based and is not checked here, so callers pass one they have already validated
// or compared with the page count.
double page_height(const quarn_engine::document::Document& d, std::size_t page) {
  return static_cast<double>(d.info().pages[page].size[1]);
}

const types::AddedText* text_of(const Content& c) {
  return std::get_if<types::AddedText>(&c);
}

// Works for each kind of content because every alternative of the variant has a rect member; a new
// alternative needs one as well for this to compile.
Box rect_of(const Content& c) {
  return std::visit([](const auto& item) { return item.rect; }, c);
}

// Adds the comparison result as 0 or 1. The adding tools use this count as the one-based index of
// a new item, which holds as long as a new item comes last among those of its page.
std::size_t count_on(const quarn_engine::document::Document& d, std::size_t page) {
  std::size_t n = 0;
  for (const auto& item : d.added().items) n += item.page == page;
  return n;
}

// The added-item scan of a document that can't be read is empty for want of
// an object layer, not because the document holds no items.
std::expected<const types::MarkerScan*, ToolError> scan_of(const quarn_engine::document::Document& d) {
  // Checked first so that the caller gets the reason the document can't be edited instead of an
  // empty list. The result points at the document's own scan, which is not copied here.
  if (!d.has_object_layer()) return std::unexpected(error::failed(d.no_editor()));
  return &d.added();
}

// ---- item lookup ----

struct Item {
  // A copy, so content_update can change it freely and content_copy can still read it while
  // working on another document.
  Content content;
  std::size_t page = 0;
  // Zero-based among the items of this page, not in the whole scan; it is one less than the index
  // the caller gave. The edits address an item by this number together with the page.
  std::size_t position = 0;
  double height = 0;
};

// Finds the item named by page and index for the update, delete and copy tools. The index is the
// one-based number that content_list shows, counted afresh on each call, so it follows the
// document's present state.
std::expected<Item, ToolError> item(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto index = Args(args).int_("index");
  if (!index) return std::unexpected(index.error());
  auto scan = scan_of(**d);
  if (!scan) return std::unexpected(scan.error());
  std::int64_t seen = 0;
  for (const auto& added : (*scan)->items) {
    if (added.page != *page) continue;
    // Only items on the wanted page advance the counter. If the scan holds items on pages 1, 2 and
    // 1, index 2 on page 1 is the third item of the scan and gets position 1. Since the first
    // value compared is 1, an index of zero or less matches nothing and ends in the failure below.
    if (++seen == *index)
      return Item{added.content, *page, static_cast<std::size_t>(seen - 1), page_height(**d, *page)};
  }
  return std::unexpected(
      ToolError::failure(fmt::format("page {} has no added item {} (see content_list)", *page + 1, *index)));
}

// A picture file named by the caller: its bytes and its last path component.
std::expected<std::pair<std::string, quarn_engine::edit::SharedBytes>, ToolError> picture_file(
    Automation& a, std::string_view text) {
  // Resolving comes before reading, and the refusal of either step is handed on unchanged. No edit
  // has been applied yet in the tools that call this, so a bad path leaves the document as it was.
  auto path = a.resolve_for(text, false, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = a.read_input(*path);
  if (!bytes) return std::unexpected(bytes.error());
  // A path without a last component, such as one ending in a separator, gives an empty name.
  std::string name = path->has_filename() ? path_text(path->filename()) : std::string();
  return std::pair{std::move(name), std::make_shared<const quarn_cos::Contents>(std::move(*bytes))};
}

// ---- editable objects ----

std::string_view kind_name(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Added:
      return "added";
    case ObjectKind::Text:
      return "text";
    case ObjectKind::Image:
      return "image";
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point out a new kind.
  return "added";
}

// The kind, index and generation given here are what object_move takes back. Indexes go out
// one-based, and object_targets subtracts the one again.
Output object_list(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto objects = (*d)->editable_objects(*page);
  if (!objects) return std::unexpected(ToolError::failure(objects.error()));
  const auto& view = (*d)->info().pages[*page];
  Json list = Json::array();
  for (const auto& o : *objects) {
    auto r = readers::rect_to_view(view, {static_cast<float>(o.rect.x0), static_cast<float>(o.rect.y0),
                                          static_cast<float>(o.rect.x1), static_cast<float>(o.rect.y1)});
    Json rect = Json::array();
    // The rounding also hides the step from float to double: a float holding 72.3 would otherwise
    // print with a tail of stray digits.
    for (float v : r) rect.push_back(hundredths(v));
    list.push_back(Json{{"kind", kind_name(o.kind)},
                        {"index", o.index + 1},
                        {"type", o.type},
                        {"rect", std::move(rect)},
                        {"text", o.text ? Json(*o.text) : Json(nullptr)}});
  }
  // The order of the entries matters. A braced list is evaluated from left to right, so the size
  // is read before the list is moved away; with the two swapped, the count would be taken from an
  // emptied value. content_list depends on the same order.
  return one(Json{{"page", *page + 1},
                  {"generation", (*d)->changes()},
                  {"count", list.size()},
                  {"objects", std::move(list)}});
}

// Either the whole list is accepted or the call is refused at the first bad entry, so no part of a
// group moves alone. Repeated references are passed on as given.
std::expected<std::vector<ObjectTarget>, ToolError> object_targets(const Json& args) {
  const Json* list = Args(args).get("objects");
  if (!list || !list->is_array() || list->empty() || list->size() > 1000)
    return std::unexpected(bad("objects must contain 1–1000 references from object_list"));
  std::vector<ObjectTarget> out;
  out.reserve(list->size());
  for (const auto& entry : *list) {
    if (!entry.is_object()) return std::unexpected(bad("each object must contain kind and index"));
    // Refuses extra keys, which means a whole entry copied from object_list, with its type, rect
    // and text, is turned down; the caller must send kind and index alone.
    for (const auto& [key, value] : entry.items())
      if (key != "kind" && key != "index")
        return std::unexpected(bad("an object reference accepts only kind and index"));
    ObjectTarget target;
    auto kind = entry.find("kind");
    // Not a conditional expression: mixing the string with "" would make a
    // temporary copy and leave the view dangling.
    std::string_view name;
    if (kind != entry.end() && kind->is_string()) name = kind->get_ref<const std::string&>();
    if (name == "added")
      target.kind = ObjectKind::Added;
    else if (name == "text")
      target.kind = ObjectKind::Text;
    else if (name == "image")
      target.kind = ObjectKind::Image;
    else
      return std::unexpected(bad("object kind must be added, text or image (see object_list)"));
    auto index = entry.find("index");
    auto n = index != entry.end() ? json::as_int(*index) : std::nullopt;
    // Testing for values below 1 before subtracting matters because the target index is unsigned:
    // an index of 0 would wrap round to a huge number.
    if (!n || *n < 1) return std::unexpected(bad("object index must be a positive integer from object_list"));
    target.index = static_cast<std::uint64_t>(*n - 1);
    out.push_back(target);
  }
  return out;
}

Output object_move(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto targets = object_targets(args);
  if (!targets) return std::unexpected(targets.error());
  const Json* offset = Args(args).get("offset");
  // The tests run in this order so that a missing or wrongly typed offset is never indexed; the
  // code below reads entries 0 and 1 without looking again. The negated <= refuses NaN along with
  // anything beyond 1e9 in either direction.
  auto offset_ok = [](const Json* v) {
    if (!v || !v->is_array() || v->size() != 2) return false;
    for (const auto& e : *v)
      if (!e.is_number() || !(std::fabs(e.get<double>()) <= 1e9)) return false;
    return true;
  };
  if (!offset_ok(offset))
    return std::unexpected(bad("offset must contain two finite numbers [dx, dy] in displayed points"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Optional guard against stale references. The indexes from object_list describe the document at
  // one change count, and after another edit the same number may mean a different object. A caller
  // that leaves generation out gets no such check. Negative values are refused before the cast,
  // which would turn -1 into the largest unsigned value.
  if (const Json* g = Args(args).get("generation")) {
    auto n = json::as_int(*g);
    if (!n || *n < 0)
      return std::unexpected(bad("generation must be a non-negative integer from object_list"));
    if (static_cast<std::uint64_t>(*n) != (*d)->changes())
      return std::unexpected(
          ToolError::failure("the document changed; call object_list again before moving"));
  }
  // The caller's offset is in displayed points, so the document converts it for this page, and the
  // converted pair goes into the edit.
  auto user = (*d)->object_move_offset(*page, (*offset)[0].get<double>(), (*offset)[1].get<double>());
  if (!user) return std::unexpected(ToolError::failure(user.error()));
  // Taken now because the targets are moved into the edit on the next statement.
  const std::size_t moved = targets->size();
  auto out =
      a.apply(args, quarn_engine::edit::MoveObjects{std::move(*targets), *page, {user->first, user->second}});
  if (!out) return std::unexpected(out.error());
  (*out)["moved"] = moved;
  return one(std::move(*out));
}

// ---- added content ----

Output content_list(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto scan = scan_of(**d);
  if (!scan) return std::unexpected(scan.error());
  // One counter per page, starting at zero when a page is first met, so the index restarts at 1 on
  // each page. This is the same count that item() makes, which is why a listed index can be passed
  // straight to content_update, content_delete or content_copy.
  std::map<std::size_t, std::size_t> counters;
  Json items = Json::array();
  for (const auto& added : (*scan)->items) {
    const std::size_t index = ++counters[added.page];
    // An item may name a page beyond the document's page list. Height 0 then avoids reading past
    // that list, and the item is still listed, with its y values simply negated.
    const double height = added.page < (*d)->info().pages.size() ? page_height(**d, added.page) : 0.0;
    Json entry{{"page", added.page + 1},
               {"index", index},
               {"rect", box_json(shown(rect_of(added.content), height), true)}};
    if (const auto* t = text_of(added.content)) {
      entry["type"] = "text";
      entry["text"] = t->text;
      entry["font"] = t->family == types::Family::Times     ? "Times"
                      : t->family == types::Family::Courier ? "Courier"
                                                            : "Helvetica";
      entry["size"] = t->size;
      entry["bold"] = t->bold;
      entry["italic"] = t->italic;
      entry["char_spacing"] = t->char_spacing;
    } else {
      entry["type"] = "image";
    }
    items.push_back(std::move(entry));
  }
  return one(Json{{"count", items.size()}, {"items", std::move(items)}});
}

// Two numbers among the entries of `at`, others skipped.
std::expected<std::array<double, 2>, ToolError> loose_point(const Json& at) {
  // Anything but an array leaves the list empty and ends in the same refusal as a wrong count.
  // [10, "x", 20] is taken as the point (10, 20); content_copy reads its own at argument more
  // strictly.
  std::vector<double> numbers;
  if (at.is_array())
    for (const auto& e : at)
      if (e.is_number()) numbers.push_back(e.get<double>());
  if (numbers.size() != 2) return std::unexpected(bad("at must be [x, y]"));
  return std::array<double, 2>{numbers[0], numbers[1]};
}

Output page_add_text(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const double height = page_height(**d, *page);
  const Args in(args);
  auto rect = rect_arg(in, "rect");
  if (!rect) return std::unexpected(rect.error());
  // A rect decides the box alone, and at and width are then not looked at. Without it, at is
  // required and width falls back to 200.
  Box box{};
  if (*rect) {
    box = stored(**rect, height);
  } else {
    const Json* at = in.get("at");
    if (!at) return std::unexpected(bad("pass at [x, y] (the text's top-left) or rect"));
    auto point = loose_point(*at);
    if (!point) return std::unexpected(point.error());
    auto width = in.opt_num("width");
    if (!width) return std::unexpected(width.error());
    // y is measured down from the top. On a page 800 high, at [50, 100] without a width gives {50,
    // 680, 250, 700}: the upper edge is 800 - 100, and the lower one is 20 below it.
    const double x = (*point)[0], y = (*point)[1];
    // 20 points tall: the engine lays the text out from the top edge.
    box = {x, height - y - 20, x + width->value_or(200.0), height - y};
  }
  auto text = in.str("text");
  if (!text) return std::unexpected(text.error());
  // The text and the defaults are filled in before style() runs, since style() overwrites only
  // what the arguments name and needs the text to count paragraphs for aligns.
  types::AddedText t;
  t.text = std::string(*text);
  t.rect = box;
  t.size = 12;
  t.color = {0, 0, 0};
  if (auto styled = style(in, t); !styled) return std::unexpected(styled.error());
  auto out = a.apply(args, quarn_engine::edit::AddText{std::move(t), *page});
  if (!out) return std::unexpected(out.error());
  // Looked up again so that the count is taken after the edit; that count is the index of the new
  // box.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  (*out)["index"] = count_on(**after, *page);
  return one(std::move(*out));
}

Output page_add_image(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const double height = page_height(**d, *page);
  auto path = Args(args).str("path");
  if (!path) return std::unexpected(path.error());
  auto file = picture_file(a, *path);
  if (!file) return std::unexpected(file.error());
  auto rect = rect_arg(Args(args), "rect");
  if (!rect) return std::unexpected(rect.error());
  // Stays empty when no rect is given, so the edit carries no rectangle. The reply then tells the
  // caller where the picture ended up.
  std::optional<quarn_engine::edit::Rect> box;
  if (*rect) box = quarn_engine::edit::Rect(stored(**rect, height));
  auto out = a.apply(
      args, quarn_engine::edit::AddImage{box, std::move(file->first), std::move(file->second), *page});
  if (!out) return std::unexpected(out.error());
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  std::size_t count = 0;
  // Overwritten by each item of the page, so the loop ends holding the rectangle of the last one,
  // which goes with the count as its index. It is read back from the document, not copied from the
  // argument.
  Json last = nullptr;
  for (const auto& added : (*after)->added().items) {
    if (added.page != *page) continue;
    ++count;
    last = box_json(shown(rect_of(added.content), height), false);
  }
  (*out)["index"] = count;
  (*out)["rect"] = std::move(last);
  return one(std::move(*out));
}

// Tests presence, not value, so flip_h: false on a text box is refused just as true would be.
bool any_given(const Args& in, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (in.get(key)) return true;
  return false;
}

// remap() works on plain bytes, so the entries are converted for it and turned back by
// aligns_of(). An inherited entry travels as kNoChoice.
std::vector<std::uint8_t> align_bytes(const Aligns& list) {
  std::vector<std::uint8_t> out;
  for (const auto& e : list)
    out.push_back(e ? static_cast<std::uint8_t>(*e) : quarn_edit::paragraph_align::kNoChoice);
  return out;
}

// Any byte above Justify is read as inherit. This relies on Justify being the highest enumerator
// and on kNoChoice lying above it; a new alignment placed after Justify would come back as
// inherit.
Aligns aligns_of(const std::vector<std::uint8_t>& bytes) {
  Aligns out;
  for (auto b : bytes)
    if (b <= static_cast<std::uint8_t>(types::Align::Justify))
      out.emplace_back(static_cast<types::Align>(b));
    else
      out.emplace_back();
  return out;
}

// Works on a copy of the item and collects every setting in it. Up to the first apply() a refusal
// can occur at any point and the document stays as it was.
Output content_update(Automation& a, const Json& args) {
  auto found = item(a, args);
  if (!found) return std::unexpected(found.error());
  const Args in(args);
  Content content = found->content;
  auto rect = rect_arg(in, "rect");
  if (!rect) return std::unexpected(rect.error());
  if (*rect) content = quarn_edit::added::with_rect(std::move(content), stored(**rect, found->height));
  // Holds the new picture once its file has been read. Reading happens before the first edit, so a
  // missing or unreadable file refuses the call without changing the settings.
  std::optional<std::pair<std::string, quarn_engine::edit::SharedBytes>> replacement;
  if (auto* t = std::get_if<types::AddedText>(&content)) {
    if (const Json* v = in.get("text")) {
      if (!v->is_string()) return std::unexpected(bad("text must be a string"));
      const auto& next = v->get_ref<const std::string&>();
      // Paragraphs outside the changed run keep their own alignment.
      t->aligns = aligns_of(quarn_edit::paragraph_align::remap(t->text, next, align_bytes(t->aligns)));
      // Assigned only after remap() has compared the old text with the new. style() follows, so an
      // aligns argument in the same call is measured against the new paragraphs and replaces the
      // remapped entries.
      t->text = next;
    }
    if (auto styled = style(in, *t); !styled) return std::unexpected(styled.error());
    if (any_given(in, {"rotate", "flip_h", "flip_v", "crop", "image"}))
      return std::unexpected(bad("rotate, flip, crop and image apply to images"));
  } else {
    auto& picture = std::get<types::AddedImage>(content);
    if (in.get("text")) return std::unexpected(bad("images have no text"));
    for (auto key : kStyleKeys)
      if (in.get(key))
        return std::unexpected(
            bad("font, size, bold, italic, color, align, aligns and char_spacing apply to text"));
    auto rotate = in.opt_int("rotate");
    if (!rotate) return std::unexpected(rotate.error());
    if (*rotate) {
      if (**rotate % 90 != 0) return std::unexpected(bad("rotate must be a multiple of 90"));
      // The remainder of a negative number is negative, hence the added 360. For -90 this gives
      // 270, or three quarter turns; a picture already turned twice ends at (2 + 3) % 4 = 1. The
      // turn is added to the present one, not set in its place.
      const std::int64_t degrees = ((**rotate % 360) + 360) % 360;
      picture.quarter_turns = static_cast<std::uint8_t>((picture.quarter_turns + degrees / 90) % 4);
    }
    for (auto [key, flag] : {std::pair{"flip_h", &picture.flip_h}, std::pair{"flip_v", &picture.flip_v}}) {
      auto v = in.opt_bool(key);
      if (!v) return std::unexpected(v.error());
      // True reverses the present state and false leaves it, so sending flip_h: true twice brings
      // the picture back. A crop, in contrast, replaces the earlier one.
      if (v->value_or(false)) *flag = !*flag;
    }
    auto crop = rect_arg(in, "crop");
    if (!crop) return std::unexpected(crop.error());
    if (*crop) {
      if (!types::AddedImage::crop_valid(**crop))
        return std::unexpected(
            bad("crop takes fractions from 0 to under 1 (left, bottom, right, top); left and right together, "
                "and bottom and top together, trim at most 0.95"));
      picture.crop = **crop;
    }
    auto image = in.opt_str("image");
    if (!image) return std::unexpected(image.error());
    if (*image) {
      auto file = picture_file(a, **image);
      if (!file) return std::unexpected(file.error());
      replacement = std::move(*file);
    }
  }
  auto out = a.apply(args, quarn_engine::edit::EditAdded{std::move(content), found->page, found->position});
  // A failed settings edit ends here with its error, and without a new picture its answer is the
  // reply. Past this line both the edit has succeeded and replacement holds a value.
  if (!out || !replacement) return out ? one(std::move(*out)) : std::unexpected(out.error());
  // The new picture is a step of its own, after the settings: undoing it
  // keeps the turned, flipped or cropped item with its old picture, and a
  // picture the engine refuses leaves the settings step applied.
  auto replaced = a.apply(
      args, quarn_engine::edit::ReplaceAddedImage{
                std::move(replacement->first), std::move(replacement->second), found->page, found->position});
  if (!replaced) return std::unexpected(replaced.error());
  return one(std::move(*replaced));
}

// Indexes are counted afresh on each call, so after item 2 of 3 is deleted, the former item 3
// answers to index 2. A caller deleting several should start with the highest index or list again.
Output content_delete(Automation& a, const Json& args) {
  auto found = item(a, args);
  if (!found) return std::unexpected(found.error());
  auto out = a.apply(args, quarn_engine::edit::DeleteAdded{found->page, found->position});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// ---- copying added content ----

std::expected<const quarn_engine::document::Document*, ToolError> target_doc(
    Automation& a, const Json& args, const quarn_engine::document::Document* source) {
  // Without to_doc the copy stays in the source document. A negative id is refused here with its
  // own sentence, before the lookup.
  const Json* v = Args(args).get("to_doc");
  if (!v) return source;
  auto id = json::as_int(*v);
  if (!id) return std::unexpected(bad("to_doc must be an integer"));
  if (*id < 0) return std::unexpected(bad("to_doc must be positive"));
  // The lookup of `doc` words a missing document the same way.
  return a.doc(Json{{"doc", *id}});
}

std::expected<std::size_t, ToolError> target_page(const Json& args, std::size_t source_page,
                                                  std::size_t pages) {
  const Json* v = Args(args).get("to_page");
  // With no to_page the copy keeps its page number, provided the target has that page: an item
  // from page 5 can't go into a 3-page document without to_page, and the message reports 5 and 3.
  if (!v) {
    if (source_page < pages) return source_page;
    return std::unexpected(ToolError::failure(fmt::format(
        "page {} is out of range in the target: it has {} pages; pass to_page", source_page + 1, pages)));
  }
  auto t = json::as_int(*v);
  if (!t) return std::unexpected(bad("to_page must be an integer"));
  // The test for values below 1 comes first, so the cast to unsigned only sees positive numbers.
  if (*t < 1 || static_cast<std::uint64_t>(*t) > pages)
    return std::unexpected(
        bad(fmt::format("to_page {} is out of range: the document has {} pages", *t, pages)));
  return static_cast<std::size_t>(*t - 1);
}

Output content_copy(Automation& a, const Json& args) {
  auto found = item(a, args);
  if (!found) return std::unexpected(found.error());
  auto source = a.doc(args);
  if (!source) return std::unexpected(source.error());
  // A picture travels as its file, so that another document can draw it.
  std::optional<std::pair<std::string, quarn_engine::edit::SharedBytes>> file;
  // The picture's file is taken from the source before the target is looked up. It is filled
  // exactly when the item is a picture, and the last branch below relies on that when it reads the
  // name and bytes.
  if (std::holds_alternative<types::AddedImage>(found->content)) {
    auto taken = (*source)->added_image_file(found->page, found->position);
    if (!taken) return std::unexpected(ToolError::failure(taken.error()));
    file = std::pair{"Pasted image." + taken->extension,
                     std::make_shared<const quarn_cos::Contents>(std::move(taken->bytes))};
  }
  auto target = target_doc(a, args, *source);
  if (!target) return std::unexpected(target.error());
  const auto target_id = (*target)->id().value;
  auto page = target_page(args, found->page, (*target)->info().pages.size());
  if (!page) return std::unexpected(page.error());
  const auto& view = (*target)->info().pages[*page];
  const double page_w = view.size[0], page_h = view.size[1];
  const Box own = rect_of(found->content);
  Box box{};
  // Here at must be exactly two numbers, with no entries skipped. Its y is turned over with the
  // target page's height, since that is the page the copy lands on.
  if (const Json* at = Args(args).get("at")) {
    if (!at->is_array() || at->size() != 2 || !(*at)[0].is_number() || !(*at)[1].is_number())
      return std::unexpected(bad("at must be [x, y]"));
    box = quarn_edit::added::layout::paste_rect(
        own, page_w, page_h, 0, std::array<double, 2>{(*at)[0].get<double>(), page_h - (*at)[1].get<double>()});
  } else {
    // Without a point, the items already on the target page are gathered and handed to paste_place
    // together with the copied one, and it picks the rectangle.
    std::vector<Content> on_page;
    for (const auto& added : (*target)->added().items)
      if (added.page == *page) on_page.push_back(added.content);
    box = quarn_edit::added::layout::paste_place(on_page, found->content, page_w, page_h);
  }
  // Counted before the edit, so one more than this is the new item's index on the target page.
  const std::size_t before = count_on(**target, *page);
  quarn_engine::edit::Paste paste;
  paste.page = *page;
  // A text box is copied whole and only its rectangle changes. A picture is described afresh with
  // its crop, turns and flips, so it looks the same in its new place.
  if (const auto* text = text_of(found->content)) {
    auto moved = *text;
    moved.rect = box;
    paste.content = std::move(moved);
  } else {
    const auto& picture = std::get<types::AddedImage>(found->content);
    quarn_engine::edit::PastedPicture pasted;
    pasted.rect = box;
    pasted.crop = quarn_engine::edit::Rect(picture.crop);
    pasted.quarter_turns = picture.quarter_turns;
    pasted.flip_horizontal = picture.flip_h;
    pasted.flip_vertical = picture.flip_v;
    pasted.source = picture.image;
    pasted.file_name = std::move(file->first);
    pasted.bytes = std::move(file->second);
    paste.content = std::move(pasted);
  }
  // The target document takes the undo step, whichever document the item
  // came from.
  auto out = a.apply(Json{{"doc", target_id}}, std::move(paste));
  if (!out) return std::unexpected(out.error());
  (*out)["page"] = *page + 1;
  (*out)["index"] = before + 1;
  (*out)["rect"] = box_json(shown(box, page_h), true);
  return one(std::move(*out));
}

}  // namespace

// The tool functions have internal linkage, so a new one can be called from outside only after it
// is entered here under its tool name.
void add_content(Table& t) {
  t.emplace("object_list", object_list);
  t.emplace("object_move", object_move);
  t.emplace("content_list", content_list);
  t.emplace("page_add_text", page_add_text);
  t.emplace("page_add_image", page_add_image);
  t.emplace("content_update", content_update);
  t.emplace("content_delete", content_delete);
  t.emplace("content_copy", content_copy);
}

}  // namespace quarn_automation::families
