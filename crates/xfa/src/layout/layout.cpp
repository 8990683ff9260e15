// The one entry into the form layout.
#include "quarn_xfa/layout/layout.hpp"

#include "quarn_xfa/layout/layouter.hpp"
#include "shared.hpp"

namespace quarn_xfa::layout {

// The order matters: values are collected and a first page is opened before the root is flowed,
// page minimums are met afterwards, and the first failure ends the run with its error.
std::expected<items::Form, XfaError> layout(const model::Template& form, const std::optional<data::DataNode>& data) {
  const model::Subform& root = form.root;
  std::vector<model::PageArea> areas;
  if (root.page_set && !root.page_set->page_areas.empty())
    areas = root.page_set->page_areas;
  else
    areas.push_back(default_page_area());

  Layouter run(form, std::move(areas), data ? &*data : nullptr);
  common::collect_values({model::Box<model::Subform>(root)}, run.values, 0);
  if (auto first = run.new_page_of(run.choose_page_area()); !first) return std::unexpected(first.error());

  const model::Presence presence = root.common.presence;
  if (presence == model::Presence::Visible || presence == model::Presence::Invisible) {
    const model::Node node = model::Box<model::Subform>(root);
    if (auto flowed = run.flow_subform(node, std::nullopt, base_context(), 0, 0); !flowed)
      return std::unexpected(flowed.error());
  }
  // An area with min 2 and one use so far gets one more page here, after the flow has taken what
  // it needed.
  for (std::size_t i = 0; i < run.page_areas.size(); ++i)
    while (run.page_area_uses[i] < run.page_areas[i].min)
      if (auto extra = run.new_page_of(i); !extra) return std::unexpected(extra.error());
  // size_of answers with fallback sizes once step() refuses, so a run over the budget must fail
  // here rather than return pages built on them.
  if (run.steps > kMaxSteps) return std::unexpected(shared::too_deep());

  // The total is final only now, after the extra pages above.
  const std::string count = std::to_string(run.pages.size());
  for (items::Page& page : run.pages) fill_page_count(page.items, count);
  items::Form out;
  out.pages = std::move(run.pages);
  out.warnings = run.take_warnings();
  out.fields = static_cast<std::uint32_t>(run.fields_drawn);
  return out;
}

}  // namespace quarn_xfa::layout
