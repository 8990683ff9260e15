/*
 * Turns elements and attribute strings into the plain values the template readers work with: child
 * elements, gathered text, lengths in points, scale factors and presence states. Nothing here
 * warns; unreadable input gives none or a default, and the caller goes on from there. text_of
 * relies on gather, which walks the tree in document order up to a size limit, and trimmed_text
 * builds on text_of and so shares that limit.
 */
#include <cmath>

#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/parse.hpp"
#include "reading.hpp"
#include "text.hpp"

namespace quarn_xfa::parse {

namespace {

constexpr std::size_t kTextLimit = 1'048'576;

const Element* as_element(const quarn_xfdf::xml::Node& node) {
  if (const auto* e = std::get_if<std::unique_ptr<Element>>(&node)) return e->get();
  return nullptr;
}

// Appends the text nodes below `element`; false once the limit was reached.
bool gather(const Element& element, std::string& out) {
  // An explicit stack: the tree may be as deep as the reader allows.
  std::vector<std::pair<const Element*, std::size_t>> stack{{&element, 0}};
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    if (next >= at->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index must advance before the push below, which may move the stack's storage and leave
    // at and next dangling. It also lets the walk resume behind a child once its subtree is done.
    const auto& node = at->children[next++];
    if (const Element* e = as_element(node)) {
      stack.emplace_back(e, 0);
    } else if (const auto* t = std::get_if<quarn_xfdf::xml::Text>(&node)) {
      out += t->text;
      if (out.size() > kTextLimit) {
        // Keep the character that begins before the limit whole.
        std::size_t cut = kTextLimit;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        // A three-byte character starting one byte before the limit is kept whole, so the text
        // ends two bytes past it. When a character starts right at the limit, the cut falls there.
        const auto step = quarn_platform::utf8::decode(out, cut);
        out.resize(cut + (cut < kTextLimit ? step.len : 0));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

const Element* child(const Element& element, std::string_view name) { return element.first_child(name); }

std::vector<const Element*> children(const Element& element, std::string_view name) {
  std::vector<const Element*> out;
  for (const auto& node : element.children) {
    if (const Element* e = as_element(node); e && e->name == name) out.push_back(e);
  }
  return out;
}

// Text cut at the limit is returned like complete text, as the result of gather is not passed on.
std::string text_of(const Element& element) {
  std::string out;
  gather(element, out);
  return out;
}

// Splits at the first letter or percent sign and converts to points: "2in" gives 144, and a bare
// "10" counts as points. Exponents are not understood: "1e3" splits into 1 and the unknown unit
// "e3", which gives none.
std::optional<double> measure(std::string_view s) {
  s = text::trim(s);
  std::size_t split = 0;
  while (split < s.size()) {
    const char c = s[split];
    if (c == '%' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) break;
    ++split;
  }
  const auto number = text::read_float(text::trim(s.substr(0, split)));
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const std::string_view unit = text::trim(s.substr(split));
  double per = 0;
  if (unit.empty() || unit == "pt") per = 1;
  else if (unit == "in") per = 72;
  else if (unit == "cm") per = 28.346456692913385;
  else if (unit == "mm") per = 2.834645669291339;
  else if (unit == "pc") per = 12;
  else if (unit == "px") per = 0.75;
  else return std::nullopt;
  return std::clamp(*number * per, -100000.0, 100000.0);
}

// Turns a percentage into a factor, with or without the sign: "150%" and "150" give 1.5. Zero is
// raised to 0.01, while negative values, including -0, give none.
std::optional<double> scale(std::string_view s) {
  s = text::trim(s);
  while (s.ends_with('%')) s.remove_suffix(1);
  s = text::trim(s);
  const auto value = text::read_float(s);
  if (!value || !std::isfinite(*value) || std::signbit(*value)) return std::nullopt;
  return std::clamp(*value / 100.0, 0.01, 10.0);
}

namespace detail {

model::Presence presence_of(std::optional<std::string_view> value) {
  if (!value) return model::Presence::Visible;
  const std::string_view t = text::trim(*value);
  if (t == "invisible") return model::Presence::Invisible;
  if (t == "hidden") return model::Presence::Hidden;
  if (t == "inactive") return model::Presence::Inactive;
  return model::Presence::Visible;
}

std::optional<std::string> trimmed_text(const Element* element) {
  if (!element) return std::nullopt;
  const std::string all = text_of(*element);
  const std::string_view t = text::trim(all);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace detail

}  // namespace quarn_xfa::parse
