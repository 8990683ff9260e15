// Rich text: the small XHTML of exData values as paragraphs of styled runs.
// Only what the layout uses is kept; other markup is looked through to its
// text.

#include <memory>

#include "quarn_xfa/parse.hpp"
#include "reading.hpp"
#include "text.hpp"

namespace quarn_xfa::parse {

using detail::attr;

namespace {

// The root counts as depth 0; the contents of elements nested deeper than this are dropped, text
// included.
constexpr std::size_t kMaxRichDepth = 64;

// The style in force at one point of the walk. Each element works on its own copy, so changes
// reach its descendants but not its siblings. A member left at none was not set by the markup, and
// runs share one link string through the pointer.
struct RichStyle {
  std::optional<double> size;
  std::optional<double> horizontal_scale;
  std::shared_ptr<const std::string> link;
  std::optional<bool> bold, italic, underline;
};

// The two vectors run in parallel, one flag per paragraph, so paragraphs must be added through
// open.
struct Walk {
  std::vector<model::Paragraph> paragraphs;
  std::vector<bool> opened_by_br;

  void open(std::optional<model::HAlign> align, bool by_br) {
    paragraphs.push_back({{}, align});
    opened_by_br.push_back(by_br);
  }
  void push_run(model::Run run) {
    // Text before the first p or br has no paragraph yet and gets one without alignment.
    if (paragraphs.empty()) open(std::nullopt, false);
    paragraphs.back().runs.push_back(std::move(run));
  }
};

// Calls `f(name, value)` for each "name: value" declaration, both trimmed.
template <typename F>
void declarations(std::string_view style, F&& f) {
  std::size_t at = 0;
  // A trailing semicolon leaves an empty last piece, which has no colon and is passed over.
  while (at <= style.size()) {
    const std::size_t semi = style.find(';', at);
    const std::string_view decl = style.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
    if (const std::size_t colon = decl.find(':'); colon != std::string_view::npos) {
      f(text::trim(decl.substr(0, colon)), text::trim(decl.substr(colon + 1)));
    }
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
}

// Numeric weights count as bold from 600 up: "700" does, "500" does not.
bool heavy(std::string_view weight) {
  if (weight == "bold") return true;
  const auto n = text::read_unsigned(weight);
  return n && *n <= UINT32_MAX && *n >= 600;
}

// Starts from the inherited style and overwrites what the declarations name, so the last of
// several equal names wins.
RichStyle styled(RichStyle style, std::optional<std::string_view> value) {
  if (!value) return style;
  declarations(*value, [&](std::string_view name, std::string_view v) {
    if (name == "font-size") {
      const auto size = measure(v);
      // An unusable font-size clears the inherited size instead of keeping it.
      style.size = size && *size > 0 ? size : std::nullopt;
    } else if (name == "font-style") {
      style.italic = v == "italic" || v == "oblique";
    } else if (name == "font-weight") {
      style.bold = heavy(v);
    } else if (name == "text-decoration") {
      style.underline = v.find("underline") != std::string_view::npos;
    } else if (name == "xfa-font-horizontal-scale") {
      style.horizontal_scale = scale(v);
    }
  });
  return style;
}

std::optional<model::HAlign> paragraph_align(std::optional<std::string_view> value) {
  std::optional<model::HAlign> align;
  if (!value) return align;
  declarations(*value, [&](std::string_view name, std::string_view v) {
    // Once an alignment is found, later declarations are ignored, the reverse of styled.
    if (!align && name == "text-align") align = model::HAlign::parse(v);
  });
  return align;
}

model::Run run_of(const RichStyle& style, std::string text) {
  model::Run run;
  run.size = style.size;
  run.horizontal_scale = style.horizontal_scale;
  run.text = std::move(text);
  run.link = style.link;
  run.bold = style.bold;
  run.italic = style.italic;
  run.underline = style.underline;
  return run;
}

// Adds paragraphs and runs to out in document order, handing the style down by reference and the
// depth by value.
void walk(const Element& element, const RichStyle& style, Walk& out, std::size_t depth) {
  if (depth > kMaxRichDepth) return;
  for (const auto& node : element.children) {
    if (const auto* t = std::get_if<quarn_xfdf::xml::Text>(&node)) {
      out.push_run(run_of(style, t->text));
      continue;
    }
    const auto* boxed = std::get_if<std::unique_ptr<Element>>(&node);
    if (!boxed) continue;  // comments and processing instructions
    const Element& e = **boxed;
    const std::string_view name = e.name;
    if (name == "p") {
      const auto css = attr(e, "style");
      out.open(paragraph_align(css), false);
      walk(e, styled(style, css), out, depth + 1);
      // Text following the p must not join it, so a fresh paragraph is opened. If it stays empty,
      // parse_rich drops it.
      out.open(std::nullopt, false);
      continue;
    }
    if (name == "br") {
      // Marked as opened by a break so that parse_rich can keep it as a blank line even without
      // content.
      out.open(std::nullopt, true);
      continue;
    }
    const bool inline_style = name == "b" || name == "i" || name == "u" || name == "a" || name == "span" ||
                              name == "font" || name == "div";
    // Other elements pass on the parent's style unchanged; their own style attribute is not read.
    if (!inline_style) {
      walk(e, style, out, depth + 1);
      continue;
    }
    RichStyle next = styled(style, attr(e, "style"));
    // Applied after the style attribute, so the tag wins: a b element with font-weight 400 is
    // still bold.
    if (name == "b") next.bold = true;
    if (name == "i") next.italic = true;
    if (name == "u") next.underline = true;
    if (name == "a") {
      if (auto href = attr(e, "href")) {
        if (auto target = text::trim(*href); !target.empty()) next.link = std::make_shared<const std::string>(target);
      }
    }
    // The embed becomes a run without text, placed before the runs of the element's own content.
    if (auto embed = attr(e, "embed")) {
      std::string_view reference = *embed;
      while (reference.starts_with('#')) reference.remove_prefix(1);
      model::Run run = run_of(next, {});
      run.embed = std::string(reference);
      out.push_run(std::move(run));
    }
    walk(e, next, out, depth + 1);
  }
}

// Blank text does not count as content, but an embed does although its run has no text.
bool has_content(const model::Paragraph& p) {
  for (const auto& run : p.runs) {
    if (run.embed || !text::trim(run.text).empty()) return true;
  }
  return false;
}

}  // namespace

// Filters what the walk produced. A paragraph A, two breaks and a paragraph B give A, two blank
// lines and B: the empty paragraph opened after A is dropped, those from the breaks stay. Blank
// paragraphs at the end are removed whatever opened them.
model::RichText parse_rich(const Element& root) {
  Walk w;
  walk(root, RichStyle{}, w, 0);
  model::RichText rich;
  for (std::size_t i = 0; i < w.paragraphs.size(); ++i) {
    if (has_content(w.paragraphs[i]) || w.opened_by_br[i]) rich.paragraphs.push_back(std::move(w.paragraphs[i]));
  }
  while (!rich.paragraphs.empty() && !has_content(rich.paragraphs.back())) rich.paragraphs.pop_back();
  return rich;
}

}  // namespace quarn_xfa::parse
