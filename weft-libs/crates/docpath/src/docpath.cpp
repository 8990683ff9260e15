/*
 * Decides whether a link names a plain local file and, if so, writes out its path. Both public
 * resolvers run resolve_inner, which screens the characters, unwraps a "file:" URL, turns away
 * other schemes and has parse split the text into a root and components. It then joins these with
 * the current document's folder, folds "." and "..", and tests shares last, once the final root is
 * known. The link is parsed strictly and the base leniently, and a refusal at any stage is handed
 * up as it is.
 */
#include "weft_docpath/docpath.hpp"

#include <algorithm>
#include <array>

#include "quarn_platform/utf8.hpp"

namespace weft_docpath {

namespace {

bool letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Folds ASCII letters only; bytes of other characters must match exactly.
bool equal_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equal_ci(s.substr(0, prefix.size()), prefix);
}

namespace utf8 = quarn_platform::utf8;

// Controls and the look-alike slashes a path could use to hide what it names.
// Bytes that are not UTF-8 count as forbidden too: such a link names nothing
// we could show or open faithfully.
bool has_forbidden(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    // next moves pos past the character it reads, which is why the loop has no step of its own.
    const auto cp = utf8::next(s, pos);
    if (!cp) return true;
    const char32_t c = *cp;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2215 || c == 0x29F5 || c == 0xFF0F || c == 0xFF3C) {
      return true;
    }
  }
  return false;
}

// Windows-1252 for 0x80..0x9F; the five unassigned bytes stand for the C1
// controls of the same number.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_triplet(std::string_view s, std::size_t i) {
  // The bound keeps both digit reads inside the text, so a cut-off "%4" at the end stays as
  // literal characters.
  return i + 2 < s.size() && s[i] == '%' && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_triplet(s, i)) {
      out += s[i++];
      continue;
    }
    std::string bytes;
    // Adjacent triplets are collected before they are judged, because one UTF-8 character can span
    // several. "%C3%A9" is valid and gives é, while a lone "%E9" is not and becomes é through the
    // Windows-1252 reading. One bad byte sends its whole run down that second way.
    while (i < s.size() && is_triplet(s, i)) {
      bytes += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 3;
    }
    if (utf8::valid(bytes)) {
      out += bytes;
    } else {
      for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        // Outside 0x80..0x9F the byte equals its code point. "%80" takes entry 0, the euro sign;
        // "%81" becomes the control U+0081, which the check after decoding refuses.
        utf8::append(out, (u >= 0x80 && u <= 0x9F) ? kCp1252High[u - 0x80] : char32_t{u});
      }
    }
  }
  return out;
}

// The path text of a "file:" URL, or its refusal.
std::expected<std::string, Refused> file_url_path(std::string_view link) {
  std::string_view rest = link.substr(5);
  // Query and fragment are cut before decoding, so an escaped "%23" survives as a "#" in the file
  // name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::string decoded = percent_decode(rest);
  // The caller screened only the raw link; decoding can bring in new characters, such as a NUL
  // from "%00", so the result is screened again.
  if (decoded.empty() || has_forbidden(decoded)) return std::unexpected(Refused::Invalid);
  std::string_view text = decoded;
  if (text.size() >= 2 && is_sep(text[0]) && is_sep(text[1])) {
    const std::string_view after = text.substr(2);
    const std::size_t host_end = std::find_if(after.begin(), after.end(), is_sep) - after.begin();
    const std::string_view host = after.substr(0, host_end);
    if (host.size() == 2 && letter(host[0]) && (host[1] == ':' || host[1] == '|')) {
      return std::string(1, host[0]) + ":" + std::string(after.substr(2));
    }
    if (equal_ci(host, "localhost")) {
      if (host_end == after.size()) return std::unexpected(Refused::Invalid);
      text = after.substr(host_end);
    } else if (!host.empty()) {
      return std::unexpected(Refused::Remote);
    } else {
      text = after;
    }
  }
  // Drops the slash ahead of a drive, so "/C:/a" becomes "C:/a". Left in place, parse would see a
  // rooted path with a component "C:", which strict_test refuses for its colon.
  if (text.size() >= 3 && is_sep(text[0]) && letter(text[1]) && (text[2] == ':' || text[2] == '|') &&
      (text.size() == 3 || is_sep(text[3]))) {
    return std::string(1, text[1]) + ":" + std::string(text.substr(3));
  }
  return std::string(text);
}

