/*
 * Reads and edits one property of an XMP packet by searching its text, so the bytes outside an
 * edit stay as they were. A property may be stored as an element or as an attribute; get_property
 * and set_property both look for the element first and try the attribute when there is none.
 * Reading passes the text found through list_items, text_value and unescape, while writing builds
 * a new string in spliced. The XML parser is used just to compare the packet before and after an
 * edit. Spans are byte offsets into the text they were found in and mean nothing in an edited
 * copy.
 */
#include "quarn_organize/xmp.hpp"

#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xml/escape.hpp"
#include "quarn_xml/reader.hpp"
#include "trim.hpp"

namespace quarn_organize::xmp {

namespace {

constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kPdf = "http://ns.adobe.com/pdf/1.3/";

// A ";" further than this many bytes after its "&" ends no reference: the
// names are short, and "&#x10FFFF;" needs 9.
constexpr std::size_t kReferenceReach = 12;

// Whether the character starting at byte `at` is white space; the end of the
// text is not.
bool space_at(std::string_view text, std::size_t at) {
  // Decoded as a character, not tested as a byte, because white space may take several bytes in
  // UTF-8. Bytes that don't decode count as not white space.
  if (at >= text.size()) return false;
  const auto step = quarn_platform::utf8::decode(text, at);
  return step.valid && text::is_white_space(step.cp);
}

// Whether the character ending just before byte `end` is white space.
bool space_before(std::string_view text, std::size_t end) {
  if (end == 0) return false;
  const auto step = quarn_platform::utf8::decode_before(text, end);
  return step.valid && text::is_white_space(step.cp);
}

// After the white space that starts at `at`.
std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const auto step = quarn_platform::utf8::decode(text, at);
    if (!step.valid || !text::is_white_space(step.cp)) break;
    at += step.len;
  }
  return at;
}

// Where the run of white space that ends at `end` begins.
std::size_t space_run_start(std::string_view text, std::size_t end) {
  return quarn_platform::utf8::trim_white_space_end(text.substr(0, end)).size();
}

// Whether an opening text that ends at `after` is the whole name: what
// follows is white space, "/" or ">".
bool name_ends(std::string_view text, std::size_t after) {
  // Keeps a search for "<rdf:li" from stopping at "<rdf:list>". A name that runs up to the end of
  // the text does not count as ended.
  return after < text.size() && (text[after] == '/' || text[after] == '>' || space_at(text, after));
}

// The character a reference names ("lt", "#x42", "#65"), or none.
std::optional<std::string> reference(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  // Names other than the five above need a DTD to mean anything, so they are given back as no
  // reference and unescape keeps them as written.
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (name.starts_with('x') || name.starts_with('X')) {
    base = 16;
    name.remove_prefix(1);
  }
  namespace numbers = quarn_platform::numbers;
  const auto code = numbers::parse_int<std::uint32_t>(name, numbers::Plus::Allowed, base);
  // A number can parse and still be no character: "#xD800" is a surrogate and is refused, while
  // "#x42" gives "B" and "#65" gives "A".
  if (!code || !quarn_platform::utf8::is_scalar(static_cast<char32_t>(*code))) return std::nullopt;
  return quarn_platform::utf8::encode(static_cast<char32_t>(*code));
}

quarn_xml::Options xml_options() {
  quarn_xml::Options options;
  options.encoding = quarn_xml::Encoding::Utf8;
  return options;
}

// Takes every element and keeps nothing, so that a read with it tells just whether the parser got
// through the packet.
class Accept : public quarn_xml::Handler {
 public:
  bool start(quarn_xml::Name, std::span<const quarn_xml::Attribute>) override { return true; }
};

