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

namespace quarn_engine::edit {

class Edit;

// Sets one entry of the document information dictionary.
struct SetInfo {
  std::string key;
  std::string value;
};

// Edits run in order as one step; the first failure fails the batch.
struct Batch {
  std::string label;
  std::vector<Edit> edits;
};

class Edit {
 public:
  using Value = std::variant<SetInfo, Batch>;
  Edit(SetInfo v) : value(std::move(v)) {}
  Edit(Batch v) : value(std::move(v)) {}

  history::Label label() const;
  // The label key: the kind's name.
  std::string_view key() const { return label().key; }

  Value value;
};

}  // namespace quarn_engine::edit
