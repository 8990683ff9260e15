#pragma once
// The XFA template parser: the XDP text of a form into the template model.
// Lenient: apart from the few fatal conditions of `parse`, what is missing or
// malformed falls back to a default, and a few problems become warning
// sentences beside the result. Names are compared by local name, exactly.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_xfa/error.hpp"
#include "quarn_xfa/model.hpp"
#include "quarn_xfdf/xml.hpp"

namespace quarn_xfa::parse {

// The element tree the project's XML reader builds.
using Element = quarn_xfdf::xml::Element;
using Warnings = std::vector<std::string>;

// Deepest element nesting the template reader accepts.
inline constexpr std::size_t kMaxXmlDepth = 1024;
// XML nodes the template reader builds at most.
inline constexpr std::size_t kMaxNodes = 2'000'000;
// Containers deeper than this are left out of the model.
inline constexpr std::size_t kMaxContainerDepth = 64;

struct Parsed {
  model::Template form;
  Warnings warnings;  // in the order they arose
};

// TemplateUnreadable for: nesting past 1024, XML the reader refuses (a
// document type declaration among it), no template element, no root subform.
std::expected<Parsed, XfaError> parse(std::string_view xdp);

model::Subform parse_subform(const Element& element, Warnings& warnings, std::size_t depth);
model::PageSet parse_page_set(const Element& element, Warnings& warnings, std::size_t depth);
// A container, or none for anything else or past the depth limit.
std::optional<model::Node> parse_node(const Element& element, Warnings& warnings, std::size_t depth);
void collect_page_roles(const std::vector<model::Node>& nodes,
                        std::vector<std::pair<std::string, model::PageRole>>& roles, std::size_t depth);

// Saved form state: `element`'s children restore presence, access and caption
// text of the same-named `nodes`, the n-th of a name the n-th.
void apply_saved_state(std::vector<model::Node>& nodes, const Element& element, std::size_t depth);

model::Field parse_field(const Element& field, Warnings& warnings);
model::Value parse_value(const Element* value, Warnings& warnings);
std::vector<model::Script> parse_events(const Element& container);
model::Script parse_script(const Element& script, std::string activity);

model::Common parse_common(const Element& container);
model::Margin parse_margin(const Element* margin);
std::optional<model::Border> parse_border(const Element* border);
model::Edge parse_edge(const Element& edge);
std::array<model::Corner, 4> parse_corners(const Element& border);
std::optional<model::Color> parse_fill(const Element* fill);
std::optional<model::Color> parse_color(const Element* color);
model::Font parse_font(const Element* font);
model::Para parse_para(const Element* para);

// The rich-text root: exData's body child, or exData itself.
model::RichText parse_rich(const Element& root);

// Template reading helpers. They never fail; what does not read gives none.
const Element* child(const Element& element, std::string_view name);
std::vector<const Element*> children(const Element& element, std::string_view name);
// All text nodes inside, in document order, cut at about 1 MiB.
std::string text_of(const Element& element);
// A length in points ("12", "1in", "2.54cm", "10mm", "1pc", "4px").
std::optional<double> measure(std::string_view text);
// A percentage as a factor: "150%" and "150" give 1.5; clamped to 0.01..10.
std::optional<double> scale(std::string_view text);

}  // namespace quarn_xfa::parse