// The value becomes a single list item for Alt and Seq, even when it holds "; " between names.
// get_property reads that one item back as the same string. The rdf prefix is not declared here,
// so the packet around it has to bind it.
std::string element_text(std::string_view name, XmpKind kind, std::string_view value) {
  // Escaping comes before the tags are put round the value: text_value refuses content with a bare
  // "<", so an unescaped one could not be read back.
  const std::string escaped = pdfx::esc(value);
  std::string out = "<" + std::string(name) + ">";
  switch (kind) {
    case XmpKind::Alt:
      out += "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + escaped + "</rdf:li></rdf:Alt>";
      break;
    case XmpKind::Seq:
      out += "<rdf:Seq><rdf:li>" + escaped + "</rdf:li></rdf:Seq>";
      break;
    case XmpKind::Text:
      out += escaped;
      break;
  }
  return out + "</" + std::string(name) + ">";
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The splice as the editor makes it, before the check that it leaves a
// readable packet readable.
std::optional<std::string> spliced(std::string_view packet, std::string_view name,
                                   std::string_view namespace_, XmpKind kind, std::string_view value) {
  // An empty value means removal: with an empty element, the splice below cuts the old one out and
  // puts nothing in its place.
  const std::string element = value.empty() ? std::string() : element_text(name, kind, value);
  if (auto span = element_span(packet, name)) {
    return std::string(packet.substr(0, span->start)) + element + std::string(packet.substr(span->end));
  }
  const auto attr = attribute_span(packet, name);
  if (!attr) {
    // Removing a property that is in neither form is no edit, and the caller gets none instead of
    // an unchanged copy.
    if (value.empty()) return std::nullopt;
    return insert_description(packet, name, namespace_, element);
  }
  // Plain text can stay in the attribute, so just the bytes between the quotes change. Alt and Seq
  // need child elements, which an attribute can't hold; those fall through to be cut and written
  // anew as an element.
  if (!value.empty() && kind == XmpKind::Text) {
    std::string escaped = pdfx::esc(value);
    // Inside single quotes a bare apostrophe would end the value early.
    if (attr->quote == '\'') replace_all(escaped, "'", "&apos;");
    return std::string(packet.substr(0, attr->value)) + escaped + std::string(packet.substr(attr->close));
  }
  // The cut runs from the white space before the name to the closing quote, so `<a x:b="1" c="2">`
  // becomes `<a c="2">`, with one space left between the tag name and the next attribute.
  std::string cut = std::string(packet.substr(0, attr->start)) + std::string(packet.substr(attr->close + 1));
  if (value.empty()) return cut;
  // Works on `cut`, not `packet`, or the old attribute would stay beside the new element.
  return insert_description(cut, name, namespace_, element);
}

}  // namespace

// The prefix in each name matters beyond the search: insert_description takes the part before ":"
// and binds it to the namespace given here. Keys are matched exactly, case included, and an
// unlisted key gives none.
std::optional<Property> property(std::string_view info_key) {
  if (info_key == "Title") return Property{"dc:title", kDc, XmpKind::Alt};
  if (info_key == "Author") return Property{"dc:creator", kDc, XmpKind::Seq};
  if (info_key == "Subject") return Property{"dc:description", kDc, XmpKind::Alt};
  if (info_key == "Creator") return Property{"xmp:CreatorTool", kXmpBasic, XmpKind::Text};
  if (info_key == "Keywords") return Property{"pdf:Keywords", kPdf, XmpKind::Text};
  if (info_key == "Producer") return Property{"pdf:Producer", kPdf, XmpKind::Text};
  return std::nullopt;
}

// Gives the first element of that name, from its "<" to one past its last ">". For "dc:title" in
// "<dc:title>Hi</dc:title>" that is 0 to 23. An element whose closing tag is not found gives none,
// with no later match tried.
std::optional<ElementSpan> element_span(std::string_view packet, std::string_view name) {
  const std::string open = "<" + std::string(name);
  for (auto at = packet.find(open); at != std::string_view::npos; at = packet.find(open, at + open.size())) {
    const std::size_t after = at + open.size();
    if (after >= packet.size()) return std::nullopt;
    if (!name_ends(packet, after)) continue;
    const auto gt = packet.find('>', after);
    if (gt == std::string_view::npos) return std::nullopt;
    // A self-closed element has no closing tag; searching for one would run on into a later
    // element of the same name.
    if (packet[gt - 1] == '/') return ElementSpan{at, gt + 1};
    const std::string close = "</" + std::string(name) + ">";
    const auto end = packet.find(close, gt);
    if (end == std::string_view::npos) return std::nullopt;
    return ElementSpan{at, end + close.size()};
  }
  return std::nullopt;
}