// Whether the text is a URL of some scheme: two or more scheme characters,
// the first a letter, before the first colon. One letter is a drive.
std::optional<std::string_view> url_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  // A colon at index 1, as in "C:\a", is left for parse to read as a drive.
  if (colon == std::string_view::npos || colon < 2) return std::nullopt;
  const std::string_view scheme = text.substr(0, colon);
  if (!letter(scheme[0])) return std::nullopt;
  for (const char c : scheme.substr(1)) {
    if (!(letter(c) || digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  return scheme;
}

bool only_dots_and_spaces(std::string_view piece) {
  return std::all_of(piece.begin(), piece.end(), [](char c) { return c == '.' || c == ' '; });
}

std::optional<Refused> strict_test(std::string_view piece) {
  if (is_dos_device(piece)) return Refused::Device;
  // Windows strips trailing dots and spaces from names, so a piece such as "..." would not name
  // what it shows. Plain "." and ".." pass, since resolve_inner folds them.
  if (only_dots_and_spaces(piece) && piece != "." && piece != "..") return Refused::Invalid;
  // Past the drive a colon would select an NTFS stream or a device instead of a plain file.
  if (piece.find(':') != std::string_view::npos) return Refused::Invalid;
  return std::nullopt;
}

std::size_t first_sep(std::string_view s, bool backslash_only) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (backslash_only ? s[i] == '\\' : is_sep(s[i])) return i;
  }
  return std::string_view::npos;
}

bool same_ci(const root::Share& a, const root::Share& b) {
  return equal_ci(a.server, b.server) && equal_ci(a.share, b.share);
}

struct Resolved {
  WinPath path;
  bool absolute;
};

