#pragma once
// The error of every engine operation. Component errors are shown with their
// own sentence; texts carried by Print, Reason, Problem, Optimize and Failed
// are complete sentences written where they are raised.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "quarn_annot/annot.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_engine::error {

class EditError {
 public:
  enum class Kind : std::uint8_t {
    NoSuchDocument,
    ReadOnly,
    NotPermitted,
    Organize,
    Outline,
    Annot,
    Measure,
    WrongPassword,
    Form,
    Redact,
    Print,
    Reason,
    Data,
    Edit,
    Create,
    WriteFailed,
    ReopenFailed,
    CouldntUse,
    NothingToUndo,
    NothingToRedo,
    Problem,
    Optimize,
    Cancelled,
    NotInSigned,
    Signed,
    Failed,
  };

  static EditError no_such_document() { return EditError(Kind::NoSuchDocument); }
  static EditError read_only(std::string reason) { return EditError(Kind::ReadOnly, std::move(reason)); }
  static EditError not_permitted(std::string action) { return EditError(Kind::NotPermitted, std::move(action)); }
  static EditError organize(const quarn_organize::OrganizeError& e) { return EditError(Kind::Organize, e.message()); }
  static EditError annot(const quarn_annot::AnnotError& e) { return EditError(Kind::Annot, e.message()); }
  static EditError wrong_password() { return EditError(Kind::WrongPassword); }
  static EditError form(const quarn_forms::FormError& e) { return EditError(Kind::Form, e.message()); }
  static EditError edit(const quarn_edit::EditError& e) { return EditError(Kind::Edit, e.message()); }
  static EditError redact(const quarn_redact::RedactError& e) { return EditError(Kind::Redact, e.message()); }
  // The kinds that carry another component's error or a sentence, by kind.
  static EditError with_text(Kind kind, std::string text) { return EditError(kind, std::move(text)); }
  static EditError write_failed(std::string reason) { return EditError(Kind::WriteFailed, std::move(reason)); }
  static EditError reopen_failed(std::string reason) { return EditError(Kind::ReopenFailed, std::move(reason)); }
  static EditError couldnt_use(std::string what) { return EditError(Kind::CouldntUse, std::move(what)); }
  static EditError nothing_to_undo() { return EditError(Kind::NothingToUndo); }
  static EditError nothing_to_redo() { return EditError(Kind::NothingToRedo); }
  static EditError problem(std::string text) { return EditError(Kind::Problem, std::move(text)); }
  static EditError cancelled() { return EditError(Kind::Cancelled); }
  static EditError not_in_signed(std::string operation) { return EditError(Kind::NotInSigned, std::move(operation)); }
  static EditError signed_document() { return EditError(Kind::Signed); }
  static EditError failed(std::string text) { return EditError(Kind::Failed, std::move(text)); }

  Kind kind() const { return kind_; }
  // The carried text: a reason, a component's sentence, an operation's name.
  const std::string& text() const { return text_; }
  std::string message() const;
  bool operator==(const EditError&) const = default;

 private:
  explicit EditError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// Why another PDF can't be used as a source.
class SourceProblem {
 public:
  enum class Kind : std::uint8_t { PasswordProtected, PasswordWrong, CopyingNotAllowed, Other };
  static SourceProblem password_protected() { return SourceProblem(Kind::PasswordProtected); }
  static SourceProblem password_wrong() { return SourceProblem(Kind::PasswordWrong); }
  static SourceProblem copying_not_allowed() { return SourceProblem(Kind::CopyingNotAllowed); }
  static SourceProblem other(std::string text) { return SourceProblem(Kind::Other, std::move(text)); }

  Kind kind() const { return kind_; }
  std::string message() const;
  bool operator==(const SourceProblem&) const = default;

 private:
  explicit SourceProblem(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

}  // namespace quarn_engine::error

template <>
struct fmt::formatter<quarn_engine::error::EditError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_engine::error::EditError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
template <>
struct fmt::formatter<quarn_engine::error::SourceProblem> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_engine::error::SourceProblem& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
