#pragma once
// What the calculation-order tool keeps per document view and shares with
// the page: the field whose reads are shown, the listing built once per
// document change, and the panel's drag. The tool's behaviour (building
// the listing, the panel, the page layer) lives in tools/calc_order_ui.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_forms/calc_order.hpp"

namespace quarn_desktop::tool_states::calc_order {

// A field to show the reads of: its full name, and the object when known.
struct Focus {
  std::string name;
  std::optional<quarn_cos::object::ObjRef> object;
  bool operator==(const Focus&) const = default;
};

// Row status, worst issue first.
enum class RowStatus : std::uint8_t { Ok = 0, Missing = 1, TooEarly = 2, Loop = 3 };

struct ListedRow {
  std::string value;    // one line
  std::string formula;  // one line
  bool is_script = false;
  RowStatus status = RowStatus::Ok;
};

// One "reads" edge for the page: `field` reads `reads`.
struct Link {
  std::string reads;
  std::string field;
  quarn_cos::object::ObjRef field_ref;
  // 0 plain read, 2 the read field calculates later, 3 part of a loop.
  std::uint32_t kind = 0;
};

// The links stop here: a form with thousands of fields reading a parent of
// thousands more would otherwise make the page drawing quadratic.
inline constexpr std::size_t kMaxLinks = 20000;

// Built once per document change and shared read-only with the page.
struct Listed {
  quarn_forms::calc_order::CalculationOrder order;
  std::vector<ListedRow> rows;
  std::vector<Link> links;
};

// Per document view.
struct CalcOrderView {
  std::optional<Focus> hovered;         // the row under the pointer last frame
  std::optional<Focus> pointed;         // the calculated field under the pointer on the page
  std::optional<std::string> selected;  // the field the panel works on
  std::uint64_t revision = 0;
  std::shared_ptr<const Listed> listed;
  bool links_off = false;
  std::optional<std::size_t> dragging;  // the row being dragged

  // Whose reads the page shows: the hovered row, else the pointed field,
  // else the fallback name, else none.
  std::optional<Focus> focus(const std::optional<std::string>& fallback) const;
};

}  // namespace quarn_desktop::tool_states::calc_order