std::expected<Resolved, Refused> resolve_inner(std::string_view link, const std::optional<WinPath>& base) {
  if (link.empty() || has_forbidden(link)) return std::unexpected(Refused::Invalid);

  // Declared out here because text becomes a view into it and is read until parse has copied the
  // pieces.
  std::string from_url;
  std::string_view text = link;
  if (starts_with_ci(link, "file:")) {
    auto path = file_url_path(link);
    if (!path) return std::unexpected(path.error());
    from_url = std::move(*path);
    text = from_url;
  }
  if (const auto scheme = url_scheme(text)) {
    return std::unexpected(is_dos_device(*scheme) ? Refused::Device : Refused::NotFile);
  }

  auto parsed = parse(text, true);
  if (!parsed) return std::unexpected(parsed.error());
  Parsed link_path = std::move(*parsed);

  // Three states: unset when there is no base or its bytes are not UTF-8, an error when the base
  // cannot be parsed, or the parsed base. base_ok points at the value in the last case and is null
  // otherwise.
  std::optional<std::expected<Parsed, Refused>> base_parsed;
  if (base) {
    if (!utf8::valid(base->text())) {
      // A base whose name is not text can still anchor a relative link:
      // walk it with the path operations instead of reading its shape.
      if (std::holds_alternative<root::Relative>(link_path.root)) {
        WinPath out = base->parent().value_or(WinPath{});
        for (const auto& c : link_path.comps) {
          if (c == ".") continue;
          if (c == "..") {
            if (!out.pop()) return std::unexpected(Refused::Invalid);
            continue;
          }
          out.push(c);
        }
        const bool absolute = out.is_absolute();
        return Resolved{std::move(out), absolute};
      }
    } else {
      base_parsed = parse(base->text(), false);
    }
  }
  const Parsed* base_ok = (base_parsed && base_parsed->has_value()) ? &**base_parsed : nullptr;

  Root root;
  std::vector<std::string> joined;
  const auto& lr = link_path.root;
  if (std::holds_alternative<root::Relative>(lr) && base_parsed) {
    // An unreadable base stops only relative links here; a link with its own drive does not need
    // the base and goes on.
    if (!base_ok) return std::unexpected(base_parsed->error());
    root = base_ok->root;
    // The last component of the base is the document itself, so "b\c.pdf" next to "C:\docs\a.pdf"
    // gives docs, b, c.pdf.
    joined = folder(base_ok->comps);
    joined.insert(joined.end(), link_path.comps.begin(), link_path.comps.end());
  } else if (std::holds_alternative<root::Rooted>(lr) && base_ok &&
             !std::holds_alternative<root::Relative>(base_ok->root) &&
             !std::holds_alternative<root::DriveRelative>(base_ok->root)) {
    // A rooted link keeps the base's drive or share but none of its folders: "\x.pdf" against
    // "C:\docs\a.pdf" gives "C:\x.pdf".
    root = base_ok->root;
    joined = link_path.comps;
  } else if (const auto* dr = std::get_if<root::DriveRelative>(&lr);
             dr && base_ok &&
             ((std::holds_alternative<root::Drive>(base_ok->root) &&
               upper(std::get<root::Drive>(base_ok->root).letter) == upper(dr->letter)) ||
              (std::holds_alternative<root::VerbatimDrive>(base_ok->root) &&
               upper(std::get<root::VerbatimDrive>(base_ok->root).letter) == upper(dr->letter)))) {
    // "C:x.pdf" counts from the base's folder when the base is on the same drive. With another
    // drive or no usable base it keeps its own root below.
    root = base_ok->root;
    joined = folder(base_ok->comps);
    joined.insert(joined.end(), link_path.comps.begin(), link_path.comps.end());
  } else {
    root = lr;
    joined = link_path.comps;
  }

  // These two roots start from a folder unknown here, so leading ".." parts are kept. The other
  // roots have a fixed top.
  const bool may_climb =
      std::holds_alternative<root::Relative>(root) || std::holds_alternative<root::DriveRelative>(root);
  std::vector<std::string> norm;
  for (auto& c : joined) {
    if (c == ".") continue;
    if (c == "..") {
      // A kept ".." must not be cancelled by the next one, or "..\.." would fold to nothing. As a
      // relative path "a\..\..\b" becomes "..\b"; under "C:\" it is refused at the second "..".
      if (!norm.empty() && norm.back() != "..") {
        norm.pop_back();
      } else if (may_climb) {
        norm.push_back(c);
      } else {
        return std::unexpected(Refused::Invalid);  // no climbing above a drive or share
      }
      continue;
    }
    norm.push_back(std::move(c));
  }

  // A share passes only if the base lies on the same one. A relative link that took its root from
  // the base meets this by itself, while a share link without a parsed base is refused.
  if (const auto* share = std::get_if<root::Share>(&root)) {
    const auto* base_share = base_ok ? std::get_if<root::Share>(&base_ok->root) : nullptr;
    if (!base_share || !same_ci(*share, *base_share)) return std::unexpected(Refused::Remote);
  }

  std::string out;
  bool absolute = false;
  // Relative has no branch and leaves the text empty. Rooted and DriveRelative leave absolute
  // false, because their meaning still depends on the current drive or folder.
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, root::Rooted>) {
          out = "\\";
        } else if constexpr (std::is_same_v<T, root::DriveRelative>) {
          out = std::string(1, r.letter) + ":";
        } else if constexpr (std::is_same_v<T, root::Drive>) {
          out = std::string(1, r.letter) + ":\\";
          absolute = true;
        } else if constexpr (std::is_same_v<T, root::VerbatimDrive>) {
          out = "\\\\?\\" + std::string(1, r.letter) + ":\\";
          absolute = true;
        } else if constexpr (std::is_same_v<T, root::Share>) {
          out = (r.verbatim ? "\\\\?\\UNC\\" : "\\\\") + r.server + "\\" + r.share + "\\";
          absolute = true;
        }
      },
      root);
  for (std::size_t i = 0; i < norm.size(); ++i) {
    // No separator goes before the first component: the rooted forms already end in one, and "C:"
    // must not gain one, or "C:x" would turn into "C:\x".
    if (i > 0) out += '\\';
    out += norm[i];
  }
  // A link such as "a\.." folds to nothing and is returned as "." instead of an empty path.
  if (std::holds_alternative<root::Relative>(root) && norm.empty()) out = ".";
  return Resolved{WinPath(std::move(out)), absolute};
}

}  // namespace

