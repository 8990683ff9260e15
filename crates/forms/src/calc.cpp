/*
 * Extracts the field names a calculation reads, from a parsed Calculate value or from raw
 * JavaScript. js_tokens splits a script into tokens and comment ranges, and calculation_sites uses
 * both: names in a marked notation comment, and the arguments of getField and AFSimple_Calculate
 * calls. calculation_reads reduces those sites to distinct names, while reads_built_names tells
 * whether some argument was not a plain string. Ranges are half-open byte offsets, so the one for
 * a name can be used to cut it out of the text that was scanned.
 */
#include "quarn_forms/af/calc.hpp"

#include <algorithm>
#include <unordered_set>

#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/af/script.hpp"
#include "text.hpp"

namespace quarn_forms::af {

namespace {

// Keeps names in order of first appearance. `seen` has to be the same set for every call that
// fills one `out`.
void push_unique(std::vector<std::string>& out, std::unordered_set<std::string>& seen,
                 const std::string& name) {
  if (seen.insert(name).second) out.push_back(name);
}

}  // namespace

// Handles the Simple and Notation alternatives; any other one gives an empty list.
std::vector<std::string> Calculate::reads() const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  if (auto s = std::get_if<Simple>(&value)) {
    for (const auto& f : s->fields) push_unique(out, seen, f);
  } else if (auto n = std::get_if<Notation>(&value)) {
    for (const auto& [range, token] : calc::notation_tokens(n->text)) {
      if (auto name = std::get_if<calc::Notation::Name>(&token.value)) push_unique(out, seen, name->name);
    }
  }
  return out;
}

}  // namespace quarn_forms::af

namespace quarn_forms::af::calc {

namespace {

// The operators are all ASCII, which lets notation_tokens step over one as a single byte.
bool notation_op(char32_t c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')';
}

// Bytes from 0x80 up count, so a multi-byte UTF-8 letter stays inside its identifier. The bytes of
// U+2028 and U+2029 pass too, which is why callers also test line_separator.
bool ident_byte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '$' || b == '_' ||
         b >= 0x80;
}

// U+2028 or U+2029 at byte i: line terminators that JavaScript treats like
// a line feed.
bool line_separator(std::string_view s, std::size_t i) {
  return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
         static_cast<unsigned char>(s[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9);
}

// Reads s[i] directly, so i must be below s.size().
bool line_end(std::string_view s, std::size_t i) {
  return s[i] == '\n' || s[i] == '\r' || line_separator(s, i);
}

// After one of these words an expression follows, so a slash opens a regular expression, as in
// `return /x/`. After any other identifier it divides, as in `total / 2`.
constexpr std::string_view kRegexKeywords[] = {"do",     "in",     "of",        "new",   "case",
                                               "else",   "void",   "throw",     "yield", "return",
                                               "typeof", "delete", "instanceof"};

}  // namespace

std::vector<std::pair<Range, Notation>> notation_tokens(std::string_view text) {
  std::vector<std::pair<Range, Notation>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto [c, len] = detail::char_at(text, i);
    if (detail::is_white(c)) {
      i += len;
    } else if (notation_op(c)) {
      out.push_back({{i, i + 1}, Notation{Notation::Op{static_cast<char>(c)}}});
      i += 1;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      // A name cannot start with a digit or a point but may contain them later: `a1` is one name,
      // `1a` is a number followed by the name "a".
      std::size_t start = i;
      while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
      out.push_back({{start, i}, Notation{Notation::Number{}}});
    } else {
      std::size_t start = i;
      std::string name;
      while (i < text.size()) {
        auto [d, dlen] = detail::char_at(text, i);
        if (detail::is_white(d) || notation_op(d)) break;
        // The character after a backslash joins the name even when it is white space or an
        // operator. A backslash at the very end of the text has nothing to escape and is kept as
        // part of the name.
        if (d == '\\' && i + 1 < text.size()) {
          auto [e, elen] = detail::char_at(text, i + 1);
          detail::append(name, e);
          i += 1 + elen;
          continue;
        }
        detail::append(name, d);
        i += dlen;
      }
      out.push_back({{start, i}, Notation{Notation::Name{std::move(name)}}});
    }
  }
  return out;
}

