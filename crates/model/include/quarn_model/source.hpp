#pragma once
// How the page model's walks (name trees, bookmarks) reach the object a value
// stands for: through the object layer's document, or through another view
// of it (the inspector's), so that one walk serves both.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_model {

// The object a value stands for. The pointer stays valid while `holder` (or,
// when it is empty, the source) is alive.
struct Reached {
  std::shared_ptr<const quarn_cos::object::Object> holder;
  const quarn_cos::object::Object* object = nullptr;
  // The reference followed; none for a direct object.
  std::optional<quarn_cos::object::ObjRef> id;
};

class Source {
 public:
  virtual ~Source() = default;
  // The object `value` stands for, references followed; the reason when a
  // referenced object can't be read.
  virtual std::expected<Reached, std::string> reach(const quarn_cos::object::Object& value) const = 0;
};

// A source over the object layer's document: an object that can't be read
// is reported, where the document's resolve would answer null.
class DocumentSource final : public Source {
 public:
  explicit DocumentSource(const quarn_cos::document::Document& document) : document_(&document) {}
  std::expected<Reached, std::string> reach(const quarn_cos::object::Object& value) const override;

 private:
  const quarn_cos::document::Document* document_;
};

}  // namespace quarn_model
