#pragma once
// Shorthands the template tests share: a template body parsed whole, and one
// element parsed on its own for the element readers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/parse.hpp"

namespace xfa_test {

namespace model = quarn_xfa::model;

// The parse of a template whose root subform holds `body`.
inline quarn_xfa::parse::Parsed parse_root(std::string_view body, std::string_view root_attrs = "name=\"form1\"") {
  const std::string text = quarn_testkit::xfa::template_packet("<subform " + std::string(root_attrs) + ">" +
                                                               std::string(body) + "</subform>");
  auto parsed = quarn_xfa::parse::parse(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
  if (!parsed) return {};
  return std::move(*parsed);
}

// One element, parsed on its own.
inline std::unique_ptr<quarn_xfa::parse::Element> element(std::string_view xml) {
  auto tree = quarn_xfdf::xml::parse(xml, 100000);
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error());
  if (!tree) return std::make_unique<quarn_xfa::parse::Element>();
  return std::move(*tree);
}

template <typename T>
const T& as(const model::Node& node) {
  const auto* boxed = std::get_if<model::Box<T>>(&node);
  if (!boxed) {
    ADD_FAILURE() << "the node is of another kind";
    static const T empty{};
    return empty;
  }
  return **boxed;
}

// The field that a template body of one field gives.
inline model::Field field_of(std::string_view field_xml, quarn_xfa::parse::Warnings* warnings = nullptr) {
  quarn_xfa::parse::Warnings sink;
  auto e = element(field_xml);
  auto f = quarn_xfa::parse::parse_field(*e, warnings ? *warnings : sink);
  return f;
}

}  // namespace xfa_test
