// The tools that change existing page text in place: one paragraph (its text,
// formatting, place and width) or one line, each one undo step, and the
// measuring of a paragraph draft without changing anything. Paragraphs are
// named by the numbers text_paragraphs listed, so an agent's number keeps
// naming the paragraph it saw after edits regrouped the page.
#include "tools_text_edit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content_args.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/overlap.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/text_edit_layout.hpp"
#include "quarn_engine/text_editor_fonts.hpp"
#include "quarn_platform/utf8.hpp"
#include "readers.hpp"

namespace quarn_automation::json {

namespace blocks = quarn_edit::text::blocks;

namespace {

// The standard family a "font" argument names: helvetica, times or courier.
std::optional<blocks::Family> family_named(std::string_view name) {
  // The comparison is exact, so "Helvetica" with a capital is not found. The caller turns the
  // empty result into its own error message.
  if (name == "helvetica") return blocks::Family::Helvetica;
  if (name == "times") return blocks::Family::Times;
  if (name == "courier") return blocks::Family::Courier;
  return std::nullopt;
}

}  // namespace

// Reads the "ranges" argument for both the edit and the layout tool. Absent or null gives an empty
// list, and one wrong member fails the whole list. The text is not known here, so offsets are
// checked only for form and sign.
std::expected<std::vector<blocks::RangeStyle>, error::ToolError> parse_style_ranges(const Json* value) {
  using error::ToolError;
  std::vector<blocks::RangeStyle> out;
  if (!value || value->is_null()) return out;
  // Returns a bare std::unexpected, which converts both to this function's result and to that of
  // the number lambda below, so one helper serves both.
  auto must = [](std::string_view member, std::string_view what) {
    return std::unexpected(ToolError::invalid(fmt::format("{} must be {}", member, what)));
  };
  // The size is checked before the reserve below, so the memory set aside is bounded by 1024
  // entries.
  if (!value->is_array() || value->size() > 1024) return must("ranges", "an array of at most 1024 style objects");
  out.reserve(value->size());
  for (const auto& e : *value) {
    blocks::RangeStyle r;
    // An entry that is not an object gives a null range and leaves through the range error, so the
    // code after it can rely on e being an object.
    const Json* range = e.is_object() ? Args(e).get("range") : nullptr;
    if (!range || !range->is_array() || range->size() != 2) return must("range", "[start,end] UTF-8 byte offsets");
    std::size_t ends[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
      const Json& v = (*range)[i];
      // The unsigned form is tried first because offsets above the signed 64-bit maximum are held
      // that way and would turn negative if read as signed. The second branch takes nonnegative
      // values stored as signed; a float such as 1.0 is refused.
      if (v.is_number_unsigned())
        ends[i] = static_cast<std::size_t>(v.get<std::uint64_t>());
      else if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        ends[i] = static_cast<std::size_t>(v.get<std::int64_t>());
      else
        return must("range", "nonnegative byte offsets");
    }
    r.range = {ends[0], ends[1]};
    Args args(e);
    // Weight and slant are parts of the face, so "bold" and "italic" are read together with "font"
    // and keep the face's defaults when absent.
    if (const Json* f = args.get("font")) {
      if (!f->is_string()) return must("font", "a string");
      const auto family = family_named(f->get_ref<const std::string&>());
      if (!family) return must("font", "helvetica, times or courier");
      blocks::Face face;
      face.family = *family;
      for (auto [key, flag] : {std::pair{"bold", &face.bold}, std::pair{"italic", &face.italic}}) {
        if (const Json* v = args.get(key)) {
          if (!v->is_boolean()) return must(key, "true or false");
          *flag = v->get<bool>();
        }
      }
      r.font = face;
    }
    if (const Json* v = args.get("font_resource")) {
      if (!v->is_string()) return must("font_resource", "a string");
      r.font_resource = v->get<std::string>();
    }
    // Leaves the optional unset when the key is absent, so "not given" stays distinct from zero.
    // Infinite and NaN values are refused; limits on size or scale are not checked here.
    auto number = [&](std::string_view key, std::optional<double>& into) -> std::expected<void, ToolError> {
      if (const Json* v = args.get(key)) {
        if (!v->is_number() || !std::isfinite(v->get<double>())) return must(key, "a number");
        into = v->get<double>();
      }
      return {};
    };
    if (auto ok = number("size", r.size); !ok) return std::unexpected(ok.error());
    if (const Json* v = args.get("color")) {
      if (!v->is_string()) return must("color", "a string");
      // The colour reader's own error is passed on, as it can say more about the value than a
      // general message.
      auto colour = readers::parse_color(v->get_ref<const std::string&>());
      if (!colour) return std::unexpected(colour.error());
      r.color = *colour;
    }
    if (const Json* v = args.get("underline")) {
      if (!v->is_boolean()) return must("underline", "true or false");
      r.underline = v->get<bool>();
    }
    if (auto ok = number("char_spacing", r.char_spacing); !ok) return std::unexpected(ok.error());
    if (auto ok = number("scale", r.scale); !ok) return std::unexpected(ok.error());
    // Reached only when every member of the entry was good, so the list holds no half-read style.
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace quarn_automation::json

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace blocks = quarn_edit::text::blocks;
namespace edit = quarn_engine::edit;

ToolError bad(std::string sentence) {
  return ToolError::invalid(std::move(sentence));
}

// The text with every white space taken out, so that a paragraph is found
// again whatever spaces the rewrite showed it with (a no-break space comes
// back as a plain one).
std::string without_space(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // next_lossy moves "at" past the character it decodes, which is why the loop has no step of
    // its own.
    const char32_t c = quarn_platform::utf8::next_lossy(text, at);
    if (!quarn_edit::text::interp::is_white(c)) quarn_platform::utf8::append(out, c);
  }
  return out;
}

// The style carries alignment as the enumerator's number, so changing the order of Align's values
// changes the codes handed to the edit.
std::uint8_t align_code(quarn_edit::added::types::Align a) {
  return static_cast<std::uint8_t>(a);
}

// The page line index as the selector the edit carries: the paragraph that
// holds the line and the line's place in it.
std::expected<edit::LineSelector, ToolError> line_selector(const std::vector<blocks::TextBlock>& page_blocks,
                                                           std::size_t line, std::int64_t number) {
  for (std::size_t b = 0; b < page_blocks.size(); ++b) {
    const auto& lines = page_blocks[b].lines;
    if (auto it = std::find(lines.begin(), lines.end(), line); it != lines.end())
      return edit::LineSelector{b, static_cast<std::size_t>(it - lines.begin())};
  }
  // The number is the 1-based one the caller gave and serves only this message; the search uses
  // the zero-based index.
  return std::unexpected(bad(fmt::format("line {} is not part of any paragraph of the page", number)));
}

// Replaces one line of the page. Unlike a paragraph number, the line number is not looked up in an
// earlier listing: it counts the lines as the page reads now, so an edit that regroups the page
// can shift it.
Output edit_line(Automation& a, const Json& args, std::size_t page, const quarn_engine::document::Document& d) {
  Args in(args);
  auto lines = d.text_lines(page);
  if (!lines) return std::unexpected(error::failed(lines.error()));
  auto number = in.int_("line");
  if (!number) return std::unexpected(number.error());
  // The test for values below 1 comes first, so the cast to unsigned never sees a negative number.
  if (*number < 1 || static_cast<std::uint64_t>(*number) > lines->size())
    return std::unexpected(
        bad(fmt::format("line {} is out of range: page {} has {} lines", *number, page + 1, lines->size())));
  auto text = in.str("text");
  if (!text) return std::unexpected(text.error());
  const auto index = static_cast<std::size_t>(*number - 1);
  auto page_blocks = d.text_blocks(page);
  if (!page_blocks) return std::unexpected(error::failed(page_blocks.error()));
  // Lines and blocks are both read before the edit, so the index means the same line in both.
  auto selector = line_selector(*page_blocks, index, *number);
  if (!selector) return std::unexpected(selector.error());
  auto out = a.apply(args, edit::ReplaceLine{std::string(*text), page, *selector});
  if (!out) return std::unexpected(out.error());
  // The document is looked up again instead of using d, so that the line reported is read from the
  // document as the edit left it.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  // The edit has already been made, so a failed reading or a page that now has fewer lines only
  // leaves "line" out of the answer; it does not turn the call into an error.
  if (auto now = (*after)->text_lines(page); now && index < now->size())
    (*out)["line"] = Json{{"font", (*now)[index].font}, {"text", (*now)[index].text}};
  return one(std::move(*out));
}

// The outer layer carries a wrong argument, the inner optional the absence of a font, so callers
// must test both before using the face.
std::expected<std::optional<blocks::Face>, ToolError> family_arg(const Args& in) {
  auto font = in.opt_str("font");
  if (!font) return std::unexpected(font.error());
  // Without a family there is no face to give a weight or slant to, so neither is read here;
  // paragraph_style reads "bold" on its own.
  if (!*font) return std::optional<blocks::Face>();
  const auto family = json::family_named(**font);
  if (!family) return std::unexpected(bad(fmt::format("unknown font {} (helvetica, times, courier)", quote_name(**font))));
  blocks::Face face;
  face.family = *family;
  auto bold = in.opt_bool("bold");
  if (!bold) return std::unexpected(bold.error());
  auto italic = in.opt_bool("italic");
  if (!italic) return std::unexpected(italic.error());
  face.bold = bold->value_or(false);
  face.italic = italic->value_or(false);
  return std::optional<blocks::Face>(face);
}

// The formatting request of the paragraph form, read in a fixed order so
// that the first wrong argument in that order is the one reported.
std::expected<blocks::BlockStyle, ToolError> paragraph_style(const Args& in) {
  blocks::BlockStyle s;
  auto ranges = json::parse_style_ranges(in.get("ranges"));
  if (!ranges) return std::unexpected(ranges.error());
  s.ranges = std::move(*ranges);
  auto resource = in.opt_str("font_resource");
  if (!resource) return std::unexpected(resource.error());
  if (*resource) s.font_resource = std::string(**resource);
  auto bold = in.opt_bool("bold");
  if (!bold) return std::unexpected(bold.error());
  // Stored as the optional itself: an absent "bold" stays unset, which is not the same as false.
  s.bold = *bold;
  auto size = in.opt_num("size");
  if (!size) return std::unexpected(size.error());
  s.size = *size;
  auto underline = in.opt_bool("underline");
  if (!underline) return std::unexpected(underline.error());
  s.underline = *underline;
  for (auto [key, into] : {std::pair{"line_spacing", &s.line_spacing}, std::pair{"char_spacing", &s.char_spacing},
                           std::pair{"scale", &s.scale}}) {
    auto v = in.opt_num(key);
    if (!v) return std::unexpected(v.error());
    *into = *v;
  }
  auto dx = in.opt_num("dx");
  if (!dx) return std::unexpected(dx.error());
  auto dy = in.opt_num("dy");
  if (!dy) return std::unexpected(dy.error());
  // One of the two is enough to make an offset, the other counting as 0: dx 5 alone gives (5, 0).
  // With neither, the offset stays unset.
  if (*dx || *dy) s.offset = std::pair{dx->value_or(0.0), dy->value_or(0.0)};
  // family_arg reads "bold" a second time with false as its default, so a named font without
  // "bold" gives a face that is not bold.
  auto face = family_arg(in);
  if (!face) return std::unexpected(face.error());
  if (*face) {
    // A named family carries its own weight: "bold" then belongs to it.
    s.font = **face;
    s.bold.reset();
  }
  auto colour = readers::color(in, "color");
  if (!colour) return std::unexpected(colour.error());
  s.color = *colour;
  auto align = in.opt_str("align");
  if (!align) return std::unexpected(align.error());
  if (*align) {
    auto parsed = content::parse_align(**align);
    if (!parsed) return std::unexpected(parsed.error());
    // Left unset when no alignment is given, so only an explicit "align" reaches the edit.
    s.align = align_code(*parsed);
  }
  auto aligns = content::opt_aligns(in);
  if (!aligns) return std::unexpected(aligns.error());
  // An entry without an alignment becomes kNoAlign instead of being skipped, so the later entries
  // keep their positions: left, none, right gives three codes, not two.
  if (*aligns)
    for (const auto& e : **aligns) s.aligns.push_back(e ? align_code(*e) : blocks::kNoAlign);
  return s;
}

// Rewrites one paragraph and then finds it again, so that its listed number can go on naming it.
// All arguments are read before apply, so a wrong one leaves the document unchanged. After apply
// the edit stands, and trouble with reading the page again becomes a warning.
Output edit_paragraph(Automation& a, const Json& args, std::size_t page, const quarn_engine::document::Document& d) {
  Args in(args);
  const auto doc_id = d.id().value;
  auto number = in.int_("paragraph");
  if (!number) return std::unexpected(number.error());
  auto before = d.text_blocks(page);
  if (!before) return std::unexpected(error::failed(before.error()));
  // Translates the number the caller saw in a listing into an index in the blocks as they are now;
  // the two can differ once earlier edits have regrouped the page.
  auto index = a.listings.index(doc_id, page, *number, *before);
  if (!index) return std::unexpected(index.error());
  // Guards the element access on the next line.
  if (*index >= before->size()) return std::unexpected(bad(fmt::format("paragraph {} is out of range", *number)));
  // A copy of the paragraph as it was before the edit; its texts and rectangle are still needed
  // once the page has been rewritten.
  const blocks::TextBlock paragraph = (*before)[*index];
  auto width = in.opt_num("width");
  if (!width) return std::unexpected(width.error());
  auto given = in.opt_str("text");
  if (!given) return std::unexpected(given.error());
  auto style = paragraph_style(in);
  if (!style) return std::unexpected(style.error());
  // Set here because paragraph_style builds a fresh style and does not read "width".
  style->width = *width;
  std::string text;
  // Without "text" the paragraph keeps its words, in the form that suits the request: editor_text
  // when "aligns" is given, flow_text when only "width" is, and text otherwise. With both,
  // "aligns" decides. The chosen string is also what the search for the rewritten paragraph
  // compares against.
  if (*given) {
    text = std::string(**given);
  } else if (const Json* aligns = in.get("aligns"); aligns && !aligns->is_null()) {
    text = paragraph.editor_text;
  } else if (*width) {
    text = paragraph.flow_text;
  } else {
    text = paragraph.text;
  }
  // An unset offset counts as no movement, so the search below needs no separate case.
  const auto move = style->offset.value_or(std::pair{0.0, 0.0});
  auto out = a.apply(args, edit::RewriteParagraph{*style, text, page, *index});
  if (!out) return std::unexpected(out.error());
  auto after_doc = a.doc(args);
  if (!after_doc) return std::unexpected(after_doc.error());
  auto after = (*after_doc)->text_blocks(page);
  const blocks::TextBlock* replacement = nullptr;
  if (after) {
    // The old rectangle is shifted by the requested move: [50, 700, 250, 740] with dx 10 and dy
    // -20 is looked for at [60, 680, 260, 720]. Overlap alone could pick a neighbour, so the block
    // found must also hold the same text, white space aside.
    const auto& r = paragraph.rect;
    if (auto found = blocks::block_overlapping(*after, {r[0] + move.first, r[1] + move.second, r[2] + move.first,
                                                        r[3] + move.second});
        found && without_space((*after)[*found].text) == without_space(text))
      replacement = &(*after)[*found];
    if (replacement)
      (*out)["paragraph"] = Json{
          {"font", replacement->font}, {"lines", replacement->lines.size()}, {"text", replacement->text}};
    // Called even when no replacement was found, with a null pointer, so the listing learns that
    // this number no longer has a paragraph. Numbers it returns are passed on to the caller, who
    // should not use them again.
    auto stale = a.listings.follow(doc_id, page, *number, replacement, *after);
    if (!stale.empty()) (*out)["stale_paragraphs"] = stale;
  } else {
    // The edit is done; only the follow-up reading failed. Say so rather
    // than report the paragraph as gone.
    (*out)["warnings"].push_back(fmt::format("the page's paragraphs could not be read again: {}", after.error().message()));
  }
  return one(std::move(*out));
}

// Chooses the form of the edit: a "paragraph" that is present and not null selects the paragraph
// form, even if "line" is given too. Otherwise "line" is required, and edit_line reports it when
// missing.
Output text_edit(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  if (const Json* p = Args(args).get("paragraph"); p && !p->is_null()) return edit_paragraph(a, args, *page, **d);
  return edit_line(a, args, *page, **d);
}

// A user-space box on the displayed page, corners ordered, in the page
// view's single precision and not rounded: a draft is compared with the
// paragraph it replaces to a fraction of a point.
Json exact_view_box(const quarn_render::inspect::model::PageInfo& view, const std::array<double, 4>& r) {
  // The two corners are converted separately and may change order: where the view turns the y axis
  // over, the user-space top edge gets the smaller y. Taking the minimum and maximum restores
  // left, top, right, bottom.
  auto [ax, ay] = view.user_to_view(static_cast<float>(r[0]), static_cast<float>(r[1]));
  auto [bx, by] = view.user_to_view(static_cast<float>(r[2]), static_cast<float>(r[3]));
  return Json::array({static_cast<double>(std::min(ax, bx)), static_cast<double>(std::min(ay, by)),
                      static_cast<double>(std::max(ax, bx)), static_cast<double>(std::max(ay, by))});
}

// Lays out a draft of a paragraph and reports its box without calling apply, so no undo step is
// made. The paragraph number goes through the same listing as in edit_paragraph, so both tools
// mean the same paragraph by it.
Output text_edit_layout(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Args in(args);
  auto number = in.int_("paragraph");
  if (!number) return std::unexpected(number.error());
  auto current = (*d)->text_blocks(*page);
  if (!current) return std::unexpected(error::failed(current.error()));
  auto index = a.listings.index((*d)->id().value, *page, *number, *current);
  if (!index) return std::unexpected(index.error());
  if (*index >= current->size()) return std::unexpected(bad("paragraph is out of range"));
  auto given = in.opt_str("text");
  if (!given) return std::unexpected(given.error());
  // The default is editor_text whatever else is given, whereas edit_paragraph picks between three
  // forms.
  const std::string text = *given ? std::string(**given) : (*current)[*index].editor_text;
  // The starting point asks for no change, and the arguments are laid over it. Size and width are
  // assigned even when absent, which leaves them unset; the font resource is replaced only when
  // given.
  auto style = quarn_edit::text::session::unchanged_style();
  auto size = in.opt_num("size");
  if (!size) return std::unexpected(size.error());
  style.size = *size;
  auto width = in.opt_num("width");
  if (!width) return std::unexpected(width.error());
  style.width = *width;
  auto resource = in.opt_str("font_resource");
  if (!resource) return std::unexpected(resource.error());
  if (*resource) style.font_resource = std::string(**resource);
  auto ranges = json::parse_style_ranges(in.get("ranges"));
  if (!ranges) return std::unexpected(ranges.error());
  style.ranges = std::move(*ranges);
  auto laid = quarn_engine::document::text_edit_layout(**d, *page, *index, text, style);
  if (!laid) return std::unexpected(error::failed(laid.error()));
  // Read only after the layout has succeeded, to offer the fonts the page's text can be edited
  // with.
  auto fonts = quarn_engine::document::text_editor_fonts(**d, *page);
  if (!fonts) return std::unexpected(error::failed(fonts.error()));
  Json offered = Json::array();
  for (const auto& f : *fonts) offered.push_back(Json{{"face", f.face}, {"resource", f.resource}});
  const auto& view = (*d)->info().pages[*page];
  // A draft without laid bounds gives a null draft_rect. Both boxes go through exact_view_box, so
  // they can be compared directly. The paragraph is echoed under the number the caller used, not
  // the index it was found at.
  return one(Json{{"draft_rect", laid->laid_bounds ? exact_view_box(view, *laid->laid_bounds) : Json(nullptr)},
                  {"embedded_fonts", std::move(offered)},
                  {"overflow", laid->outgrows},
                  {"page", *page + 1},
                  {"paragraph", *number},
                  {"source_rect", exact_view_box(view, laid->read_bounds)}});
}

}  // namespace

// Registers the two entry points; the line and paragraph forms are reached only through text_edit.
void add_text_edit(Table& t) {
  t.insert({"text_edit", text_edit});
  t.insert({"text_edit_layout", text_edit_layout});
}

}  // namespace quarn_automation::families