std::string_view Refused::message() const {
  switch (kind_) {
    case Remote:
      return "the path is on another computer";
    case Device:
      return "the path names a device, not a file";
    case NotFile:
      return "the link is not a file path";
    case Invalid:
      return "the path is not valid";
  }
  return "the path is not valid";
}

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

bool is_dos_device(std::string_view text) {
  // Windows ignores an extension and trailing spaces on device names, so "nul .txt" is cut to
  // "nul" and matches.
  std::string_view name = text.substr(0, text.find_first_of(":."));
  while (name.ends_with(' ')) name.remove_suffix(1);
  for (const std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equal_ci(name, d)) return true;
  }
  if (name.size() < 4 || !(starts_with_ci(name, "COM") || starts_with_ci(name, "LPT"))) return false;
  const std::string_view tail = name.substr(3);
  // One digit or one superscript 1, 2 or 3 may follow COM or LPT, so "COM1" matches and "COM10"
  // does not. The superscripts take several bytes, hence the comparison of the whole tail.
  return (tail.size() == 1 && digit(tail[0])) || tail == "\u00B9" || tail == "\u00B2" || tail == "\u00B3";
}

std::expected<std::vector<std::string>, Refused> comps(std::string_view tail, bool strict) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The equal case handles the piece after the last separator. Empty pieces are skipped, so
  // "a//b\" gives a and b.
  while (start <= tail.size()) {
    std::size_t end = start;
    while (end < tail.size() && !is_sep(tail[end])) ++end;
    const std::string_view piece = tail.substr(start, end - start);
    if (!piece.empty()) {
      if (strict) {
        if (const auto refused = strict_test(piece)) return std::unexpected(*refused);
      }
      out.emplace_back(piece);
    }
    start = end + 1;
  }
  return out;
}

// Windows does not normalise paths after "\\?\", so "." and ".." would be literal names and "/" no
// separator. They are refused even when strict is off, as is an empty piece in the middle. An
// empty tail gives an empty list.
std::expected<std::vector<std::string>, Refused> verbatim_comps(std::string_view tail, bool strict) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = tail.find('\\', start);
    const bool last = end == std::string_view::npos;
    const std::string_view piece = tail.substr(start, last ? std::string_view::npos : end - start);
    if (piece.empty()) {
      if (!last) return std::unexpected(Refused::Invalid);
      break;  // a trailing backslash
    }
    if (piece == "." || piece == ".." || piece.find('/') != std::string_view::npos) {
      return std::unexpected(Refused::Invalid);
    }
    if (strict) {
      if (const auto refused = strict_test(piece)) return std::unexpected(*refused);
    }
    out.emplace_back(piece);
    if (last) break;
    start = end + 1;
  }
  return out;
}

std::expected<Parsed, Refused> parse_share(std::string_view rest, bool verbatim, bool strict) {
  const std::size_t server_end = first_sep(rest, verbatim);
  const std::string_view server = rest.substr(0, server_end);
  std::string_view share;
  std::string_view remainder;
  if (server_end != std::string_view::npos) {
    const std::string_view after = rest.substr(server_end + 1);
    const std::size_t share_end = first_sep(after, verbatim);
    share = after.substr(0, share_end);
    if (share_end != std::string_view::npos) remainder = after.substr(share_end + 1);
  }
  // Without both names there is no share to compare with the base, so "\\srv" alone is refused as
  // remote.
  if (server.empty() || share.empty()) return std::unexpected(Refused::Remote);
  auto parts = verbatim ? verbatim_comps(remainder, strict) : comps(remainder, strict);
  if (!parts) return std::unexpected(parts.error());
  return Parsed{root::Share{std::string(server), std::string(share), verbatim}, std::move(*parts)};
}

