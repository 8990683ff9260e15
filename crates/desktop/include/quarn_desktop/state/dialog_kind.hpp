#pragma once
// The one open dialog of the program: its kind and, for the three kinds that
// need one, a one-byte payload (the Properties tab, the mark kind, the export
// target). The kinds are listed in declaration order, which is also the order
// the frame dispatches them in; the payload types belong to the dialogs that
// use them and are kept here as their byte until those dialogs exist.

#include <cstddef>
#include <cstdint>

namespace quarn_desktop::state {

enum class DialogKind : std::uint8_t {
  WordCount,
  CreateImages,
  Properties,
  About,
  Help,
  Shortcuts,
  Split,
  NumberPages,
  PageProps,
  Protect,
  BookmarksFromTextStyles,
  PageBoxes,
  Marks,
  Export,
  ExportOffice,
  Signature,
  CommentProps,
  ReplacePages,
  FieldProps,
  BulkFieldProps,
  RedactPages,
  RedactSearch,
  RedactProps,
  RedactApply,
  Print,
  Revert,
  OverwriteChanged,
  LinkProps,
  Extract,
  RotatePages,
  RemoveHidden,
  Sanitize,
  Recovery,
  SummarizeComments,
  Sign,
  Optimize,
  DuplicateField,
  FieldTable,
  AccessibilityOptions,
  RecognizeText,
  EnhanceScan,
  JsConsole,
  DocumentJs,
  Preferences,
  CompareFiles,
  ActionWizard,
  PdfA,
  CreateStamp,
  AltText,
  AuditSpace,
  CertificateViewer,
  PinTool,
};

inline constexpr std::size_t kDialogKinds = static_cast<std::size_t>(DialogKind::PinTool) + 1;

// Whether a kind carries a payload (Properties, Marks and Export do).
constexpr bool has_payload(DialogKind kind) {
  return kind == DialogKind::Properties || kind == DialogKind::Marks || kind == DialogKind::Export;
}

struct Dialog {
  DialogKind kind = DialogKind::WordCount;
  // Meaningful only for the kinds with a payload; zero for every other kind,
  // so two values of the same kind compare equal.
  std::uint8_t payload = 0;

  static constexpr Dialog of(DialogKind kind, std::uint8_t payload = 0) {
    return {kind, has_payload(kind) ? payload : std::uint8_t{0}};
  }
  friend constexpr bool operator==(Dialog, Dialog) = default;
};

}  // namespace quarn_desktop::state
