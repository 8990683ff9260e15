/*
 * Parses text as XML and, if that fails, tries once more with it wrapped by data::merge's start
 * and end; when both attempts fail, the first one's error is returned.
 */
#include "xdp_tree.hpp"

#include "quarn_xfa/data/merge.hpp"

namespace quarn_xfa::xdp {

std::expected<std::unique_ptr<quarn_xfdf::xml::Element>, std::string> parse(std::string_view text,
                                                                            std::size_t max_nodes) {
  auto tree = quarn_xfdf::xml::parse(text, max_nodes);
  if (tree) return tree;
  const std::string wrapped = data::merge::wrap_start() + std::string(text) + std::string(data::merge::kWrapEnd);
  if (auto second = quarn_xfdf::xml::parse(wrapped, max_nodes)) return second;
  return tree;
}

}  // namespace quarn_xfa::xdp
