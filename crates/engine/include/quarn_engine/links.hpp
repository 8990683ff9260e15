#pragma once
// Which addresses a document offers may be opened and how their hosts are
// shown, and reading the local PDF documents that links name. Everything
// here is a pure test or conversion of text, except read_remote_document,
// which reads one file (blocking: keep it off the UI thread). Refusals are
// values whose texts are lower-case clauses the callers set into sentences.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/error.hpp"
#include "weft_docpath/docpath.hpp"

namespace quarn_engine::links {

// Longest web or mail address that is vetted at all, in characters.
inline constexpr std::size_t kMaxAddress = 2048;
// Longest file specification of a link to a local document, in bytes.
inline constexpr std::size_t kMaxFileSpec = 4096;
// Largest linked document that is read.
inline constexpr std::uint64_t kMaxRemoteDocument = 1073741824;

enum class BlockedLinkKind : std::uint8_t {
  Empty,
  TooLong,
  HiddenCharacters,
  Incomplete,
  OtherScheme,
  AttachesFile,
  EncodedText,
};

// Why a web or mail address is not opened.
class BlockedLink : public quarn_platform::Error<BlockedLinkKind> {
 public:
  using Kind = BlockedLinkKind;

  static BlockedLink empty() { return BlockedLink(Kind::Empty); }
  static BlockedLink too_long(std::uint64_t characters) { return BlockedLink(Kind::TooLong, {}, characters); }
  static BlockedLink hidden_characters() { return BlockedLink(Kind::HiddenCharacters); }
  static BlockedLink incomplete() { return BlockedLink(Kind::Incomplete); }
  // `scheme` in ASCII lower case.
  static BlockedLink other_scheme(std::string scheme) { return BlockedLink(Kind::OtherScheme, std::move(scheme)); }
  static BlockedLink attaches_file() { return BlockedLink(Kind::AttachesFile); }
  static BlockedLink encoded_text() { return BlockedLink(Kind::EncodedText); }

  // TooLong: the address's length in characters.
  std::uint64_t length() const { return length_; }
  // OtherScheme: the scheme.
  const std::string& scheme() const { return text(); }
  std::string message() const;
  bool operator==(const BlockedLink&) const = default;

 private:
  explicit BlockedLink(Kind kind, std::string text = {}, std::uint64_t length = 0)
      : Error(kind, std::move(text)), length_(length) {}
  std::uint64_t length_;
};

enum class RemoteDocumentPathErrorKind : std::uint8_t {
  Empty,
  TooLong,
  HiddenCharacters,
  NotLocal,
  NeedsSource,
  NotPdf,
  NotRegularFile,
  TooLarge,
  Unreadable,
};

// Why a linked local document is not opened.
class RemoteDocumentPathError : public quarn_platform::Error<RemoteDocumentPathErrorKind, weft_docpath::Refused> {
 public:
  using Kind = RemoteDocumentPathErrorKind;

  static RemoteDocumentPathError empty() { return RemoteDocumentPathError(Kind::Empty, {}); }
  static RemoteDocumentPathError too_long() { return RemoteDocumentPathError(Kind::TooLong, {}); }
  static RemoteDocumentPathError hidden_characters() { return RemoteDocumentPathError(Kind::HiddenCharacters, {}); }
  static RemoteDocumentPathError not_local(weft_docpath::Refused refused) {
    return RemoteDocumentPathError(Kind::NotLocal, {}, refused);
  }
  static RemoteDocumentPathError needs_source() { return RemoteDocumentPathError(Kind::NeedsSource, {}); }
  static RemoteDocumentPathError not_pdf() { return RemoteDocumentPathError(Kind::NotPdf, {}); }
  static RemoteDocumentPathError not_regular_file() { return RemoteDocumentPathError(Kind::NotRegularFile, {}); }
  static RemoteDocumentPathError too_large() { return RemoteDocumentPathError(Kind::TooLarge, {}); }
  // `reason`: the system's error text.
  static RemoteDocumentPathError unreadable(std::string reason) {
    return RemoteDocumentPathError(Kind::Unreadable, std::move(reason));
  }

  // NotLocal: the path resolver's refusal.
  std::optional<weft_docpath::Refused> refused() const { return cause(); }
  std::string message() const;
  bool operator==(const RemoteDocumentPathError&) const = default;

 private:
  RemoteDocumentPathError(Kind kind, std::string text) : Error(kind, std::move(text)) {}
  RemoteDocumentPathError(Kind kind, std::string text, weft_docpath::Refused refused)
      : Error(kind, std::move(text), refused) {}
};

// One writing system of a character in the host check: a Unicode script
// (its ICU UScriptCode value), or one of the combined systems that may mix
// Han with their own scripts and with Latin.
struct Writing {
  enum class Kind : std::uint8_t { Script, Japanese, Korean, Chinese };
  Kind kind = Kind::Script;
  std::int32_t script = 0;  // Script only; 0 otherwise
  bool operator==(const Writing&) const = default;
};

struct DisplayHost {
  std::string host;        // as the URL parser writes it (ASCII form)
  bool international = false;  // a label is in "xn--" form
  bool mixed = false;          // writing systems that should not mix, or a broken "xn--" form
  bool operator==(const DisplayHost&) const = default;
};

// A command that opens a web page: identifier, label, address, icon.
struct WebCommand {
  std::string command;
  std::string label;
  std::string url;
  std::string icon;
  bool operator==(const WebCommand&) const = default;
};

// An address found in page text: page from 0, the rectangles it covers
// (left, bottom, right, top in page space) one per text line, its text.
struct FoundUrl {
  std::size_t page = 0;
  std::vector<std::array<double, 4>> rects;
  std::string url;
  bool operator==(const FoundUrl&) const = default;
};

std::optional<WebCommand> for_command(std::string_view command);

// The address to open (trimmed of white space), or why not.
std::expected<std::string, BlockedLink> document_url(std::string_view address);
std::optional<DisplayHost> display_host(std::string_view address);
// The authority and host of an http or https address, as slices of it.
std::optional<std::string_view> authority(std::string_view address);
std::optional<std::string_view> host(std::string_view address);
// `parameters`: what follows the colon of a mailto address.
std::expected<void, BlockedLink> check_mail_parameters(std::string_view parameters);
std::expected<void, BlockedLink> check_mail_layer(std::string_view layer);
bool hides_text(char32_t c);
// None for a character of Common or Inherited script.
std::optional<std::vector<Writing>> writing_systems(char32_t c);

// `base`: the path of the document that holds the link, when it has one.
std::expected<std::filesystem::path, RemoteDocumentPathError> resolve_remote_document_path(
    const std::optional<std::filesystem::path>& base, std::string_view link);
// Reads a linked .pdf file: regular files only (never a final symbolic link,
// a folder, FIFO or device), at most 1 GiB.
std::expected<std::vector<std::uint8_t>, RemoteDocumentPathError> read_remote_document(
    const std::filesystem::path& path);
// The absolute-path test of link paths (drive or share, Windows rules).
bool remote_document_path_is_absolute(const std::filesystem::path& path);

}  // namespace quarn_engine::links
