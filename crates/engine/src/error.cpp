/*
 * Turns error values into wording for people. The kind picks a fixed sentence, a sentence built
 * around the stored text, or the stored text alone. The switches have no default label, so a
 * compiler that warns about unhandled enumerators can point out a kind added later.
 */
#include "quarn_engine/error.hpp"

namespace quarn_engine::error {

std::string EditError::message() const {
  switch (kind()) {
    case Kind::NoSuchDocument:
      return "no such document";
    case Kind::ReadOnly:
      return "this document can't be edited: " + text();
    // The stored text must name an action that fits mid-sentence: "printing" gives "don't allow
    // printing; open it with the owner password".
    case Kind::NotPermitted:
      return "the document's security settings don't allow " + text() +
             "; open it with the owner password to make this change";
    case Kind::WrongPassword:
      return "the password is incorrect";
    case Kind::WriteFailed:
      return "the edited document could not be written: " + text();
    case Kind::ReopenFailed:
      return "the edited document could not be reopened: " + text();
    case Kind::CouldntUse:
      return "couldn't use " + text();
    case Kind::NothingToUndo:
      return "nothing to undo";
    case Kind::NothingToRedo:
      return "nothing to redo";
    case Kind::Cancelled:
      return "cancelled";
    // Here the stored text opens the sentence, so it has to read as its subject.
    case Kind::NotInSigned:
      return text() + " isn't possible in a signed document: it would rewrite the file and invalidate the signatures";
    case Kind::Signed:
      return "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)";
    // These kinds carry their whole message in the stored text, so they leave the switch and
    // return it unchanged.
    case Kind::Organize:
    case Kind::Outline:
    case Kind::Annot:
    case Kind::Measure:
    case Kind::Form:
    case Kind::Redact:
    case Kind::Print:
    case Kind::Reason:
    case Kind::Data:
    case Kind::Edit:
    case Kind::Create:
    case Kind::Problem:
    case Kind::Optimize:
    case Kind::Failed:
      break;
  }
  return text();
}

std::string SourceProblem::message() const {
  switch (kind_) {
    case Kind::PasswordProtected:
      return "it is password-protected";
    case Kind::PasswordWrong:
      return "the password is wrong";
    case Kind::CopyingNotAllowed:
      return "its security settings don't allow copying pages";
    case Kind::Other:
      break;
  }
  return text_;
}

}  // namespace quarn_engine::error