// The order of the tests matters: two leading separators are looked at before one, and both before
// a drive. strict switches only the tests on single components; malformed shares and device
// prefixes are refused either way.
std::expected<Parsed, Refused> parse(std::string_view text, bool strict) {
  if (text.empty()) return Parsed{root::Relative{}, {}};

  auto with = [&](Root root,
                  std::expected<std::vector<std::string>, Refused> parts) -> std::expected<Parsed, Refused> {
    if (!parts) return std::unexpected(parts.error());
    return Parsed{std::move(root), std::move(*parts)};
  };

  if (text.size() >= 2 && is_sep(text[0]) && is_sep(text[1])) {
    const std::string_view r = text.substr(2);
    const std::string_view p = r.substr(0, first_sep(r, false));
    // A first piece of just "?" or "." marks a device namespace; anything else is taken as a
    // server name.
    if (p.size() != 1 || (p[0] != '?' && p[0] != '.')) return parse_share(r, false, strict);
    // Only this backslash spelling is verbatim. "//?/C:/x" goes on to the code below and ends as
    // Device.
    if (text.starts_with("\\\\?\\")) {
      const std::string_view q = text.substr(4);
      const std::size_t f_end = q.find('\\');
      const std::string_view f = q.substr(0, f_end);
      const bool followed = f_end != std::string_view::npos;
      if (followed && f.size() == 2 && letter(f[0]) && f[1] == ':') {
        // The backslash found after "C:" guarantees three characters to skip. "\\?\C:" without it
        // is refused as a device.
        return with(root::VerbatimDrive{f[0]}, verbatim_comps(q.substr(3), strict));
      }
      if (followed && equal_ci(f, "UNC")) return parse_share(q.substr(4), true, strict);
      return std::unexpected(Refused::Device);
    }
    // "\\.\" and the slash-written forms of both device namespaces.
    if (r.size() > 1) {
      // The first piece is one character long, so r[1] is a separator and the rest starts at index
      // 2.
      const std::string_view after = r.substr(2);
      const std::size_t piece_end = first_sep(after, false);
      if (equal_ci(after.substr(0, piece_end), "UNC")) {
        const std::string_view tail =
            piece_end == std::string_view::npos ? std::string_view{} : after.substr(piece_end + 1);
        return parse_share(tail, false, strict);
      }
    }
    return std::unexpected(Refused::Device);
  }
  if (is_sep(text[0])) {
    if (text.size() >= 3 && text[1] == '?' && text[2] == '?' && (text.size() == 3 || is_sep(text[3]))) {
      return std::unexpected(Refused::Device);
    }
    return with(root::Rooted{}, comps(text.substr(1), strict));
  }
  if (text.size() >= 2 && letter(text[0]) && text[1] == ':') {
    if (text.size() == 2) return Parsed{root::DriveRelative{text[0]}, {}};
    if (is_sep(text[2])) return with(root::Drive{text[0]}, comps(text.substr(3), strict));
    return with(root::DriveRelative{text[0]}, comps(text.substr(2), strict));
  }
  return with(root::Relative{}, comps(text, strict));
}

std::vector<std::string> folder(std::vector<std::string> list) {
  if (!list.empty()) list.pop_back();
  return list;
}

std::expected<WinPath, Refused> resolve(std::string_view link, const std::optional<WinPath>& base) {
  auto r = resolve_inner(link, base);
  if (!r) return std::unexpected(r.error());
  return std::move(r->path);
}

std::expected<WinPath, Refused> resolve_absolute(std::string_view link, const std::optional<WinPath>& base) {
  auto r = resolve_inner(link, base);
  if (!r) return std::unexpected(r.error());
  // Refuses what still hangs on the current drive or folder, such as "\x" or "C:x" without a base
  // to settle it.
  if (!r->absolute) return std::unexpected(Refused::Invalid);
  return std::move(r->path);
}

}  // namespace weft_docpath
