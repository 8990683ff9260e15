#include "quarn_forms/tab_order.hpp"

#include <fmt/format.h>

#include "quarn_model/page_tree.hpp"

namespace quarn_forms::tab_order {

std::optional<TabOrder> of_page(const quarn_cos::document::Document& document,
                                quarn_cos::object::ObjRef page) {
  auto object = document.get(page);
  const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
  const auto* tabs = dict ? dict->get("Tabs") : nullptr;
  if (!tabs) return std::nullopt;
  // The resolved object must outlive the name that points into it.
  auto held = document.resolve(*tabs);
  auto name = held->as_name();
  if (!name || name->size() != 1) return std::nullopt;
  switch ((*name)[0]) {
    case 'R':
      return TabOrder::Rows;
    case 'C':
      return TabOrder::Columns;
    case 'S':
      return TabOrder::Structure;
    default:
      return std::nullopt;
  }
}

std::expected<void, FormError> set_tab_order(quarn_cos::document::Document& document,
                                             const std::vector<std::size_t>& pages,
                                             std::optional<TabOrder> order) {
  using quarn_cos::object::Object;
  auto all = quarn_model::pages(document);
  for (auto index : pages) {
    if (index >= all.size())
      return std::unexpected(FormError(fmt::format("page {} does not exist", index + 1)));
    auto ref = all[index].id;
    auto object = document.get(ref);
    Object copy = object ? *object : Object();
    auto* dict = copy.dict_or_stream_dict_mut();
    if (!dict) {
      return std::unexpected(
          FormError(fmt::format("object {} {} R is not a dictionary", ref.num, ref.generation)));
    }
    if (order) {
      const char* name = *order == TabOrder::Rows ? "R" : *order == TabOrder::Columns ? "C" : "S";
      dict->set("Tabs", Object::name(name));
    } else {
      dict->remove("Tabs");
    }
    if (auto stored = document.set_existing(ref.num, ref.generation, std::move(copy)); !stored) {
      return std::unexpected(FormError(stored.error().message()));
    }
  }
  return {};
}

std::vector<std::optional<TabOrder>> tab_orders(const quarn_cos::document::Document& document) {
  std::vector<std::optional<TabOrder>> out;
  for (const auto& page : quarn_model::pages(document)) out.push_back(of_page(document, page.id));
  return out;
}

}  // namespace quarn_forms::tab_order
