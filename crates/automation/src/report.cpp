/*
 * Builds the JSON information report of an open document from its inspected model. info() is the
 * entry point: it walks the model section by section and leaves geometry to rect_to_view and
 * destination, which turn user space (y up) into points on the page as shown (origin top-left, y
 * down). Page indexes count from 0 in the model and from 1 in the report. An optional value the
 * document lacks comes out as null, as does a float that is not finite. No state is kept between
 * calls.
 */
#include "quarn_automation/report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_automation::json {

namespace model = quarn_render::inspect::model;

namespace {

// Rounds to hundredths, halves away from zero. The result is still a float, so values bound for
// JSON go through coordinate() as well.
float round2(float v) {
  return std::round(v * 100.0f) / 100.0f;
}

// JSON has no NaN or infinity, so those become null. A finite value is widened without rounding:
// 0.1f is reported as 0.10000000149011612.
Json number(float v) {
  return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr);
}
Json number(std::optional<float> v) {
  return v ? number(*v) : Json(nullptr);
}
// A rounded coordinate written with at most two decimals (12.34, not
// 12.340000152587891).
Json coordinate(float v) {
  if (!std::isfinite(v)) return nullptr;
  // Widening comes before rounding so that the division yields the double nearest to 12.34, which
  // prints as 12.34. A float rounded first and widened afterwards would show its binary leftovers.
  return Json(std::round(static_cast<double>(v) * 100.0) / 100.0);
}
// An absent string becomes null while an empty one stays an empty string, so a reader of the
// report can tell them apart.
Json text(const std::optional<std::string>& s) {
  return s ? Json(*s) : Json(nullptr);
}

// Takes a point as fractions of the unrotated page, measured from its top-left corner, to
// fractions of the page turned clockwise. At 90 the top-left corner (0, 0) lands at (1, 0), the
// top right. A rotation of 450 counts as 90, and one that is not a multiple of 90 leaves the point
// as it is.
std::pair<float, float> turn(float fx, float fy, std::uint16_t rotation) {
  switch (rotation % 360) {
    case 90:
      return {1 - fy, fx};
    case 180:
      return {1 - fx, 1 - fy};
    case 270:
      return {fy, 1 - fx};
    default:
      return {fx, fy};
  }
}

// The shortest digits that read back as the same float: plain with a
// fractional part, or for very small and very large magnitudes an exponent
// without sign or padding (1e-5, 1.5e16). Plain text spells those same
// digits out, so 1e15 is 1000000000000000.0, not the float's exact value.
std::string float_text(float v) {
  // NaN and infinity have no digits or exponent to take apart, so they must leave before the
  // parsing below.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a precision argument to_chars writes the shortest form that reads back as the same
  // float: 12.34f gives "1.234e+01".
  auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  const std::string s(buf, end);
  const auto e = s.find('e');
  const bool negative = s.front() == '-';
  // Sign and point are dropped here, leaving "1234" for 12.34. The sign is put back from
  // `negative` at the end.
  std::string digits;
  for (char c : s.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  int exponent = 0;
  // from_chars accepts a leading minus but not a plus, so a plus is stepped over: "e+01" is read
  // from "01" and gives 1.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
  const float a = std::fabs(v);
  // Zero is below the small limit too, so it is excluded by name and comes out as "0.0" rather
  // than with an exponent.
  if (a != 0 && (a < 0.0001f || a >= 1e16f)) {
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    return (negative ? "-" : "") + mantissa + "e" + std::to_string(exponent);
  }
  // digits d1 d2 ... with the point after the first digit, moved by the
  // exponent.
  const int point = 1 + exponent;
  std::string whole, fraction;
  // The value is below 1. For 0.00123 the digits are "123" and the exponent -3, so point is -2 and
  // two zeros go in front: "0.00123".
  if (point <= 0) {
    whole = "0";
    fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // The digits end before the point does, so zeros fill the gap: 1500 has digits "15" and point
    // 4, giving "1500".
    whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // The point falls inside the digits: "1234" with point 2 splits into "12" and "34".
    whole = digits.substr(0, static_cast<std::size_t>(point));
    fraction = digits.substr(static_cast<std::size_t>(point));
  }
  // A whole number keeps one decimal, so 1500 is written "1500.0" and still reads as a float.
  if (fraction.empty()) fraction = "0";
  return (negative ? "-" : "") + whole + "." + fraction;
}

std::string opt_text(std::optional<float> v) {
  return v ? "Some(" + float_text(*v) + ")" : "None";
}

}  // namespace

