// The text of a text-box comment and its look: the default-appearance
// string, the rich-text copy other readers edit, and the edits of text,
// font size, border colour and border shape.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xml/escape.hpp"

namespace quarn_annot::modify {

using namespace detail;
using quarn_cos::object::PdfString;

namespace {

double unit(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Components are scaled to 0–255 and rounded, halves upward: 0.5 gives 127.5, then 128, so (1,
// 0.5, 0) becomes #FF8000.
std::string hex_colour(const Colour& c) {
  auto byte = [](double v) {
    return static_cast<unsigned>(std::clamp(std::round(unit(v) * 255), 0.0, 255.0));
  };
  return fmt::format("#{:02X}{:02X}{:02X}", byte(c[0]), byte(c[1]), byte(c[2]));
}

// Only a whole 1 or 2 in /Q gives center or right. A missing, fractional, non-finite or other
// value falls back to left.
std::string_view alignment(const Dict& annotation) {
  const Object* q = annotation.get("Q");
  auto v = q ? number(*q) : std::nullopt;
  if (!v || !std::isfinite(*v) || *v != std::trunc(*v)) return "left";
  if (*v == 1) return "center";
  if (*v == 2) return "right";
  return "left";
}

std::string paragraph(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The line is escaped because it goes into XML, where a bare & or < in the comment's text would
  // break the markup.
  return "<p dir=\"ltr\">" + quarn_xml::escaped(line) + "</p>";
}

// Follows an indirect value, which rich_text does not do. A missing key or a value that is no
// string gives an empty text.
std::string resolved_text(const Document& document, const Dict& annotation, std::string_view key) {
  const Object* value = annotation.get(key);
  if (!value) return {};
  auto resolved = document.resolve(*value);
  const auto* s = resolved->as_string();
  return s ? s->to_text() : std::string();
}

AnnotError only_text_boxes(std::string_view what) {
  return AnnotError("only text boxes, typewriter text and callouts have a " + std::string(what));
}

}  // namespace

// The text colour goes in with rg and the border colour with RG. Without a border the RG part is
// left out, which is how set_border_color removes it. The string is built from nothing, so a
// caller changing one part must pass the other two.
std::string free_text_da(const Colour& text, std::optional<Colour> border, double size) {
  std::string da = n(unit(text[0])) + " " + n(unit(text[1])) + " " + n(unit(text[2])) + " rg ";
  if (border)
    da += n(unit((*border)[0])) + " " + n(unit((*border)[1])) + " " + n(unit((*border)[2])) + " RG ";
  return da + "/Helv " + n(size) + " Tf";
}

// Derives /DS and /RC from /Contents, /DA and /Q as they stand in this dictionary. Call it after
// those are set, or the rich copy will show the old text, size or colour.
void rich_text(Dict& annotation) {
  const Object* contents = annotation.get("Contents");
  const auto* s = contents ? contents->as_string() : nullptr;
  std::string text = s ? s->to_text() : std::string();
  auto da = appearance::parse_da(annotation);
  std::string size = n(da.size);
  std::string_view align = alignment(annotation);
  std::string hex = hex_colour(da.colour);

  std::string body;
  std::size_t from = 0;
  // Each newline starts a new paragraph, so blank lines survive: "a\n\nb" gives three paragraphs
  // and an empty text gives one empty paragraph.
  while (true) {
    std::size_t end = text.find('\n', from);
    body += paragraph(
        std::string_view(text).substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  std::string style = "font-size:" + size + "pt;text-align:" + std::string(align) + ";color:" + hex +
                      ";font-weight:normal;font-style:normal;font-family:Helvetica;font-stretch:normal";
  std::string rc =
      "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
      "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" style=\"" +
      style + "\">" + body + "</body>";
  // Size, alignment and colour repeat what the body style of /RC says, so the two entries agree.
  annotation.set("DS", Object(PdfString::text("font: Helvetica " + size +
                                              "pt; text-align:" + std::string(align) + "; color:" + hex)));
  annotation.set("RC", Object(PdfString::text(rc)));
}

// The new text is written first, then the box is fitted to it and the appearance drawn. The
// fitting helpers read the annotation back from the document, so this order matters.
std::expected<void, AnnotError> set_contents(Document& document, std::size_t page, std::size_t annotation,
                                             std::string_view text, const types::Meta& meta) {
  auto target = find(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  bool free_text = has_subtype(target->before, "FreeText");
  // Asked before the text changes, because is_snug compares the box with the text it holds now.
  // With the new text the answer would nearly always be no.
  bool snug = free_text && is_snug(target->before);

  Dict d = target->before;
  d.set("Contents", Object(PdfString::text(text)));
  if (free_text) {
    rich_text(d);
  } else {
    // Other kinds get no rich copy of their own, and an old /RC would go on showing the previous
    // text.
    d.remove("RC");
  }
  touch(d, meta);
  if (auto written = write_back(document, target->ref, std::move(d)); !written) return written;
  // The appearance of other kinds does not show the text.
  if (!free_text) return {};

  const ObjRef ref = target->ref;
  auto draw = [&] { return draw::draw_appearance(document, ref.num, ref.generation); };
  // A circle that hugged its text is fitted again around the same centre and may shrink as well as
  // grow. With no box to fit, the appearance is drawn in the present geometry.
  if (snug) {
    auto box = snug_refit(document, ref);
    return box ? apply_text_box(document, ref, *box, meta, true) : draw();
  }
  Dict now = lookup::annot_dict(document, ref);
  auto current = text_box_of(now);
  // True only when a box was read, which is what allows current to be dereferenced further down.
  bool circle = current && types::border_shape_of(now) == types::BorderShape::Circle;
  auto box = fitted_box(document, ref, text);
  if (!box) return draw();
  // A circle only grows here, so that its outline does not jump while typing.
  if (circle) box->y0 = std::min(box->y0, current->y0);
  return apply_text_box(document, ref, *box, meta, true);
}

// A failed fit or redraw puts the old annotation back, so size and box change together or not at
// all.
std::expected<void, AnnotError> set_font_size(Document& document, std::size_t page, std::size_t annotation,
                                              double size, const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  if (!has_subtype(before, "FreeText")) return std::unexpected(only_text_boxes("font size"));
  if (!std::isfinite(size) || size < 1 || size > 400)
    return std::unexpected(AnnotError("font size must be 1–400 pt"));
  if (auto refused = refuse_foreign_text(document, before); !refused) return refused;
  // Has to be measured at the old font size, since a snug circle no longer matches its text once
  // /DA holds the new one.
  bool snug = is_snug(before);

  Dict d = before;
  d.set("DA", Object(PdfString::text(
                  free_text_da(appearance::parse_da(before).colour, appearance::da_border(before), size))));
  rich_text(d);
  touch(d, meta);
  const ObjRef ref = target->ref;
  // Stored before fitting, because snug_refit and fitted_box take the font size from the document.
  if (auto written = write_back(document, ref, std::move(d)); !written) return written;

  std::string text = resolved_text(document, before, "Contents");
  auto redraw = [&] { return draw::redraw_or_restore(document, ref.num, ref.generation, before); };
  std::expected<void, AnnotError> done;
  if (snug) {
    auto box = snug_refit(document, ref);
    done = box ? apply_text_box(document, ref, *box, meta, false) : redraw();
  } else if (auto box = fitted_box(document, ref, text)) {
    // A box grows downward for a larger font but keeps its height for a
    // smaller one.
    auto current = text_box_of(before);
    // y0 is the lower edge, so the smaller value is the taller box. If it was at 700 and a smaller
    // font would need only 715, it stays at 700. Callouts are left out and follow the text both
    // ways.
    if (current && !before.contains("CL")) box->y0 = std::min(box->y0, current->y0);
    done = apply_text_box(document, ref, *box, meta, false);
  } else {
    done = redraw();
  }
  // apply_text_box can only go back to the state it read, which already has the new size. The
  // annotation from before the whole edit is therefore written here, and if that fails too, its
  // error is the one returned.
  if (!done) {
    if (auto restored = write_back(document, ref, before); !restored) return restored;
  }
  return done;
}

// Passing no colour drops the border colour from /DA, while text colour and size are carried over.
// The rich copy is rebuilt to stay in step with the string.
std::expected<void, AnnotError> set_border_color(Document& document, std::size_t page, std::size_t annotation,
                                                 std::optional<Colour> colour, const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  if (!has_subtype(before, "FreeText")) return std::unexpected(only_text_boxes("border colour"));
  if (colour && !in_range(*colour)) return std::unexpected(AnnotError("invalid colour"));
  if (auto refused = refuse_foreign_text(document, before); !refused) return refused;
  auto da = appearance::parse_da(before);
  Dict d = before;
  d.set("DA", Object(PdfString::text(free_text_da(da.colour, colour, da.size))));
  rich_text(d);
  return commit(document, target->ref, std::move(d), meta, before);
}

std::expected<void, AnnotError> set_border_shape(Document& document, std::size_t page, std::size_t annotation,
                                                 types::BorderShape shape, const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  // A callout keeps its inner box through /RD and its line, so it cannot take an oval or circular
  // outline.
  if (!has_subtype(before, "FreeText") || before.contains("CL")) {
    return std::unexpected(AnnotError("only text boxes and typewriter text have a border shape"));
  }
  auto box = text_box_of(before);
  if (!box) return std::unexpected(AnnotError("the text box can't be read"));
  double b = appearance::border_width(before);
  // The inner box is first drawn in around the text, wrapped at the present side less border and a
  // padding of 2 on both sides: 100 wide with a border of 1 leaves 94. This is the same limit
  // is_snug uses, so the result counts as snug afterwards.
  if (shape == types::BorderShape::Circle) {
    *box = snug_text_box(before, *box, b, displayed_sides(before, *box) - (b + 2) * 2);
  }
  if (auto refused = refuse_foreign_text(document, before); !refused) return refused;
  Dict d = before;
  // Works on the inner box, not on /Rect, so switching between shapes does not add one outline's
  // margin to the next.
  shape_text_box(d, *box, shape, b);
  return commit(document, target->ref, std::move(d), meta, before);
}

}  // namespace quarn_annot::modify