std::optional<Range> notation_range(std::string_view script, const std::vector<Range>& comments) {
  for (const auto& c : comments) {
    // Keeps substr within the script, since it throws on a start beyond the end.
    if (c.end > script.size() || c.start > c.end) continue;
    auto body = script.substr(c.start, c.end - c.start);
    auto begin = body.find("BVCALC");
    if (begin == std::string_view::npos) continue;
    auto end = body.find("EVCALC", begin + 6);
    if (end == std::string_view::npos) continue;
    return Range{c.start + begin + 6, c.start + end};
  }
  return std::nullopt;
}

// An unterminated string, template or block comment ends the scan, and the tokens found up to
// there are returned.
Scanned js_tokens(std::string_view s) {
  Scanned out;
  // One flag per open "(", telling whether it follows if, for, while or with. closed_condition
  // carries that flag past the matching ")", because in `if (a) /x/` the slash opens a regular
  // expression but in `(a) / b` it divides.
  std::vector<bool> parens;
  bool closed_condition = false;
  // Slashes before this offset were already covered by a search that found no closing slash.
  // Treating them as division avoids scanning the same line again for each one.
  std::size_t no_retry = 0;
  std::size_t i = 0;

  auto push = [&](Range r, Js token) {
    bool is_close = false;
    if (auto p = std::get_if<Js::Punct>(&token.value)) is_close = p->c == ')';
    if (!is_close) closed_condition = false;
    out.tokens.push_back({r, std::move(token)});
  };
  auto ident_text = [&](std::size_t k) {
    const auto& r = out.tokens[k].first;
    return s.substr(r.start, r.end - r.start);
  };
  // Decides from the previous token: after something that ends a value the slash divides, and at
  // the start of the script or after an operator it opens a regular expression.
  auto slash_divides = [&]() {
    if (i < no_retry) return true;
    if (out.tokens.empty()) return false;
    const auto& last = out.tokens.back().second.value;
    if (std::holds_alternative<Js::Str>(last) || std::holds_alternative<Js::Other>(last)) return true;
    if (std::holds_alternative<Js::Ident>(last)) {
      auto word = ident_text(out.tokens.size() - 1);
      return std::find(std::begin(kRegexKeywords), std::end(kRegexKeywords), word) ==
             std::end(kRegexKeywords);
    }
    char p = std::get<Js::Punct>(last).c;
    if (p == ']' || p == '}') return true;
    if (p == ')') return !closed_condition;
    return false;
  };

  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ') {
      ++i;
    } else if (line_separator(s, i)) {
      i += 3;
    } else if (b < 0x20 || b == 0x7F) {
      // Other control characters become tokens of their own, so they keep their neighbours from
      // matching as adjacent in calculation_sites.
      push({i, i + 1}, Js{Js::Punct{static_cast<char>(b)}});
      ++i;
    } else if (b == '"' || b == '\'') {
      script::Parser p{s, i, 0};
      auto text = p.string();
      if (!text) break;
      push({i, p.pos}, Js{Js::Str{std::move(*text)}});
      i = p.pos;
    } else if (b == '`') {
      // The whole template is one Other token, so a call inside it adds no tokens, and a template
      // used as an argument counts as a built name rather than a string.
      std::size_t j = i + 1;
      bool closed = false;
      while (j < s.size()) {
        if (s[j] == '\\') {
          j += 2;
        } else if (s[j] == '`') {
          closed = true;
          ++j;
          break;
        } else {
          ++j;
        }
      }
      if (!closed) break;
      push({i, j}, Js{Js::Other{}});
      i = j;
    } else if (b == '$' || b == '_' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80) {
      std::size_t j = i + 1;
      while (j < s.size() && ident_byte(static_cast<unsigned char>(s[j])) && !line_separator(s, j)) ++j;
      push({i, j}, Js{Js::Ident{}});
      i = j;
    } else if (b >= '0' && b <= '9') {
      // Letters and points are taken along, so `0x1F` and `1.5` are one token each.
      std::size_t j = i + 1;
      while (j < s.size() && (ident_byte(static_cast<unsigned char>(s[j])) || s[j] == '.') &&
             !line_separator(s, j))
        ++j;
      push({i, j}, Js{Js::Other{}});
      i = j;
    } else if (b == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      std::size_t j = i + 2;
      while (j < s.size() && !line_end(s, j)) ++j;
      out.comments.push_back({i + 2, j});
      i = j;
    } else if (b == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      auto close = s.find("*/", i + 2);
      if (close == std::string_view::npos) {
        out.comments.push_back({i + 2, s.size()});
        break;
      }
      out.comments.push_back({i + 2, close});
      i = close + 2;
    } else if (b == '/') {
      if (slash_divides()) {
        push({i, i + 1}, Js{Js::Punct{'/'}});
        ++i;
        continue;
      }
      // A slash inside [...] does not end the expression, and a line end stops the search because
      // a regular expression cannot span lines.
      std::size_t j = i + 1;
      bool in_class = false;
      bool ended = false;
      while (j < s.size() && !line_end(s, j)) {
        char c = s[j];
        if (c == '\\') {
          j += 2;
          continue;
        }
        if (c == '[')
          in_class = true;
        else if (c == ']')
          in_class = false;
        else if (c == '/' && !in_class) {
          ended = true;
          ++j;
          break;
        }
        ++j;
      }
      if (!ended) {
        push({i, i + 1}, Js{Js::Punct{'/'}});
        // An escape may have moved j past the end, hence the clamp.
        no_retry = std::min(j, s.size());
        ++i;
        continue;
      }
      while (j < s.size() && ident_byte(static_cast<unsigned char>(s[j])) && !line_separator(s, j)) ++j;
      // The range includes trailing flags, so `/a/gi` does not leave a stray identifier `gi`.
      push({i, j}, Js{Js::Other{}});
      i = j;
    } else if (b == '(') {
      bool condition = false;
      auto n = out.tokens.size();
      if (n >= 1 && std::holds_alternative<Js::Ident>(out.tokens[n - 1].second.value)) {
        auto word = ident_text(n - 1);
        // After a point the word is a property name, so the parentheses in `o.if(x)` are an
        // ordinary call.
        bool after_point = n >= 2 && out.tokens[n - 2].second == Js{Js::Punct{'.'}};
        condition = (word == "if" || word == "for" || word == "while" || word == "with") && !after_point;
      }
      push({i, i + 1}, Js{Js::Punct{'('}});
      parens.push_back(condition);
      ++i;
    } else if (b == ')') {
      push({i, i + 1}, Js{Js::Punct{')'}});
      // A ")" with nothing open keeps the flag a ")" before it set.
      if (!parens.empty()) {
        closed_condition = parens.back();
        parens.pop_back();
      }
      ++i;
    } else {
      push({i, i + 1}, Js{Js::Punct{static_cast<char>(b)}});
      ++i;
    }
  }
  return out;
}