// Keeps the order of the four numbers and does not normalise them. A value that is not finite
// becomes null by itself and the other three stay.
Json rect_json(const std::array<float, 4>& r) {
  return Json::array({coordinate(r[0]), coordinate(r[1]), coordinate(r[2]), coordinate(r[3])});
}

// Each corner becomes a fraction of the page box, is turned with the page and then scaled by
// page.size, which must therefore be the size as shown. With box [0, 0, 200, 100], rotation 90 and
// size [100, 200], the rectangle [20, 10, 60, 30] has corners (10, 20) and (30, 60) on the shown
// page, so the result is [10, 20, 30, 60].
std::array<float, 4> rect_to_view(const model::PageInfo& page, const model::Rect4& rect) {
  const auto& b = page.bbox;
  // The floor keeps the divisions below finite when the box has no width or height, or has its
  // edges reversed.
  float w = std::max(b[2] - b[0], 0.001f), h = std::max(b[3] - b[1], 0.001f);
  auto corner = [&](float x, float y) {
    auto [fx, fy] = turn((x - b[0]) / w, (b[3] - y) / h, page.rotation);
    return std::pair<float, float>(fx * page.size[0], fy * page.size[1]);
  };
  // Two opposite corners are enough, because quarter turns keep the sides parallel to the axes.
  auto [ax, ay] = corner(rect[0], rect[1]);
  auto [bx, by] = corner(rect[2], rect[3]);
  // Flipping y and turning the page change which corner is top-left, so the smaller and larger
  // values are picked again here.
  return {round2(std::min(ax, bx)), round2(std::min(ay, by)), round2(std::max(ax, bx)),
          round2(std::max(ay, by))};
}

std::array<float, 4> view_rect(const quarn_render::inspect::DocInfo& info, std::size_t page,
                               const model::Rect4& rect) {
  // Without a page there is no box or rotation to convert with, so the rectangle is returned
  // unchanged, in user space.
  if (page >= info.pages.size()) return {rect[0], rect[1], rect[2], rect[3]};
  return rect_to_view(info.pages[page], rect);
}

Json view_rect_json(const quarn_render::inspect::DocInfo& info, std::size_t page, const model::Rect4& rect) {
  // The unconverted rectangle goes through number(), not coordinate(), so its values are not
  // rounded.
  if (page >= info.pages.size()) return Json::array({number(rect[0]), number(rect[1]), number(rect[2]), number(rect[3])});
  return rect_json(rect_to_view(info.pages[page], rect));
}