// For "x:b" in `<a x:b="1">` the result is start 2 (the space), value 8, close 9 (the closing
// quote) and the quote character. The value is therefore [value, close), and close + 1 is the
// first byte after the attribute.
std::optional<AttributeSpan> attribute_span(std::string_view packet, std::string_view name) {
  // An empty name would match without `from` moving past it below, and the loop might never end.
  if (name.empty()) return std::nullopt;
  std::size_t from = 0;
  // Whether the text read so far ends inside a tag: a "<" with no ">" after
  // it. Kept as the occurrences move forward, so each byte is looked at once.
  std::size_t scanned = 0;
  bool in_tag = false;
  while (true) {
    const auto at = packet.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 1;
    for (; scanned < at; ++scanned) {
      if (packet[scanned] == '<') in_tag = true;
      if (packet[scanned] == '>') in_tag = false;
    }
    if (!in_tag) continue;
    // An attribute name follows white space; without this, "pdf:Keywords" would be found inside
    // "mypdf:Keywords".
    if (!space_before(packet, at)) continue;
    // What is not `name="` or `name='` is passed over whole.
    from = at + name.size();
    std::size_t pos = skip_space(packet, at + name.size());
    if (pos >= packet.size() || packet[pos] != '=') continue;
    pos = skip_space(packet, pos + 1);
    if (pos >= packet.size() || (packet[pos] != '"' && packet[pos] != '\'')) continue;
    const char quote = packet[pos];
    // The value ends at the same quote character that opened it, so the other kind may stand
    // inside.
    const auto close = packet.find(quote, pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return AttributeSpan{space_run_start(packet, at), pos + 1, close, quote};
  }
}

// Item texts are returned raw, with their references and outer white space, for text_value to
// handle. An item that is never closed ends the list, and the items before it are kept.
std::vector<ListItem> list_items(std::string_view content) {
  constexpr std::string_view kOpen = "<rdf:li";
  constexpr std::string_view kClose = "</rdf:li>";
  constexpr std::string_view kLang = "xml:lang=";
  std::vector<ListItem> items;
  std::size_t from = 0;
  while (true) {
    const auto at = content.find(kOpen, from);
    if (at == std::string_view::npos) break;
    if (!name_ends(content, at + kOpen.size())) {
      from = at + kOpen.size();
      continue;
    }
    const auto gt = content.find('>', at + kOpen.size());
    if (gt == std::string_view::npos) break;
    const auto tag = content.substr(at, gt - at);
    ListItem item;
    // The length test makes sure there is a character after "=" before it is read as the quote.
    if (const auto lang = tag.find(kLang);
        lang != std::string_view::npos && lang + kLang.size() < tag.size()) {
      const std::size_t open_quote = lang + kLang.size();
      const char quote = tag[open_quote];
      if (quote == '"' || quote == '\'') {
        const auto close_quote = tag.find(quote, open_quote + 1);
        if (close_quote != std::string_view::npos)
          item.lang = std::string(tag.substr(open_quote + 1, close_quote - open_quote - 1));
      }
    }
    // A self-closed item counts with an empty text, so the list is not taken for an absent one.
    if (content[gt - 1] == '/') {
      items.push_back(std::move(item));
      from = gt + 1;
      continue;
    }
    const auto end = content.find(kClose, gt + 1);
    if (end == std::string_view::npos) break;
    item.text = std::string(content.substr(gt + 1, end - gt - 1));
    items.push_back(std::move(item));
    // Starting at the closing tag is enough: "</rdf:li>" does not match "<rdf:li", so the item is
    // not found twice.
    from = end;
  }
  return items;
}

// Content that still holds a tag or a CDATA section is not plain text and gives none. Trimming
// comes before decoding, so a space written as "&#32;" at the edge is kept.
std::optional<std::string> text_value(std::string_view raw) {
  const auto trimmed = text::trim(raw);
  if (trimmed.find('<') != std::string_view::npos) return std::nullopt;
  return unescape(trimmed);
}

// Decodes in one pass and never reads its own output again: "&amp;lt;" becomes "&lt;", not "<".
// Text such as "AT&T" comes out unchanged.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto amp = text.find('&', at);
    if (amp == std::string_view::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, amp - at);
    // The cut-off text keeps the search for ";" short after every "&"; substr shortens the length
    // by itself near the end of the text.
    const auto semi = text.substr(0, amp + kReferenceReach + 1).find(';', amp + 1);
    if (semi != std::string_view::npos) {
      if (auto decoded = reference(text.substr(amp + 1, semi - amp - 1))) {
        out += *decoded;
        at = semi + 1;
        continue;
      }
    }
    // Not a reference: the ampersand stands for itself, and what follows it
    // is read again as text.
    out += '&';
    at = amp + 1;
  }
  return out;
}

