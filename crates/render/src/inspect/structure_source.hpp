#pragma once
// The inspector's view of the document as the page model's shared walks
// (name trees, bookmarks) read it: objects live as long as the view.

#include <expected>
#include <string>

#include "quarn_model/source.hpp"
#include "quarn_render/inspect/structure.hpp"

namespace quarn_render::inspect {

class StructureSource final : public quarn_model::Source {
 public:
  explicit StructureSource(const structure::Structure& structure) : structure_(structure) {}
  std::expected<quarn_model::Reached, std::string> reach(const structure::Object& value) const override {
    auto reached = structure_.dereference(value);
    if (!reached) return std::unexpected(reached.error().message());
    return quarn_model::Reached{nullptr, reached->object, reached->id};
  }

 private:
  const structure::Structure& structure_;
};

}  // namespace quarn_render::inspect