// Describes where on the page a destination points, in shown coordinates. Top carries no position
// and gives nullopt, which info() reports as null. Left and top are converted one at a time
// because either may be absent, so the rotation cases repeat the mapping of turn() for single
// coordinates. The "fit" name stays that of the file even when rotation moves the value to the
// other axis.
std::optional<Json> destination(const model::DestView& view, const model::PageInfo& page) {
  const auto& b = page.bbox;
  const float W = page.size[0], H = page.size[1];
  auto fx_of = [&](std::optional<float> x) -> std::optional<float> {
    if (!x) return std::nullopt;
    float f = (*x - b[0]) / std::max(b[2] - b[0], 0.001f);
    // This test has to come before the clamp, which would turn an infinite position into a page
    // edge and let NaN through.
    if (!std::isfinite(f)) return std::nullopt;
    // A position outside the page box is moved to the nearest edge: a top above the box gives 0,
    // the top of the page.
    return std::clamp(f, 0.0f, 1.0f);
  };
  auto fy_of = [&](std::optional<float> y) -> std::optional<float> {
    if (!y) return std::nullopt;
    float f = (b[3] - *y) / std::max(b[3] - b[1], 0.001f);
    if (!std::isfinite(f)) return std::nullopt;
    return std::clamp(f, 0.0f, 1.0f);
  };
  auto pos = [](std::optional<float> v) { return v ? coordinate(round2(*v)) : Json(nullptr); };
  // Scales a fraction to points, measured from the opposite edge when `invert` is set. An absent
  // coordinate stays absent.
  auto mul = [](std::optional<float> f, float s, bool invert) -> std::optional<float> {
    if (!f) return std::nullopt;
    return (invert ? 1 - *f : *f) * s;
  };
  const int r = page.rotation % 360;
  if (std::holds_alternative<model::DestView::Top>(view.value)) return std::nullopt;
  if (std::holds_alternative<model::DestView::Fit>(view.value)) return Json{{"fit", "Fit"}};
  if (const auto* xyz = std::get_if<model::DestView::Xyz>(&view.value)) {
    auto fx = fx_of(xyz->left), fy = fy_of(xyz->top);
    std::optional<float> left, top;
    // At 90 and 270 the axes change places: left comes from the user-space y and top from x. With
    // box [0, 0, 200, 100], shown size 100 by 200 and rotation 90, left 50 and top 80 give fx 0.25
    // and fy 0.2, so the report says left 80 and top 50. If the file gives only a top, the report
    // has only a left.
    switch (r) {
      case 90:
        left = mul(fy, W, true);
        top = mul(fx, H, false);
        break;
      case 180:
        left = mul(fx, W, true);
        top = mul(fy, H, true);
        break;
      case 270:
        left = mul(fy, W, false);
        top = mul(fx, H, true);
        break;
      default:
        left = mul(fx, W, false);
        top = mul(fy, H, false);
    }
    // Zoom is a factor, not a position, so neither rotation nor page size touches it.
    Json zoom = xyz->zoom && std::isfinite(*xyz->zoom) ? number(*xyz->zoom) : Json(nullptr);
    return Json{{"fit", "XYZ"}, {"left", pos(left)}, {"top", pos(top)}, {"zoom", zoom}};
  }
  if (const auto* fh = std::get_if<model::DestView::FitH>(&view.value)) {
    auto fy = fy_of(fh->top);
    std::optional<float> left, top;
    // A horizontal line in user space stands upright on a page turned by 90 or 270, so its
    // position is then reported as left and top stays null.
    switch (r) {
      case 90:
        left = mul(fy, W, true);
        break;
      case 180:
        top = mul(fy, H, true);
        break;
      case 270:
        left = mul(fy, W, false);
        break;
      default:
        top = mul(fy, H, false);
    }
    return Json{{"fit", "FitH"}, {"left", pos(left)}, {"top", pos(top)}};
  }
  if (const auto* fv = std::get_if<model::DestView::FitV>(&view.value)) {
    auto fx = fx_of(fv->left);
    std::optional<float> left, top;
    // The counterpart of the FitH case: on a page turned by 90 or 270 the vertical line lies flat
    // and is reported as top.
    switch (r) {
      case 90:
        top = mul(fx, H, false);
        break;
      case 180:
        left = mul(fx, W, true);
        break;
      case 270:
        top = mul(fx, H, true);
        break;
      default:
        left = mul(fx, W, false);
    }
    return Json{{"fit", "FitV"}, {"left", pos(left)}, {"top", pos(top)}};
  }
  // The other alternatives have returned by now. std::get throws if a further one is ever added to
  // the variant without a branch above.
  const auto& fr = std::get<model::DestView::FitR>(view.value);
  return Json{{"fit", "FitR"}, {"rect", rect_json(rect_to_view(page, fr.rect))}};
}

// Recurses once for each level of nesting, keeping the order of the bookmarks. A bookmark without
// a page gets null.
Json outline(const std::vector<model::OutlineItem>& items) {
  // Created as an array so that a bookmark without children has [] and not null.
  Json out = Json::array();
  for (const auto& item : items)
    out.push_back({{"children", outline(item.children)},
                   {"page", item.page ? Json(*item.page + 1) : Json(nullptr)},
                   {"title", item.title}});
  return out;
}

// Keeps list order but skips attachments whose source is not Named, so a position in the result
// need not match the position in `list`.
std::vector<std::string> document_attachment_keys(const std::vector<model::Attachment>& list) {
  std::vector<std::string> out;
  for (const auto& a : list)
    if (const auto* named = std::get_if<model::AttachmentSource::Named>(&a.source.value))
      out.push_back(named->key);
  return out;
}

// Spells a view out as text with its user-space numbers unconverted, for example "FitH { top:
// Some(700.0) }" or "FitV { left: None }". Doubled braces in the format strings print as single
// ones. The last branch takes whatever is not named before it and relies on a `rect` member.
std::string view_text(const model::DestView& view) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, model::DestView::Top>)
          return "Top";
        else if constexpr (std::is_same_v<V, model::DestView::Fit>)
          return "Fit";
        else if constexpr (std::is_same_v<V, model::DestView::Xyz>)
          return fmt::format("Xyz {{ left: {}, top: {}, zoom: {} }}", opt_text(v.left), opt_text(v.top),
                             opt_text(v.zoom));
        else if constexpr (std::is_same_v<V, model::DestView::FitH>)
          return fmt::format("FitH {{ top: {} }}", opt_text(v.top));
        else if constexpr (std::is_same_v<V, model::DestView::FitV>)
          return fmt::format("FitV {{ left: {} }}", opt_text(v.left));
        else
          return fmt::format("FitR {{ rect: [{}, {}, {}, {}] }}", float_text(v.rect[0]),
                             float_text(v.rect[1]), float_text(v.rect[2]), float_text(v.rect[3]));
      },
      view.value);
}

