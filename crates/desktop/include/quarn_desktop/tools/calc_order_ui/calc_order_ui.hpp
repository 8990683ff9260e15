#pragma once
// The calculation-order panel: the calculated fields of the active document
// in the order they recompute, cards that explain what is wrong with that
// order, and reordering by dragging rows or with Alt+arrows. The analysis
// comes from the forms library; this module lists it once per document
// change and turns the user's choice into one "Set calculation order" edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_desktop/tool_states/calc_order.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_desktop::tools::calc_order_ui {

using tool_states::calc_order::CalcOrderView;
using tool_states::calc_order::Focus;
using tool_states::calc_order::kMaxLinks;
using tool_states::calc_order::Link;
using tool_states::calc_order::Listed;
using tool_states::calc_order::ListedRow;
using tool_states::calc_order::RowStatus;

// The user's choice in one frame.
struct Act {
  struct SetOrder {
    std::vector<std::string> names;
    bool operator==(const SetOrder&) const = default;
  };
  struct Undo {
    bool operator==(const Undo&) const = default;
  };
  struct EditFormula {
    std::string name;
    bool operator==(const EditFormula&) const = default;
  };
  struct Show {
    std::string name;
    bool operator==(const Show&) const = default;
  };
  std::variant<SetOrder, Undo, EditFormula, Show> value;
  bool operator==(const Act&) const = default;
};

// The page's view of one focus: which links start or end at it, the
// names it reads and the fields that read it.
struct FocusLinks {
  Focus focus;
  std::vector<std::size_t> links;  // indices into the listing's links
  std::set<std::string> reads;     // the names the focus reads
  std::set<quarn_cos::object::ObjRef> readers;  // the fields that read the focus

  // The focus itself: the same name, and the same object when the focus
  // names one.
  bool is_focus(std::string_view name, quarn_cos::object::ObjRef object) const;
  // The focus, a field it reads, or a field that reads it.
  bool in_focus(std::string_view name, quarn_cos::object::ObjRef object) const;
};
// The links of the focus: those that read it (by name) and those it makes
// (by name, and by object when the focus names one).
FocusLinks focus_links(std::span<const Link> links, const Focus& focus);

// A calculated field that carries a number on the page.
struct Step {
  std::size_t place = 0;  // from 0, in calculation order
  quarn_cos::object::ObjRef object;
  RowStatus status = RowStatus::Ok;
  bool operator==(const Step&) const = default;
};
// The calculated fields in order, each with its row's status; a field
// without a row (a listing cut short) gets none.
std::vector<Step> steps(const Listed& listed);

// The one line over the pages about the focus field: what it reads (names
// the form lacks among them), which names are missing, whether names are
// built as it runs, and which fields read it, joined with " · ".
std::string overlay_text(const Listed& listed, const Focus& focus);
// Names as one readable text: "x", "x and y", "a, b, c and d", and from
// seven names on the first six followed by ", …".
std::string names(std::span<const std::string> list);
// White-space runs become one space, ends trimmed, at most 200 characters.
std::string one_line(std::string_view text);
// The order with the entry at `from` taken out and put back at `to`; none
// when they are equal or either is outside the list.
std::optional<Act> moved(std::span<const std::string> order, std::size_t from, std::size_t to);
// The page and rectangle of the first widget of the first field with
// exactly this name, when that widget lies on a page.
std::optional<std::pair<std::size_t, std::array<double, 4>>> first_widget(std::span<const quarn_forms::Field> fields,
                                                                          std::string_view name);
// The rows and links of an order over the form's fields.
Listed build_listed(quarn_forms::calc_order::CalculationOrder order, std::span<const quarn_forms::Field> fields);
// The loops of the order: groups of names of fields with cycle issues that
// read each other, in field order.
std::vector<std::vector<std::string>> loops(const quarn_forms::calc_order::CalculationOrder& order);

}  // namespace quarn_desktop::tools::calc_order_ui
