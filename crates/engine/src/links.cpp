#include "quarn_engine/links.hpp"
#include "quarn_platform/ascii.hpp"

#include <unicode/uscript.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "quarn_annot/links.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"
#include "text_util.hpp"
#include "url.hpp"

namespace quarn_engine::links {
namespace {

namespace utf8 = quarn_platform::utf8;

// Mail parameters are decoded at most this many times, so that nested
// percent-encoding can't hide a parameter and hostile input costs little.
constexpr int kMailLayers = 8;

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool scheme_char(char c) { return ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.'; }
bool white_space(char32_t c) { return detail::is_white_space(c); }

// The text without Unicode white space at its ends (ill-formed bytes count
// as text).
std::string_view trim(std::string_view s) {
  std::size_t first = 0;
  while (first < s.size()) {
    const auto step = utf8::decode(s, first);
    if (!step.valid || !white_space(step.cp)) break;
    first += step.len;
  }
  std::size_t last = s.size();
  while (last > first) {
    const auto step = utf8::decode_before(s, last);
    if (!step.valid || !white_space(step.cp)) break;
    last -= step.len;
  }
  return s.substr(first, last - first);
}

bool holds(const std::vector<Writing>& list, const Writing& w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// The writing systems every counted character of the label shares; none
// when no character was counted.
std::optional<std::vector<Writing>> shared_writing(const std::u32string& label, bool skip_latin) {
  const Writing latin{Writing::Kind::Script, USCRIPT_LATIN};
  std::optional<std::vector<Writing>> shared;
  for (char32_t c : label) {
    auto list = writing_systems(c);
    if (!list || (skip_latin && holds(*list, latin))) continue;
    if (!shared) {
      shared = std::move(*list);
      continue;
    }
    std::erase_if(*shared, [&](const Writing& w) { return !holds(*list, w); });
  }
  return shared;
}

bool label_passes(const std::u32string& label) {
  auto shared = shared_writing(label, false);
  if (!shared || !shared->empty()) return true;
  auto without_latin = shared_writing(label, true);
  if (!without_latin) return false;
  return std::any_of(without_latin->begin(), without_latin->end(),
                     [](const Writing& w) { return w.kind != Writing::Kind::Script; });
}

std::vector<std::string_view> labels(std::string_view host) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    out.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

}  // namespace

std::string BlockedLink::message() const {
  switch (kind()) {
    case Kind::Empty:
      return "the address is empty";
    case Kind::TooLong:
      return fmt::format("the address is {} characters long", length_);
    case Kind::HiddenCharacters:
      return "the address contains hidden or invisible characters";
    case Kind::Incomplete:
      return "the address isn't a complete web or email address";
    case Kind::OtherScheme:
      return fmt::format("it is a \u201c{}:\u201d address", text());
    case Kind::AttachesFile:
      return "it asks your email app to attach or insert a file from your computer";
    case Kind::EncodedText:
      return "it contains encoded text that some email apps turn into other instructions";
  }
  return "the address isn't a complete web or email address";
}

std::string RemoteDocumentPathError::message() const {
  switch (kind()) {
    case Kind::Empty:
      return "the file specification is empty";
    case Kind::TooLong:
      return "the file specification is too long";
    case Kind::HiddenCharacters:
      return "the file specification contains hidden or control characters";
    case Kind::NotLocal:
      return fmt::format("only local document paths are supported: {}",
                         cause() ? cause()->message() : weft_docpath::Refused(weft_docpath::Refused::Invalid).message());
    case Kind::NeedsSource:
      return "a relative link needs a source document path";
    case Kind::NotPdf:
      return "the linked file is not a .pdf file";
    case Kind::NotRegularFile:
      return "the linked path is not a regular file";
    case Kind::TooLarge:
      return "the linked file is too large to open";
    case Kind::Unreadable:
      return fmt::format("the linked file couldn't be read: {}", text());
  }
  return "the linked file couldn't be read";
}

std::optional<WebCommand> for_command(std::string_view command) {
  if (command == "help.app_page") return WebCommand{"help.app_page", "QUARN web page", "https://quarn.app", "globe"};
  return std::nullopt;
}

bool hides_text(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  if (c != U' ' && white_space(c)) return true;
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::optional<std::vector<Writing>> writing_systems(char32_t c) {
  UScriptCode scripts[64];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = uscript_getScriptExtensions(static_cast<UChar32>(c), scripts, 64, &status);
  if (U_FAILURE(status) || n <= 0) return std::nullopt;
  std::vector<Writing> out;
  for (int32_t i = 0; i < n; ++i) {
    if (scripts[i] == USCRIPT_COMMON || scripts[i] == USCRIPT_INHERITED) return std::nullopt;
  }
  auto add = [&](Writing w) {
    if (!holds(out, w)) out.push_back(w);
  };
  for (int32_t i = 0; i < n; ++i) add(Writing{Writing::Kind::Script, scripts[i]});
  for (int32_t i = 0; i < n; ++i) {
    switch (scripts[i]) {
      case USCRIPT_HAN:
        add({Writing::Kind::Japanese, 0});
        add({Writing::Kind::Korean, 0});
        add({Writing::Kind::Chinese, 0});
        break;
      case USCRIPT_HIRAGANA:
      case USCRIPT_KATAKANA:
        add({Writing::Kind::Japanese, 0});
        break;
      case USCRIPT_HANGUL:
        add({Writing::Kind::Korean, 0});
        break;
      case USCRIPT_BOPOMOFO:
        add({Writing::Kind::Chinese, 0});
        break;
      default:
        break;
    }
  }
  return out;
}

std::optional<std::string_view> authority(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = quarn_platform::ascii::lower(address.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = address.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  return rest.substr(0, rest.find_first_of("/?#\\"));
}

std::optional<std::string_view> host(std::string_view address) {
  auto auth = authority(address);
  if (!auth) return std::nullopt;
  std::string_view rest = *auth;
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view out;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out = rest.substr(0, close + 1);
  } else {
    out = rest.substr(0, rest.find(':'));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<DisplayHost> display_host(std::string_view address) {
  if (!host(address)) return std::nullopt;
  auto parsed = url::parse(address);
  if (!parsed || !parsed->host) return std::nullopt;
  DisplayHost out{*parsed->host, false, false};
  const auto parts = labels(out.host);
  if (std::none_of(parts.begin(), parts.end(), [](std::string_view l) { return l.starts_with("xn--"); })) {
    return out;
  }
  out.international = true;
  auto unicode = url::domain_to_unicode(out.host);
  if (!unicode) {
    out.mixed = true;
    return out;
  }
  for (auto label : labels(*unicode)) {
    if (!label_passes(utf8::decode_lossy(label))) {
      out.mixed = true;
      return out;
    }
  }
  return out;
}

std::expected<void, BlockedLink> check_mail_layer(std::string_view layer) {
  if (const std::size_t open = layer.find("=?"); open != std::string_view::npos) {
    if (layer.find("?=", open + 2) != std::string_view::npos) return std::unexpected(BlockedLink::encoded_text());
  }
  for (std::size_t i = 0; i + 1 < layer.size(); ++i) {
    const char next = layer[i + 1];
    if (layer[i] == '\\' && (next == 'x' || next == 'X' || ascii_digit(next))) {
      return std::unexpected(BlockedLink::encoded_text());
    }
  }
  auto word_char = [](char c) { return ascii_alpha(c) || ascii_digit(c) || c == '-' || c == '_'; };
  for (std::size_t i = 0; i < layer.size();) {
    if (!word_char(layer[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < layer.size() && word_char(layer[end])) ++end;
    const std::string word = quarn_platform::ascii::lower(layer.substr(i, end - i));
    if (word.size() >= 6 && end < layer.size() && (word.starts_with("attach") || word.starts_with("insert"))) {
      std::size_t j = end;
      while (j < layer.size() &&
             (layer[j] == '\t' || layer[j] == ' ' || layer[j] == '"' || layer[j] == '\'' || layer[j] == '+')) {
        ++j;
      }
      if (j < layer.size() && layer[j] == '=') return std::unexpected(BlockedLink::attaches_file());
    }
    i = end;
  }
  return {};
}

std::expected<void, BlockedLink> check_mail_parameters(std::string_view parameters) {
  std::string text(parameters);
  for (int layer = 0; layer < kMailLayers; ++layer) {
    if (auto checked = check_mail_layer(text); !checked) return checked;
    std::string decoded = utf8::lossy(url::percent_decode(text));
    if (decoded == text) return {};
    text = std::move(decoded);
  }
  return check_mail_layer(text);
}

std::expected<std::string, BlockedLink> document_url(std::string_view address) {
  const std::string_view text = trim(address);
  if (text.empty()) return std::unexpected(BlockedLink::empty());
  const std::u32string chars = utf8::decode_lossy(text);
  if (chars.size() > kMaxAddress) return std::unexpected(BlockedLink::too_long(chars.size()));
  if (std::any_of(chars.begin(), chars.end(), hides_text)) return std::unexpected(BlockedLink::hidden_characters());
  // Bytes that are not UTF-8 can't be shown for what they are.
  if (!utf8::valid(text)) return std::unexpected(BlockedLink::incomplete());

  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_alpha(text[0]) ||
      !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), scheme_char)) {
    return std::unexpected(BlockedLink::incomplete());
  }
  const std::string scheme = quarn_platform::ascii::lower(text.substr(0, colon));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    return std::unexpected(BlockedLink::other_scheme(scheme));
  }
  const std::string_view rest = text.substr(colon + 1);
  if (scheme == "mailto") {
    if (rest.empty()) return std::unexpected(BlockedLink::incomplete());
  } else {
    auto auth = authority(text);
    if (!auth || auth->find(' ') != std::string_view::npos || !display_host(text)) {
      return std::unexpected(BlockedLink::incomplete());
    }
  }
  auto parsed = url::parse(text);
  if (!parsed || parsed->scheme != scheme) return std::unexpected(BlockedLink::incomplete());
  if (scheme == "mailto") {
    if (auto checked = check_mail_parameters(rest); !checked) return std::unexpected(checked.error());
  }
  return std::string(text);
}

std::expected<std::filesystem::path, RemoteDocumentPathError> resolve_remote_document_path(
    const std::optional<std::filesystem::path>& base, std::string_view link) {
  if (trim(link).empty()) return std::unexpected(RemoteDocumentPathError::empty());
  if (link.size() > kMaxFileSpec) return std::unexpected(RemoteDocumentPathError::too_long());
  // Ill-formed bytes are refused with the control characters: neither can be
  // shown to the user for what it is.
  if (!utf8::valid(link)) return std::unexpected(RemoteDocumentPathError::hidden_characters());
  const std::u32string chars = utf8::decode_lossy(link);
  if (std::any_of(chars.begin(), chars.end(), hides_text)) {
    return std::unexpected(RemoteDocumentPathError::hidden_characters());
  }
  const std::size_t colon = link.find(':');
  if (colon != std::string_view::npos && colon >= 2 && ascii_alpha(link[0]) &&
      std::all_of(link.begin(), link.begin() + static_cast<std::ptrdiff_t>(colon), scheme_char)) {
    return std::unexpected(RemoteDocumentPathError::not_local(weft_docpath::Refused::NotFile));
  }
  std::optional<weft_docpath::WinPath> base_path;
  if (base) base_path = weft_docpath::WinPath(base->string());
  auto resolved = weft_docpath::resolve_absolute(link, base_path);
  if (resolved) return std::filesystem::path(resolved->text());
  const weft_docpath::Refused refused = resolved.error();
  if (refused == weft_docpath::Refused::Invalid && (!base_path || !base_path->is_absolute()) &&
      weft_docpath::resolve(link, base_path)) {
    // Paths of this system: a leading "/" is absolute, and a document whose
    // path this system calls absolute is the folder relative links start in.
    std::string posix(link);
    std::replace(posix.begin(), posix.end(), '\\', '/');
    if (posix.front() == '/') return std::filesystem::path(posix);
    if (base && base->is_absolute()) return base->parent_path() / posix;
    return std::unexpected(RemoteDocumentPathError::needs_source());
  }
  return std::unexpected(RemoteDocumentPathError::not_local(refused));
}

std::expected<std::vector<std::uint8_t>, RemoteDocumentPathError> read_remote_document(
    const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "..") return std::unexpected(RemoteDocumentPathError::not_pdf());
  if (name.size() < 5 || name[name.size() - 4] != '.' || quarn_platform::ascii::lower(name.substr(name.size() - 3)) != "pdf") {
    return std::unexpected(RemoteDocumentPathError::not_pdf());
  }
  // The shared reader opens without following a final link and without
  // blocking, checks the type and size of what it opened (so a FIFO, device
  // or folder is refused at once) and stops reading past the limit.
  quarn_platform::files::ReadOptions options;
  options.max_bytes = kMaxRemoteDocument;
  options.follow_links = false;
  auto bytes = quarn_platform::files::read_file(path, options);
  if (bytes) return std::move(*bytes);
  using Kind = quarn_platform::files::FileError::Kind;
  const auto& error = bytes.error();
  switch (error.kind()) {
    case Kind::NotRegular:
    case Kind::Link:
      return std::unexpected(RemoteDocumentPathError::not_regular_file());
    case Kind::TooLarge:
      return std::unexpected(RemoteDocumentPathError::too_large());
    default:
      break;
  }
  std::string reason = error.os_error() != 0 ? std::system_category().message(error.os_error()) : error.detail();
  if (reason.empty()) reason = error.message();
  return std::unexpected(RemoteDocumentPathError::unreadable(std::move(reason)));
}

bool remote_document_path_is_absolute(const std::filesystem::path& path) {
  return weft_docpath::WinPath(path.string()).is_absolute();
}

}  // namespace quarn_engine::links
