#pragma once
// The one value that describes a document change. Every kind is named by its
// undo label; the engine asks the label for the step's name, refresh scope
// and script use.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_engine/history.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_organize/view.hpp"

namespace quarn_engine::edit {

class Edit;

// Sets one entry of the document information dictionary.
struct SetInfo {
  std::string key;
  std::string value;
};

// Replaces the settings a viewer opens the document with.
struct SetInitialView {
  quarn_organize::view::InitialView view;
};

// Sets the tab-order rule of the listed pages (0-based); none removes it.
struct SetTabOrder {
  std::vector<std::size_t> pages;
  std::optional<quarn_forms::tab_order::TabOrder> order;
};

// Edits run in order as one step; the first failure fails the batch.
struct Batch {
  std::string label;
  std::vector<Edit> edits;
};

class Edit {
 public:
  using Value = std::variant<SetInfo, SetInitialView, SetTabOrder, Batch>;
  Edit(SetInfo v) : value(std::move(v)) {}
  Edit(SetInitialView v) : value(std::move(v)) {}
  Edit(SetTabOrder v) : value(std::move(v)) {}
  Edit(Batch v) : value(std::move(v)) {}

  history::Label label() const;
  // The label key: the kind's name.
  std::string_view key() const { return label().key; }

  Value value;
};

}  // namespace quarn_engine::edit