// A List is split at commas, trimmed, and its empty pieces dropped: "a, ,b" gives a and b. Built
// has no name to give.
std::vector<std::string> Site::names() const {
  std::vector<std::string> out;
  if (auto f = std::get_if<Field>(&value)) {
    out.push_back(f->name);
  } else if (auto n = std::get_if<Notation>(&value)) {
    out.push_back(n->name);
  } else if (auto l = std::get_if<List>(&value)) {
    std::string_view rest = l->text;
    while (true) {
      auto comma = rest.find(',');
      auto piece = detail::trim(rest.substr(0, comma));
      if (!piece.empty()) out.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

// Returns the sites sorted by their start in the script. Field and List point at the string
// argument, Built at the called function's name, and Notation at the name inside the comment.
std::vector<std::pair<Range, Site>> calculation_sites(std::string_view script) {
  std::vector<std::pair<Range, Site>> sites;
  auto scanned = js_tokens(script);
  if (auto range = notation_range(script, scanned.comments)) {
    // The tokens are measured from the start of the cut-out notation, so range->start is added to
    // place them in the script.
    for (auto& [r, token] : notation_tokens(script.substr(range->start, range->end - range->start))) {
      if (auto name = std::get_if<Notation::Name>(&token.value)) {
        sites.push_back(
            {{r.start + range->start, r.end + range->start}, Site{Site::Notation{std::move(name->name)}}});
      }
    }
  }
  const auto& t = scanned.tokens;
  auto is_punct = [&](std::size_t k, char c) {
    if (k >= t.size()) return false;
    auto p = std::get_if<Js::Punct>(&t[k].second.value);
    return p && p->c == c;
  };
  auto str_at = [&](std::size_t k) -> const Js::Str* {
    return k < t.size() ? std::get_if<Js::Str>(&t[k].second.value) : nullptr;
  };
  auto ident_is = [&](std::size_t k, std::string_view word) {
    if (k >= t.size() || !std::holds_alternative<Js::Ident>(t[k].second.value)) return false;
    return script.substr(t[k].first.start, t[k].first.end - t[k].first.start) == word;
  };
  for (std::size_t k = 0; k < t.size(); ++k) {
    const Range at = t[k].first;
    auto built = [&] { sites.push_back({at, Site{Site::Built{}}}); };
    // Only a lone string literal counts: `getField("a")` gives a Field, `getField("a" + i)` gives
    // Built.
    if (ident_is(k, "getField") && is_punct(k + 1, '(')) {
      if (auto s = str_at(k + 2); s && is_punct(k + 3, ')'))
        sites.push_back({t[k + 2].first, Site{Site::Field{s->text}}});
      else
        built();
      continue;
    }
    if (!ident_is(k, "AFSimple_Calculate") || !is_punct(k + 1, '(')) continue;
    if (!str_at(k + 2) || !is_punct(k + 3, ',')) {
      built();
      continue;
    }
    std::size_t a = k + 4;
    // A string as second argument is a comma-separated list of names. If further arguments follow,
    // the list is kept and Built is added; if the string is part of a larger expression, only
    // Built is.
    if (auto s = str_at(a)) {
      if (is_punct(a + 1, ')')) {
        sites.push_back({t[a].first, Site{Site::List{s->text}}});
      } else if (is_punct(a + 1, ',')) {
        sites.push_back({t[a].first, Site{Site::List{s->text}}});
        built();
      } else {
        built();
      }
      continue;
    }
    char closer = 0;
    std::size_t e = 0;
    if (is_punct(a, '[')) {
      closer = ']';
      e = a + 1;
    } else if (ident_is(a, "new") && ident_is(a + 1, "Array") && is_punct(a + 2, '(')) {
      closer = ')';
      e = a + 3;
    } else {
      built();
      continue;
    }
    // Walks the array elements until the closer, the first element that is not a plain string, or
    // the end of the tokens. `["a", b, "c"]` gives Field a and then Built, without reaching "c".
    while (true) {
      if (e >= t.size()) {
        built();
        break;
      }
      if (is_punct(e, ',')) {
        ++e;
        continue;
      }
      if (is_punct(e, closer)) {
        // Anything between the closer and the call's ")" changes the array, as in
        // `["a"].concat(x)`, so Built is added to the names already found.
        if (!is_punct(e + 1, ')')) built();
        break;
      }
      if (auto s = str_at(e); s && (e + 1 >= t.size() || is_punct(e + 1, ',') || is_punct(e + 1, closer))) {
        sites.push_back({t[e].first, Site{Site::Field{s->text}}});
        ++e;
        continue;
      }
      built();
      break;
    }
  }
  // Notation names were added before the calls, so sorting is what puts both in script order.
  std::stable_sort(sites.begin(), sites.end(),
                   [](const auto& x, const auto& y) { return x.first.start < y.first.start; });
  return sites;
}

std::vector<std::string> calculation_reads(std::string_view script) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& [range, site] : calculation_sites(script)) {
    for (const auto& name : site.names()) push_unique(out, seen, name);
  }
  return out;
}

// True means that calculation_reads may leave out names, as a Built site adds none.
bool reads_built_names(std::string_view script) {
  for (const auto& [range, site] : calculation_sites(script)) {
    if (std::holds_alternative<Site::Built>(site.value)) return true;
  }
  return false;
}

}  // namespace quarn_forms::af::calc
