/*
 * Turns a transition request into a /Trans dictionary and a /Dur value and puts them on the chosen
 * pages. set_transition has check find the style's row in kStyles and reject bad numbers; build
 * then uses the same row to decide which keys that style may carry. The request, the page tree and
 * the page indices are all checked before the first page is changed, so a rejected request leaves
 * the document as it was.
 */
#include "quarn_organize/transition.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/page_index.hpp"
#include "quarn_platform/quote.hpp"

namespace quarn_organize::transition {

namespace {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// What each style writes beyond /Type, /S and /D; the order is also the one
// the unknown-style message lists.
struct StyleKeys {
  // Matched byte for byte against the requested style and written unchanged as /S, so it has to be
  // the exact PDF name.
  std::string_view name;
  bool dimension;  // /Dm
  bool motion;     // /M
  bool direction;  // /Di
  bool fly;        // /SS and /B, and /Di /None without a direction
};

constexpr std::array<StyleKeys, 12> kStyles{{
    {"Split", true, true, false, false},
    {"Blinds", true, false, false, false},
    {"Box", false, true, false, false},
    {"Wipe", false, false, true, false},
    {"Dissolve", false, false, false, false},
    {"Glitter", false, false, true, false},
    {"R", false, false, false, false},
    {"Fly", false, true, true, true},
    {"Push", false, false, true, false},
    {"Cover", false, false, true, false},
    {"Uncover", false, false, true, false},
    {"Fade", false, false, false, false},
}};

constexpr std::array<std::uint16_t, 5> kDirections{0, 90, 180, 270, 315};

// Case matters: "fade" does not find "Fade". The pointer leads into the static table and stays
// valid after the return; null means the style is unknown.
const StyleKeys* style_of(std::string_view name) {
  for (const auto& s : kStyles)
    if (s.name == name) return &s;
  return nullptr;
}

std::string style_list() {
  std::string out;
  for (const auto& s : kStyles) {
    if (!out.empty()) out += ", ";
    out += s.name;
  }
  return out;
}

// Zero or more, finite; -0 passes since it compares equal to 0.
bool seconds_ok(float value) {
  return std::isfinite(value) && value >= 0;
}

// Values are checked even when the chosen style does not write them, so a fly_scale of 0 fails a
// "Fade" request too.
std::expected<const StyleKeys*, OrganizeError> check(const Transition& t) {
  const StyleKeys* style = style_of(t.style);
  if (!style)
    return std::unexpected(OrganizeError(
        "unknown transition style " + quarn_platform::quote::quoted(t.style) + "; one of " + style_list()));
  if (!seconds_ok(t.duration))
    return std::unexpected(OrganizeError("the transition duration must be zero or more seconds"));
  if (t.direction) {
    bool known = false;
    for (auto d : kDirections) known = known || *t.direction == d;
    if (!known)
      return std::unexpected(OrganizeError("the direction must be one of [0, 90, 180, 270, 315] degrees"));
  }
  if (!std::isfinite(t.fly_scale) || !(t.fly_scale > 0))
    return std::unexpected(OrganizeError("the Fly scale must be more than zero"));
  return style;
}

// Values equal to the format's defaults are left out.
Dict build(const Transition& t, const StyleKeys& style) {
  Dict d;
  d.set("Type", Object::name("Trans"));
  d.set("S", Object::name(style.name));
  // One second is the default: 1.0 writes no /D, while 0.5 writes /D 0.5.
  if (t.duration != 1.0f) d.set("D", Object::real(static_cast<double>(t.duration)));
  if (style.dimension && !t.horizontal) d.set("Dm", Object::name("V"));
  if (style.motion && !t.inward) d.set("M", Object::name("O"));
  if (style.direction) {
    // Direction 0 is the default and writes nothing, while 270 writes /Di 270. Without a
    // direction, Fly has to write the name /None, because a missing /Di would be read as 0.
    if (t.direction) {
      if (*t.direction != 0) d.set("Di", Object(static_cast<std::int64_t>(*t.direction)));
    } else if (style.fly) {
      d.set("Di", Object::name("None"));
    }
  }
  if (style.fly) {
    if (t.fly_scale != 1.0f) d.set("SS", Object::real(static_cast<double>(t.fly_scale)));
    if (t.opaque) d.set("B", Object(true));
  }
  return d;
}

}  // namespace

Transition Transition::named(std::string style) {
  Transition t;
  t.style = std::move(style);
  // Set to 0 rather than left empty, which matters for "Fly": an empty direction would make build
  // write /Di /None.
  t.direction = 0;
  return t;
}

std::expected<void, OrganizeError> set_transition(quarn_cos::document::Document& document,
                                                  const std::vector<std::size_t>& pages,
                                                  const TransitionSpec& spec) {
  // Stays empty when the spec holds no transition, which tells the page loop to remove /Trans.
  std::optional<Dict> trans;
  if (spec.transition) {
    auto style = check(*spec.transition);
    if (!style) return std::unexpected(style.error());
    trans = build(*spec.transition, **style);
  }
  if (spec.display_time && !seconds_ok(*spec.display_time))
    return std::unexpected(OrganizeError("the display time must be zero or more seconds"));

  const auto list = walk(document);
  if (!list) return std::unexpected(list.error());
  if (auto ok = check_page_indices(pages, list->size()); !ok) return ok;

  for (std::size_t index : pages) {
    const auto ref = (*list)[index].first;
    // Both keys are either set or removed, so the spec describes the complete result: a page's
    // earlier /Dur does not survive a spec without a display time.
    auto stored = document.update_dict(ref.num, ref.generation, [&](Dict& page) {
      if (trans) {
        page.set("Trans", Object(*trans));
      } else {
        page.remove("Trans");
      }
      if (spec.display_time) {
        page.set("Dur", Object::real(static_cast<double>(*spec.display_time)));
      } else {
        page.remove("Dur");
      }
    });
    if (!stored) return std::unexpected(OrganizeError::cos(stored.error()));
  }
  return {};
}

}  // namespace quarn_organize::transition
