#pragma once
// The error of the redaction audit and of the cover walk beneath it. The
// audit fails closed: every limit it meets and every part of a page it can't
// read ends it with one of these, never with a shorter list of findings.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "quarn_cos/error.hpp"

namespace quarn_audit {

class AuditError {
 public:
  enum class Kind : std::uint8_t {
    // The page's text could not be read.
    Page,
    // More operators on one page, forms included, than the walk follows.
    OperatorBound,
    FormDepth,
    FormCount,
    MalformedAnnots,
    CompareBudget,
    ReportBudget,
    // A content stream, form or object could not be loaded or decoded.
    Cos,
    // A resource that the content draws or selects could not be read (an
    // XObject that is no stream, a graphics state that is no dictionary).
    Content,
  };

  static AuditError page(std::uint64_t number, std::string message) {
    AuditError e(Kind::Page);
    e.page_ = number;
    e.text_ = std::move(message);
    return e;
  }
  static AuditError operator_bound() { return AuditError(Kind::OperatorBound); }
  static AuditError form_depth() { return AuditError(Kind::FormDepth); }
  static AuditError form_count() { return AuditError(Kind::FormCount); }
  static AuditError malformed_annots() { return AuditError(Kind::MalformedAnnots); }
  static AuditError compare_budget() { return AuditError(Kind::CompareBudget); }
  static AuditError report_budget() { return AuditError(Kind::ReportBudget); }
  static AuditError cos(quarn_cos::CosError error) {
    AuditError e(Kind::Cos);
    e.cos_ = std::move(error);
    return e;
  }
  // `resource` is the name the content used, without its slash; empty when
  // the fault is not tied to one.
  static AuditError content(std::string resource, std::string message) {
    AuditError e(Kind::Content);
    e.resource_ = std::move(resource);
    e.text_ = std::move(message);
    return e;
  }

  Kind kind() const { return kind_; }
  // Page: the page number, counted from 1.
  std::uint64_t page_number() const { return page_; }
  // Cos: the object layer's error.
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }
  // Content: the resource name.
  const std::string& resource() const { return resource_; }

  std::string message() const;

  bool operator==(const AuditError&) const = default;

 private:
  explicit AuditError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::uint64_t page_ = 0;
  std::string text_;
  std::string resource_;
  std::optional<quarn_cos::CosError> cos_;
};

}  // namespace quarn_audit

template <>
struct fmt::formatter<quarn_audit::AuditError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_audit::AuditError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
