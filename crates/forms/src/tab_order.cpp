#include "quarn_forms/tab_order.hpp"

#include "quarn_model/page_tree.hpp"

namespace quarn_forms::tab_order {

std::optional<TabOrder> of_page(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef page) {
  auto object = document.get(page);
  const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
  const auto* tabs = dict ? dict->get("Tabs") : nullptr;
  if (!tabs) return std::nullopt;
  // The resolved object must outlive the name that points into it.
  auto held = document.resolve(*tabs);
  auto name = held->as_name();
  if (!name || name->size() != 1) return std::nullopt;
  switch ((*name)[0]) {
    case 'R': return TabOrder::Rows;
    case 'C': return TabOrder::Columns;
    case 'S': return TabOrder::Structure;
    default: return std::nullopt;
  }
}

std::vector<std::optional<TabOrder>> tab_orders(const quarn_cos::document::Document& document) {
  std::vector<std::optional<TabOrder>> out;
  for (const auto& page : quarn_model::pages(document)) out.push_back(of_page(document, page.id));
  return out;
}

}  // namespace quarn_forms::tab_order