// Every top-level key is set on every call, with null or an empty list where the document has
// nothing, so callers can read a key without testing for it first.
Json info(const quarn_engine::document::Document& document) {
  const auto& d = document.info();
  Json out = Json::object();
  out["security"] = {{"protected", false}};
  out["document"] = summary(document);
  out["pdf_version"] = d.version;
  out["file_size"] = d.file_size;
  out["title"] = text(d.title);
  out["author"] = text(d.author);
  out["subject"] = text(d.subject);
  out["keywords"] = text(d.keywords);
  out["creator"] = text(d.creator);
  out["producer"] = text(d.producer);
  Json custom = Json::array();
  for (const auto& [name, value] : d.custom_info) custom.push_back({{"name", name}, {"value", value}});
  out["custom"] = std::move(custom);
  out["tagged"] = d.tagged;
  out["has_javascript"] = d.has_javascript;
  if (d.open_action) {
    // Stays null when the target page does not exist or the view is Top. The page number is
    // reported in both cases.
    Json dest = nullptr;
    if (d.open_action->page < d.pages.size())
      if (auto made = destination(d.open_action->view, d.pages[d.open_action->page])) dest = std::move(*made);
    out["open_destination"] = {{"destination", dest}, {"page", d.open_action->page + 1}};
  } else {
    out["open_destination"] = nullptr;
  }
  // Three outcomes: null when the model holds no value, otherwise "dynamic" or "static".
  out["xfa"] = d.xfa_dynamic ? Json(*d.xfa_dynamic ? "dynamic" : "static") : Json(nullptr);
  if (const auto& laid = document.xfa_report())
    out["xfa_layout"] = {{"fields", laid->fields}, {"pages", laid->page_count}, {"warnings", laid->warnings}};
  else
    out["xfa_layout"] = nullptr;
  out["xfa_scripts_off"] = document.scripts_stopped();
  out["xfa_warnings"] = document.xfa_warnings();
  Json pages = Json::array();
  for (std::size_t i = 0; i < d.pages.size(); ++i)
    pages.push_back({{"height", number(d.pages[i].size[1])},
                     {"label", d.pages[i].label},
                     {"page", i + 1},
                     {"rotation", d.pages[i].rotation},
                     {"width", number(d.pages[i].size[0])}});
  out["pages"] = std::move(pages);
  out["outline"] = outline(d.outline);
  out["outline_more"] = d.outline_truncated;
  Json annotations = Json::array();
  for (const auto& a : d.annotations) {
    // A page index past the end counts as unrotated here, and view_rect_json then leaves the
    // rectangle in user space, so the annotation is still listed.
    std::uint16_t rotation = a.page < d.pages.size() ? d.pages[a.page].rotation : 0;
    annotations.push_back({{"author", text(a.author)},
                           {"contents", text(a.contents)},
                           {"in_reply_to", text(a.reply_to_name)},
                           {"modified", text(a.modified)},
                           {"name", text(a.name)},
                           {"page", a.page + 1},
                           {"rect", view_rect_json(d, a.page, a.shown_rect(rotation))},
                           {"type", a.subtype}});
  }
  out["annotations"] = std::move(annotations);
  // Indexed by the numeric value of the field kind, so the order must follow the enum and a new
  // kind needs its entry at the same position.
  static constexpr const char* kinds[] = {"Text",  "CheckBox", "Radio",     "PushButton",
                                          "Combo", "List",     "Signature", "Unknown"};
  Json fields = Json::array();
  for (const auto& f : d.fields)
    fields.push_back({{"has_actions", f.has_actions},
                      {"kind", kinds[static_cast<int>(f.kind)]},
                      {"name", f.name},
                      {"page", f.page ? Json(*f.page + 1) : Json(nullptr)},
                      {"tooltip", text(f.tooltip)},
                      {"value", text(f.value)}});
  out["fields"] = std::move(fields);
  Json links = Json::array();
  for (const auto& l : d.links) {
    Json target = std::visit(
        [&](const auto& t) -> Json {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, model::LinkTarget::GoTo>)
            return Json{{"page", t.dest.page + 1}};
          else if constexpr (std::is_same_v<T, model::LinkTarget::Uri>)
            return Json{{"uri", t.uri}};
          else if constexpr (std::is_same_v<T, model::LinkTarget::Layers>) {
            Json changes = Json::array();
            static constexpr const char* states[] = {"on", "off", "toggle"};
            for (const auto& c : t.changes) {
              // Layers are matched by id and reported by name, the first match winning. An id that
              // no layer has leaves the name null but keeps the change.
              Json name = nullptr;
              for (const auto& layer : d.layers)
                if (layer.id == c.layer) {
                  name = layer.name;
                  break;
                }
              // Actions 0 and 1 read "on" and "off"; 2 and anything above it read "toggle", which
              // keeps larger values inside the table.
              changes.push_back({{"layer", name}, {"state", states[std::min<int>(c.action, 2)]}});
            }
            return Json{{"layers", std::move(changes)}, {"preserve_rb", t.preserve_rb}};
          } else if constexpr (std::is_same_v<T, model::LinkTarget::Remote>) {
            // The target page lies in another document whose box and rotation are not in this
            // model, so the view is given as text and not converted by destination().
            Json dest = std::visit(
                [](const auto& r) -> Json {
                  using R = std::decay_t<decltype(r)>;
                  if constexpr (std::is_same_v<R, model::RemoteDestination::Unspecified>)
                    return Json{{"kind", "default"}};
                  else if constexpr (std::is_same_v<R, model::RemoteDestination::Named>)
                    return Json{{"kind", "named"}, {"name", r.name}};
                  else
                    return Json{{"kind", "page"}, {"page", r.page + 1}, {"view", view_text(r.view)}};
                },
                t.dest.value);
            return Json{{"action", t.launch ? "Launch" : "GoToR"},
                        {"destination", std::move(dest)},
                        {"new_window", t.new_window ? Json(*t.new_window) : Json(nullptr)},
                        {"remote_document", t.file}};
          } else {
            return Json{{"other", t.kind}};
          }
        },
        l.target.value);
    links.push_back({{"page", l.page + 1},
                     {"rect", view_rect_json(d, l.page, l.rect)},
                     {"target", std::move(target)}});
  }
  out["links"] = std::move(links);
  Json layers = Json::array();
  for (const auto& l : d.layers)
    layers.push_back({{"initial", l.default_visible}, {"name", l.name}, {"visible", l.visible}});
  out["layers"] = std::move(layers);
  // Indexed by the numeric value of the style, so the order here must follow that enum as well.
  static constexpr const char* styles[] = {"Split", "Blinds", "Box",  "Wipe",  "Dissolve", "Glitter",
                                           "R",     "Fly",    "Push", "Cover", "Uncover",  "Fade"};
  // Direction and style are reported only when their companion flag is set too; a value present
  // without its flag comes out as null.
  Json transitions = Json::array();
  for (const auto& t : d.transitions)
    transitions.push_back({{"direction", t.direction && t.direction_given ? Json(*t.direction) : Json(nullptr)},
                           {"display", number(t.duration)},
                           {"duration", number(t.effect_duration)},
                           {"horizontal", t.horizontal},
                           {"inward", t.inward},
                           {"opaque", t.opaque_backdrop},
                           {"page", t.page + 1},
                           {"scale", number(t.fly_scale)},
                           {"style", t.style && t.style_named ? Json(styles[static_cast<int>(*t.style)])
                                                               : Json(nullptr)}});
  out["transitions"] = std::move(transitions);
  Json attachments = Json::array();
  for (const auto& a : d.attachments)
    attachments.push_back({{"description", text(a.description)},
                           {"name", a.name},
                           {"size", a.size ? Json(*a.size) : Json(nullptr)}});
  out["attachments"] = std::move(attachments);
  Json fonts = Json::array();
  for (const auto& f : d.fonts)
    fonts.push_back({{"embedded", f.embedded},
                     {"encoding", text(f.encoding)},
                     {"kind", f.subtype},
                     {"name", f.name},
                     {"subset", f.subset},
                     {"substitute", text(f.substitute)},
                     {"substitution", text(f.reason)}});
  out["fonts"] = std::move(fonts);
  out["warnings"] = d.warnings;
  out["repairs"] = document.repair_log();
  return out;
}

}  // namespace quarn_automation::json
