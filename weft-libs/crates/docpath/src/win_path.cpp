/*
 * Applies Windows path rules to plain text, without touching the file system or requiring valid
 * UTF-8. layout measures the prefix, and the public operations build on that length so that they
 * never cut into a drive or share name; pop is parent stored back into the path.
 */
#include "weft_docpath/win_path.hpp"

namespace weft_docpath {

namespace {

bool sep(char c) {
  return c == '\\' || c == '/';
}
bool letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

struct Layout {
  std::size_t prefix = 0;      // bytes of the prefix ("C:", "\\srv\share", "\\?\C:" ...)
  bool implicit_root = false;  // shares, verbatim and device prefixes are rooted by themselves
  bool verbatim = false;       // only "\" separates inside "\\?\" paths
};

// The end of the piece that starts at `from`, stopping at a separator.
std::size_t piece_end(std::string_view s, std::size_t from, bool backslash_only) {
  std::size_t i = from;
  while (i < s.size() && !(backslash_only ? s[i] == '\\' : sep(s[i]))) ++i;
  return i;
}

Layout layout(std::string_view s) {
  Layout l;
  // Has to precede the general test for two separators, which would take "?" for a server name.
  if (s.starts_with("\\\\?\\")) {
    l.verbatim = true;
    l.implicit_root = true;
    const std::string_view rest = s.substr(4);
    if (rest.size() >= 4 && equal_ci(rest.substr(0, 3), "UNC") && rest[3] == '\\') {
      // "\\?\UNC\" is eight bytes long. In "\\?\UNC\srv\share\a" the server ends at 11 and the
      // prefix at 17, just after the share.
      const std::size_t server_end = piece_end(s, 8, true);
      l.prefix = server_end < s.size() ? piece_end(s, server_end + 1, true) : server_end;
    } else if (rest.size() >= 2 && letter(rest[0]) && rest[1] == ':') {
      l.prefix = 6;
    } else {
      l.prefix = piece_end(s, 4, true);
    }
    return l;
  }
  if (s.starts_with("\\\\.\\")) {
    l.implicit_root = true;
    l.prefix = piece_end(s, 4, false);
    return l;
  }
  if (s.size() >= 2 && sep(s[0]) && sep(s[1])) {
    l.implicit_root = true;
    const std::size_t server_end = piece_end(s, 2, false);
    l.prefix = server_end < s.size() ? piece_end(s, server_end + 1, false) : server_end;
    return l;
  }
  if (s.size() >= 2 && letter(s[0]) && s[1] == ':') l.prefix = 2;
  return l;
}

}  // namespace

bool WinPath::is_absolute() const {
  const Layout l = layout(text_);
  // A rooted path such as "\x" has no prefix and so is not absolute; it still depends on the
  // current drive.
  if (l.prefix == 0) return false;
  return l.implicit_root || (l.prefix < text_.size() && sep(text_[l.prefix]));
}

std::optional<WinPath> WinPath::parent() const {
  const Layout l = layout(text_);
  // For "C:\a\b" the head is "C:\" and the body "a\b". Cutting the last piece and its separator
  // leaves "a", so the parent is "C:\a". A single relative name gives an empty path, not none.
  std::size_t head = l.prefix;
  auto is_sep_here = [&](char c) { return l.verbatim ? c == '\\' : sep(c); };
  if (head < text_.size() && is_sep_here(text_[head])) ++head;  // the root stays with the head
  std::string_view body = std::string_view(text_).substr(head);
  while (!body.empty() && is_sep_here(body.back())) body.remove_suffix(1);
  if (body.empty()) return std::nullopt;
  std::size_t cut = body.size();
  while (cut > 0 && !is_sep_here(body[cut - 1])) --cut;
  std::string_view kept = body.substr(0, cut);
  while (!kept.empty() && is_sep_here(kept.back())) kept.remove_suffix(1);
  return WinPath(text_.substr(0, head) + std::string(kept));
}

void WinPath::push(std::string_view component) {
  const WinPath pushed{std::string(component)};
  const Layout l = layout(component);
  if (l.prefix > 0) {  // another drive or share replaces the whole path
    text_ = pushed.text_;
    return;
  }
  if (!component.empty() && sep(component[0])) {  // rooted: keep only our prefix
    // Pushing "\x" onto "C:\a" gives "C:\x".
    text_ = text_.substr(0, layout(text_).prefix) + std::string(component);
    return;
  }
  const Layout own = layout(text_);
  // A bare "C:" gets no separator, because "C:\x" would name the drive's root instead of its
  // current folder.
  const bool bare_drive = own.prefix == 2 && text_.size() == 2;
  if (!text_.empty() && !sep(text_.back()) && !bare_drive) text_ += '\\';
  text_ += component;
}

bool WinPath::pop() {
  auto up = parent();
  // The text is left untouched when there is nothing to drop.
  if (!up) return false;
  *this = std::move(*up);
  return true;
}

}  // namespace weft_docpath