std::optional<std::string> get_property(std::string_view packet, std::string_view name, XmpKind kind) {
  std::optional<std::string> result;
  if (const auto span = element_span(packet, name)) {
    const auto element = packet.substr(span->start, span->end - span->start);
    const auto gt = element.find('>');
    // A self-closed element is an empty value, and an attribute of the same name is not looked
    // for.
    if (gt == std::string_view::npos || element[gt - 1] == '/') return std::nullopt;
    const std::size_t close = name.size() + 3;  // "</" name ">"
    // Takes both tags off. With "<dc:title>Hi</dc:title>", size 23, gt 9 and close 11, the length
    // is 23 - 11 - 9 - 1 = 2.
    const auto content = element.substr(gt + 1, element.size() - close - gt - 1);
    const auto items = list_items(content);
    if (items.empty()) {
      result = text_value(content);
    } else if (kind == XmpKind::Alt) {
      // The first item stands in when no language is "x-default".
      const ListItem* chosen = &items.front();
      for (const auto& item : items) {
        if (item.lang == "x-default") {
          chosen = &item;
          break;
        }
      }
      result = text_value(chosen->text);
    } else {
      std::string joined;
      for (const auto& item : items) {
        const auto value = text_value(item.text);
        // Blank items and those with markup are skipped, so "Ann", "" and "Bob" give "Ann; Bob"
        // with no doubled separator.
        if (!value || value->empty()) continue;
        if (!joined.empty()) joined += "; ";
        joined += *value;
      }
      result = std::move(joined);
    }
  } else if (const auto attr = attribute_span(packet, name)) {
    result = unescape(text::trim(packet.substr(attr->value, attr->close - attr->value)));
  }
  // A blank value counts as absent, which also covers a list whose items were all skipped.
  if (result && text::trim(*result).empty()) return std::nullopt;
  return result;
}

bool well_formed(std::string_view packet) {
  Accept accept;
  return quarn_xml::read(packet, accept, xml_options()).has_value();
}

// Adds a new rdf:Description before the last "</rdf:RDF>", or gives none when there is no such
// tag. It declares the prefix itself, so the packet need not have bound it.
std::optional<std::string> insert_description(std::string_view packet, std::string_view name,
                                              std::string_view namespace_, std::string_view element) {
  const auto prefix = name.substr(0, name.find(':'));
  const auto end = packet.rfind("</rdf:RDF>");
  if (end == std::string_view::npos) return std::nullopt;
  std::string about;
  // Descriptions in one packet should name the same resource, so the first rdf:about is copied.
  // Its text is already escaped and must not be escaped again; just a double quote, possible if it
  // stood in single quotes, has to be replaced.
  if (auto span = attribute_span(packet, "rdf:about")) {
    about = std::string(packet.substr(span->value, span->close - span->value));
    replace_all(about, "\"", "&quot;");
  }
  std::string out(packet.substr(0, end));
  out += "<rdf:Description rdf:about=\"" + about + "\" xmlns:" + std::string(prefix) + "=\"" +
         std::string(namespace_) + "\">" + std::string(element) + "</rdf:Description>\n";
  out += packet.substr(end);
  return out;
}

std::optional<std::string> set_property(std::string_view packet, std::string_view name,
                                        std::string_view namespace_, XmpKind kind, std::string_view value) {
  auto out = spliced(packet, name, namespace_, kind, value);
  // The text search takes a name inside a comment or CDATA section for the
  // property, and splicing there can cut the comment's end away: an edit
  // that would leave a packet XML readers could read unreadable is not
  // written. A packet they could not read before is edited as it stands.
  if (out && !well_formed(*out) && well_formed(packet)) return std::nullopt;
  return out;
}

}  // namespace quarn_organize::xmp

namespace quarn_organize::pdfx {

std::string esc(std::string_view text) {
  return quarn_xml::escaped(text);
}

}  // namespace quarn_organize::pdfx
