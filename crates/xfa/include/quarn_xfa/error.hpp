#pragma once
// The error of reading, laying out or writing an XFA form. Reading is lenient
// (what does not read falls back to a default and may warn), so only a few
// conditions end up here; each composes one sentence without a final stop.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quarn_cos/error.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_xfa {

enum class XfaErrorKind : std::uint8_t {
  NotXfa,              // nothing to do: the document has no dynamic form
  TemplateUnreadable,  // text(): why the template could not be read
  Message,             // text(): the whole sentence
  Cos,                 // the object layer's error, shown unchanged
};

class XfaError : public quarn_platform::Error<XfaErrorKind, quarn_cos::CosError> {
 public:
  using Kind = XfaErrorKind;

  // A sentence of its own.
  explicit XfaError(std::string message) : Error(Kind::Message, std::move(message)) {}

  static XfaError not_xfa() { return XfaError(Kind::NotXfa, {}); }
  static XfaError template_unreadable(std::string reason) {
    return XfaError(Kind::TemplateUnreadable, std::move(reason));
  }
  static XfaError cos(quarn_cos::CosError error) { return XfaError(std::move(error)); }

  const std::optional<quarn_cos::CosError>& cos_error() const { return cause(); }

  std::string message() const;

  bool operator==(const XfaError&) const = default;

 private:
  XfaError(Kind kind, std::string text) : Error(kind, std::move(text)) {}
  explicit XfaError(quarn_cos::CosError error) : Error(Kind::Cos, {}, std::move(error)) {}
};

}  // namespace quarn_xfa
