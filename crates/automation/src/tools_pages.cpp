// Page tools: rotating, deleting, moving, reversing, duplicating, replacing
// and numbering pages, and setting page boxes and presentation transitions.
// Each reads and checks all of its arguments first and then changes the
// document by one edit, so a refused call leaves nothing behind and an
// accepted one is a single undo step.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "families.hpp"
#include "readers.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/page_filter.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/transition.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
namespace edit = quarn_engine::edit;
namespace page_filter = quarn_engine::page_filter;
namespace boxes = quarn_organize::boxes;
namespace transition = quarn_organize::transition;

// Seconds and scales are kept in single precision; a value beyond its range
// becomes infinite, which the engine refuses, rather than a number it is not.
float to_float(double value) {
  // The range is tested before the cast because converting a double that float can't represent is
  // undefined behaviour in C++. 1e39 becomes infinity and 0.5 passes through. NaN fails both
  // comparisons and stays NaN through the cast.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Indexes are zero-based and in document order: three pages give {0, 1, 2}, and a document without
// pages gives an empty list.
std::vector<std::size_t> every_page(const quarn_engine::document::Document& d) {
  std::vector<std::size_t> all(d.info().pages.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// "pages" when given, checked against the document; every page otherwise.
std::expected<std::vector<std::size_t>, ToolError> pages_or_all(const Json& args,
                                                                 const quarn_engine::document::Document& d) {
  // This read tells an absent "pages" from a given one and catches a wrong type. When the argument
  // is present, page_list reads it again and its result is the one used.
  auto numbers = Args(args).opt_ints("pages");
  if (!numbers) return std::unexpected(numbers.error());
  if (!*numbers) return every_page(d);
  return page_list(args, d);
}

// The result of an edit that the tool only adds to.
Output with(std::expected<Json, ToolError> applied) {
  // A refusal from the edit is passed on unchanged, so a handler can return with(a.apply(...))
  // without looking at the error itself.
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// ---- organisation ----

// What a page_rotate call asks for, read from its arguments once and in
// the tool's order.
struct RotateRequest {
  // A multiple of 90 that may be negative or above 360, since rotate_request tests only the
  // remainder.
  std::int64_t degrees = 0;
  // Borrowed from the automation, not owned. page_rotate reads through it before applying the edit
  // and not afterwards.
  const quarn_engine::document::Document* doc = nullptr;
  std::vector<std::size_t> pages;
  // Parity::All and Orientation::Any are what remain when the filter is left out or given as
  // "all", so rotate_request assigns these two fields only for the narrower words.
  page_filter::Parity parity = page_filter::Parity::All;
  page_filter::Orientation shape = page_filter::Orientation::Any;
};

// The reading order decides which error a caller sees when several arguments are wrong: degrees,
// then the document, pages, subset and orientation. Moving a block changes the answer to such
// calls.
std::expected<RotateRequest, ToolError> rotate_request(Automation& a, const Json& args) {
  const Args in = Args(args);
  RotateRequest r;
  auto degrees = in.int_("degrees");
  if (!degrees) return std::unexpected(degrees.error());
  // -90, 0 and 450 all leave no remainder and pass on as given, while 45 leaves 45 and is refused.
  if (*degrees % 90 != 0) return std::unexpected(ToolError::invalid("degrees must be a multiple of 90"));
  r.degrees = *degrees;
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  r.doc = *d;
  auto pages = pages_or_all(args, **d);
  if (!pages) return std::unexpected(pages.error());
  r.pages = std::move(*pages);

  auto subset = in.opt_str("subset");
  if (!subset) return std::unexpected(subset.error());
  const std::string_view subset_text = subset->value_or("all");
  if (subset_text == "even")
    r.parity = page_filter::Parity::Even;
  else if (subset_text == "odd")
    r.parity = page_filter::Parity::Odd;
  else if (subset_text != "all")
    return std::unexpected(ToolError::invalid(fmt::format("unknown subset {} (all, even, odd)", quote_name(subset_text))));

  auto orientation = in.opt_str("orientation");
  if (!orientation) return std::unexpected(orientation.error());
  const std::string_view orientation_text = orientation->value_or("all");
  if (orientation_text == "landscape")
    r.shape = page_filter::Orientation::Landscape;
  else if (orientation_text == "portrait")
    r.shape = page_filter::Orientation::Portrait;
  else if (orientation_text != "all")
    return std::unexpected(ToolError::invalid(
        fmt::format("unknown orientation {} (all, landscape, portrait)", quote_name(orientation_text))));
  return r;
}

// The page list is narrowed by parity and orientation before the edit is built, so the edit
// receives just the pages to turn and "rotated" counts those, not the pages asked for.
Output page_rotate(Automation& a, const Json& args) {
  auto request = rotate_request(a, args);
  if (!request) return std::unexpected(request.error());
  auto kept = page_filter::filter_pages(request->doc->info(), request->pages, request->parity, request->shape);
  // The arguments were valid here and merely matched nothing, so this is a failure rather than an
  // invalid call. It also keeps an empty rotation from being applied.
  if (kept.empty()) return std::unexpected(ToolError::failure("no pages match the filters"));
  // Counted now because kept is moved into the edit on the next line, after which its size can't
  // be relied on.
  const std::size_t rotated = kept.size();
  auto applied = a.apply(args, edit::RotatePages{std::move(kept), request->degrees});
  if (!applied) return std::unexpected(applied.error());
  (*applied)["rotated"] = rotated;
  return one(std::move(*applied));
}

// The list comes from a.pages and not from pages_or_all, so the fallback to every page that
// rotating and reversing have plays no part in deleting.
Output page_delete(Automation& a, const Json& args) {
  auto pages = a.pages(args);
  if (!pages) return std::unexpected(pages.error());
  return with(a.apply(args, edit::DeletePages{std::move(*pages)}));
}

// The pages are read before the target position, so a call with both wrong hears about the pages.
Output page_move(Automation& a, const Json& args) {
  auto pages = a.pages(args);
  if (!pages) return std::unexpected(pages.error());
  auto to = a.position(args);
  if (!to) return std::unexpected(to.error());
  return with(a.apply(args, edit::MovePages{std::move(*pages), *to}));
}

// Without "pages" the list is every index in order, so the whole document is reversed; otherwise
// the edit gets the listed pages.
Output page_reverse(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto pages = pages_or_all(args, **d);
  if (!pages) return std::unexpected(pages.error());
  return with(a.apply(args, edit::ReversePages{std::move(*pages)}));
}

// Here "at" is optional: a malformed one ends the call, while a missing one is handed to the edit
// as it is, with no default position chosen in this handler.
Output page_duplicate(Automation& a, const Json& args) {
  auto pages = a.pages(args);
  if (!pages) return std::unexpected(pages.error());
  auto at = a.opt_position(args, "at");
  if (!at) return std::unexpected(at.error());
  return with(a.apply(args, edit::DuplicatePages{*at, std::move(*pages)}));
}

// The source file is read in full before the edit is built, so an unreadable path ends the call
// while the document is still untouched. The lists of replaced pages and source pages go to the
// edit as they are; their lengths are not compared here.
Output page_replace(Automation& a, const Json& args) {
  auto pages = a.pages(args);
  if (!pages) return std::unexpected(pages.error());
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = a.read_input(*path);
  if (!bytes) return std::unexpected(bytes.error());
  // A path that ends in a separator has no filename, and the edit then gets an empty name.
  std::string name = path->has_filename() ? path_text(path->filename()) : std::string();

  auto numbers = Args(args).opt_ints("from_pages");
  if (!numbers) return std::unexpected(numbers.error());
  std::vector<std::size_t> from;
  // This tests whether the argument was given, not whether it has elements: an empty "from_pages"
  // goes through one_based, and only an absent one takes the default. Replacing three pages
  // without it uses source indexes {0, 1, 2}.
  if (*numbers) {
    auto indexes = json::one_based(**numbers);
    if (!indexes) return std::unexpected(ToolError::invalid(indexes.error()));
    from = std::move(*indexes);
  } else {
    // The source's first pages, one for each page replaced.
    for (std::size_t i = 0; i < pages->size(); ++i) from.push_back(i);
  }
  // The bytes are moved into a shared, constant buffer, so the edit can be copied or kept without
  // duplicating the file's contents.
  auto shared = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  // The page list is moved out here, so the default loop above, which asks for its size, has to
  // run first.
  return with(a.apply(args, edit::ReplacePages{std::move(*pages), std::move(name), std::move(shared),
                                               std::move(from)}));
}

// The numbering styles by name, in the order of their codes in the edit.
constexpr std::string_view kStyles[] = {"decimal",     "upper-roman", "lower-roman",
                                        "upper-alpha", "lower-alpha", "none"};

// Takes a 1-based, inclusive range, turns it into one numbering edit, and answers with the labels
// read back from the document once the edit is in.
Output page_number(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const std::size_t count = (*d)->info().pages.size();
  auto from = Args(args).int_("from");
  if (!from) return std::unexpected(from.error());
  auto to = Args(args).int_("to");
  if (!to) return std::unexpected(to.error());
  // The first two tests establish that to is at least 1 before it is cast to unsigned. With 5
  // pages, 2 to 5 passes and 2 to 6 doesn't; a document without pages has a count of 0, so no
  // range passes.
  if (*from < 1 || *from > *to || static_cast<std::uint64_t>(*to) > count)
    return std::unexpected(
        ToolError::invalid(fmt::format("from and to must satisfy 1 ≤ from ≤ to ≤ {}", count)));

  auto style = Args(args).opt_str("style");
  if (!style) return std::unexpected(style.error());
  const std::string_view style_text = style->value_or("decimal");
  // Left empty until a name matches, because code 0 is a real style, "decimal", and couldn't also
  // mean that nothing was found.
  std::optional<std::uint8_t> code;
  // The position in kStyles is the code sent to the edit, so "lower-roman" gives 2. Reordering or
  // inserting names would change what existing calls produce.
  for (std::size_t i = 0; i < std::size(kStyles); ++i)
    if (kStyles[i] == style_text) code = static_cast<std::uint8_t>(i);
  if (!code) return std::unexpected(ToolError::invalid("unknown style " + quote_name(style_text)));

  auto prefix = Args(args).opt_str("prefix");
  if (!prefix) return std::unexpected(prefix.error());
  auto start = Args(args).opt_int("start");
  if (!start) return std::unexpected(start.error());
  // An out-of-range start is pulled in rather than refused: 0 and -5 both become 1. The upper
  // bound makes the later cast to 32 bits lossless.
  const std::int64_t first_number =
      std::clamp<std::int64_t>(start->value_or(1), 1, std::numeric_limits<std::uint32_t>::max());

  edit::NumberPages numbering;
  // The edit counts from zero and includes both ends, so from 3 to 5 becomes first 2 and last 4.
  numbering.first = static_cast<std::size_t>(*from - 1);
  numbering.last = static_cast<std::size_t>(*to - 1);
  numbering.prefix = std::string(prefix->value_or(""));
  numbering.start = static_cast<std::uint32_t>(first_number);
  numbering.style = *code;
  auto applied = a.apply(args, std::move(numbering));
  if (!applied) return std::unexpected(applied.error());
  // The document is looked up again after the edit so that the labels below are the new ones, not
  // those seen while checking the range.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  Json labels = Json::array();
  // Labels are returned for the whole document, not just the numbered range, so a label's position
  // in the array is its page index.
  for (const auto& page : (*after)->info().pages) labels.push_back(page.label);
  (*applied)["labels"] = std::move(labels);
  return one(std::move(*applied));
}

// ---- boxes and transitions ----

// Four numbers taken from an array, passing over elements that are not
// numbers; nothing when the argument is absent.
std::expected<std::optional<std::array<double, 4>>, ToolError> four_numbers(const Json& args,
                                                                           std::string_view key) {
  const Json* v = Args(args).get(key);
  if (!v) return std::optional<std::array<double, 4>>();
  auto refused = [&] { return std::unexpected(ToolError::invalid(fmt::format("{} must be 4 numbers", key))); };
  if (!v->is_array()) return refused();
  // Only the numeric elements are counted, so [1, "x", 2, 3, 4] is accepted as 1, 2, 3, 4, while
  // [1, 2, "x", 4] leaves three and is refused.
  std::vector<double> numbers;
  for (const auto& e : *v)
    if (e.is_number()) numbers.push_back(e.get<double>());
  if (numbers.size() != 4) return refused();
  return std::optional<std::array<double, 4>>(std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]});
}

// One handler covers three changes: margins, a rectangle, or removal of the box. Which one applies
// follows from which of "margins" and "rect" is present.
Output page_set_box(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto pages = pages_or_all(args, **d);
  if (!pages) return std::unexpected(pages.error());

  // The crop box is the one changed when "box" is left out.
  auto kind = boxes::PageBox::Crop;
  if (const Json* v = Args(args).get("box")) {
    if (!v->is_string()) return std::unexpected(Args::wrong("box", "a string"));
    const auto& name = v->get_ref<const std::string&>();
    auto named = boxes::page_box_from_name(name);
    if (!named) return std::unexpected(ToolError::invalid(fmt::format("unknown box {}", json::compact(*v))));
    kind = *named;
  }
  auto margins = four_numbers(args, "margins");
  if (!margins) return std::unexpected(margins.error());
  auto rect = four_numbers(args, "rect");
  if (!rect) return std::unexpected(rect.error());
  // Only the pair is refused. Passing neither is a valid call and means removal.
  if (*margins && *rect) return std::unexpected(ToolError::invalid("pass margins or rect, not both"));

  // Starts as a removal and is overwritten by margins or rect, so a call with neither takes the
  // chosen box off the listed pages.
  boxes::BoxChange change{boxes::BoxChange::Remove{}};
  if (*margins) {
    const auto& m = **margins;
    change.value = boxes::BoxChange::Margins{m[0], m[1], m[2], m[3]};
  } else if (*rect) {
    // The conversion below depends on one page's own geometry, so a single rectangle can't serve
    // several pages. Since leaving out "pages" selects all of them, rect works without it only in
    // a one-page document.
    if (pages->size() != 1)
      return std::unexpected(ToolError::invalid("rect applies to a single page; use margins for several"));
    // The corners are drawn on the displayed page; the box is written in
    // the page's own space, whatever its rotation and visible box.
    const auto& info = (*d)->info().pages[pages->front()];
    const auto& r = **rect;
    // Uses the page information from before the edit, which is the page the caller measured the
    // corners on.
    const auto user = readers::rect_to_user(info, {r[0], r[1], r[2], r[3]});
    change.value = boxes::BoxChange::Rect{user[0], user[1], user[2], user[3]};
  }
  auto applied = a.apply(args, edit::SetPageBox{std::move(change), std::move(*pages), kind});
  if (!applied) return std::unexpected(applied.error());
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  // Sizes come from the document as looked up after the edit and cover every page in order,
  // including pages whose box was not changed.
  Json sizes = Json::array();
  for (const auto& page : (*after)->info().pages) sizes.push_back(Json::array({page.size[0], page.size[1]}));
  (*applied)["page_sizes"] = std::move(sizes);
  return one(std::move(*applied));
}

// The settings of a transition that has a style; each is checked here only
// for its type and words, the values themselves by the engine.
std::expected<void, ToolError> transition_settings(const Json& args, transition::Transition& t) {
  // Writes into t only what the call gives, so whatever the named style set up stays for the rest.
  // A refusal part way leaves t half filled, which does no harm because the caller then drops it.
  auto duration = Args(args).opt_num("duration");
  if (!duration) return std::unexpected(duration.error());
  if (*duration) t.duration = to_float(**duration);

  auto dimension = Args(args).opt_str("dimension");
  if (!dimension) return std::unexpected(dimension.error());
  if (*dimension) {
    // The words must match exactly, including case. Once both are ruled in, a single comparison is
    // enough to set the flag.
    if (**dimension != "horizontal" && **dimension != "vertical")
      return std::unexpected(ToolError::invalid(
          fmt::format("dimension must be horizontal or vertical, not {}", json::compact(Json(**dimension)))));
    t.horizontal = **dimension == "horizontal";
  }

  auto motion = Args(args).opt_str("motion");
  if (!motion) return std::unexpected(motion.error());
  if (*motion) {
    if (**motion != "inward" && **motion != "outward")
      return std::unexpected(ToolError::invalid(
          fmt::format("motion must be inward or outward, not {}", json::compact(Json(**motion)))));
    t.inward = **motion == "inward";
  }

  if (const Json* v = Args(args).get("direction")) {
    // The word "none" clears the direction, while leaving the argument out keeps the style's own.
    // The numeric test only makes the 16-bit cast lossless: 45 passes here and is left for the
    // engine to judge, while -1 and 70000 are refused.
    auto angle = json::as_int(*v);
    if (v->is_string() && v->get_ref<const std::string&>() == "none")
      t.direction.reset();
    else if (angle && *angle >= 0 && *angle <= std::numeric_limits<std::uint16_t>::max())
      t.direction = static_cast<std::uint16_t>(*angle);
    else
      return std::unexpected(ToolError::invalid("direction must be 0, 90, 180, 270, 315 or \"none\""));
  }

  auto scale = Args(args).opt_num("scale");
  if (!scale) return std::unexpected(scale.error());
  if (*scale) t.fly_scale = to_float(**scale);
  auto opaque = Args(args).opt_bool("opaque");
  if (!opaque) return std::unexpected(opaque.error());
  if (*opaque) t.opaque = **opaque;
  return {};
}

Output page_transition_set(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto pages = pages_or_all(args, **d);
  if (!pages) return std::unexpected(pages.error());

  transition::TransitionSpec spec;
  if (const Json* v = Args(args).get("style")) {
    if (!v->is_string()) return std::unexpected(Args::wrong("style", "a string"));
    const auto& style = v->get_ref<const std::string&>();
    // With "none" or no style at all, spec.transition keeps its initial value and
    // transition_settings isn't called, so duration, direction and the other settings are not read
    // or checked.
    if (style != "none") {
      // The style's own settings come first and the call's are laid over them; the other way
      // round, the style would overwrite what was asked for.
      auto t = transition::Transition::named(style);
      if (auto read = transition_settings(args, t); !read) return std::unexpected(read.error());
      spec.transition = std::move(t);
    }
  }
  // Read outside the style block because the display time doesn't depend on a transition and can
  // be set together with style "none".
  auto display = Args(args).opt_num("display");
  if (!display) return std::unexpected(display.error());
  if (*display) spec.display_time = to_float(**display);
  return with(a.apply(args, edit::SetPageTransitions{std::move(*pages), std::move(spec)}));
}

}  // namespace

// The handlers have internal linkage, so other code reaches them through this table. The strings
// are the names a call uses, and a new page tool needs an entry here.
void add_pages(Table& t) {
  t.insert({
      {"page_rotate", page_rotate},
      {"page_delete", page_delete},
      {"page_move", page_move},
      {"page_reverse", page_reverse},
      {"page_duplicate", page_duplicate},
      {"page_replace", page_replace},
      {"page_number", page_number},
      {"page_set_box", page_set_box},
      {"page_transition_set", page_transition_set},
  });
}

}  // namespace quarn_automation::families
