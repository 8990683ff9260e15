#pragma once
// The error of every engine operation. Component errors are shown with their
// own sentence and kept whole, so that a caller can branch on the
// component's own kind (a missing page is not a page that could not be
// read); texts carried by Print, Reason, Problem, Optimize and Failed are
// complete sentences written where they are raised.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "quarn_annot/error.hpp"
#include "quarn_create/error.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_measure/error.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_platform/error.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_xfdf/error.hpp"

namespace quarn_engine::error {

enum class EditErrorKind : std::uint8_t {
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

// The component error carried by Organize, Outline, Annot, Measure, Form,
// Redact, Data, Edit, Create and (when the optimiser raised it) Optimize.
using EditErrorComponent =
    std::variant<std::monostate, quarn_organize::OrganizeError, quarn_organize::outline::OutlineError,
                 quarn_annot::AnnotError, quarn_measure::MeasureError, quarn_forms::FormError,
                 quarn_redact::RedactError, quarn_xfdf::DataError, quarn_edit::EditError,
                 quarn_create::CreateError, quarn_optimize::OptimizeError>;

class EditError : public quarn_platform::Error<EditErrorKind, EditErrorComponent> {
 public:
  using Kind = EditErrorKind;
  using Component = EditErrorComponent;

  static EditError no_such_document() { return EditError(Kind::NoSuchDocument); }
  static EditError read_only(std::string reason) { return EditError(Kind::ReadOnly, std::move(reason)); }
  static EditError organize(quarn_organize::OrganizeError e) {
    return carrying(Kind::Organize, std::move(e));
  }
  // action: what the security settings forbid, as a clause ("printing").
  static EditError not_permitted(std::string action) {
    return EditError(Kind::NotPermitted, std::move(action));
  }
  static EditError outline(quarn_organize::outline::OutlineError e) {
    return carrying(Kind::Outline, std::move(e));
  }
  static EditError annot(quarn_annot::AnnotError e) { return carrying(Kind::Annot, std::move(e)); }
  static EditError measure(quarn_measure::MeasureError e) { return carrying(Kind::Measure, std::move(e)); }
  static EditError wrong_password() { return EditError(Kind::WrongPassword); }
  static EditError form(quarn_forms::FormError e) { return carrying(Kind::Form, std::move(e)); }
  // The print-ready copy could not be made; the text is the whole sentence.
  static EditError print(std::string text) { return EditError(Kind::Print, std::move(text)); }
  static EditError reason(std::string text) { return EditError(Kind::Reason, std::move(text)); }
  static EditError data(quarn_xfdf::DataError e) { return carrying(Kind::Data, std::move(e)); }
  static EditError edit(quarn_edit::EditError e) { return carrying(Kind::Edit, std::move(e)); }
  static EditError redact(quarn_redact::RedactError e) { return carrying(Kind::Redact, std::move(e)); }
  static EditError create(quarn_create::CreateError e) { return carrying(Kind::Create, std::move(e)); }
  static EditError optimize(quarn_optimize::OptimizeError e) {
    return carrying(Kind::Optimize, std::move(e));
  }
  // A size reduction that failed for a reason the optimiser did not raise.
  static EditError optimize_failed(std::string text) { return EditError(Kind::Optimize, std::move(text)); }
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

  // text(): the carried text: a reason, a component's sentence, an
  // operation's name.
  std::string message() const;
  // The component error as its component raised it; none for the other
  // kinds or another component's error.
  template <typename E>
  const E* component() const {
    return cause() ? std::get_if<E>(&*cause()) : nullptr;
  }
  // Equal kinds and equal texts; the component errors are shown by the text.
  bool operator==(const EditError& other) const { return kind() == other.kind() && text() == other.text(); }

 private:
  explicit EditError(Kind kind, std::string text = {}) : Error(kind, std::move(text)) {}
  EditError(Kind kind, std::string text, Component component) : Error(kind, std::move(text), std::move(component)) {}
  template <typename E>
  static EditError carrying(Kind kind, E e) {
    std::string text = e.message();
    return EditError(kind, std::move(text), Component(std::move(e)));
  }
};

// Why another PDF can't be used as a source: its protection, or the
// parser's text.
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
struct fmt::formatter<quarn_engine::error::SourceProblem> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_engine::error::SourceProblem& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
