/*
 * Looks up identifiers in XMP packets and writes new packets from a document's information
 * dictionary. A lookup goes from identifier() to parsed_identifier(), which scans the packet's
 * shape before the XML reader drives a Search over it; if that gives no reading, two known
 * namespaces fall back to the plain text search in value(). In the other direction, packet() takes
 * entries through info(), then iso_date() or esc(), and wraps them in fixed markup. No state is
 * kept between calls.
 */
#include "quarn_preflight/xmp.hpp"

#include <cstddef>
#include <span>
#include <utility>

#include "quarn_xml/escape.hpp"
#include "quarn_xml/reader.hpp"

namespace quarn_preflight::xmp {
namespace {

using quarn_cos::object::Object;

constexpr std::size_t kMaxDepth = 1024;
constexpr std::size_t kMaxTagAttributes = 128;
constexpr std::size_t kMaxAttributes = 4096;
constexpr std::size_t kMaxNodes = 100000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Whether the packet is shaped so that handing it to the XML reader is
// reasonable: not too deep and not too many attributes. A malformed
// construct ends the scan and leaves the verdict to the reader.
bool fit_for_reader(std::string_view text) {
  std::size_t depth = 0, total = 0;
  std::size_t i = 0;
  auto skip_to = [&](std::size_t from, std::string_view mark) {
    auto at = text.find(mark, from);
    return at == std::string_view::npos ? std::string_view::npos : at + mark.size();
  };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    std::size_t next = 0;
    if (rest.starts_with("<!--")) {
      next = skip_to(i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      next = skip_to(i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      next = skip_to(i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      next = skip_to(i + 2, ">");
    } else if (rest.starts_with("</")) {
      next = skip_to(i + 2, ">");
      if (next != std::string_view::npos && depth > 0) --depth;
    } else {
      // Refused once 1024 elements are open, even for a tag that closes itself, because its end
      // has not been seen yet.
      if (depth + 1 > kMaxDepth) return false;
      std::size_t attributes = 0;
      char quote = 0;
      std::size_t j = i + 1;
      char last = 0;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          // Attributes are counted by '=' outside quotes, so a="x=y" counts once. The 129th in one
          // tag or the 4097th in the packet is refused.
          if (++attributes > kMaxTagAttributes || ++total > kMaxAttributes) return false;
        } else if (c == '>') {
          break;
        }
        // Tells a self-closing tag from an opening one. If a tag ends in b="x/", the last
        // character kept is the closing quote and not the slash, so the element counts as open.
        if (!quote && !is_space(c) && c != '>') last = c;
      }
      if (j >= text.size()) return true;
      if (last != '/') ++depth;
      next = j + 1;
    }
    if (next == std::string_view::npos) return true;
    i = next;
  }
  return true;
}

// Finds the first attribute or element with the wanted namespace and local name. Later matches are
// ignored, but the callbacks go on returning true and counting nodes, so the rest of the packet is
// still read. ns and local are views, so the caller's strings must outlive the read.
struct Search : quarn_xml::Handler {
  std::string_view ns, local;
  bool found = false;
  // Stays empty although found is set when the matching element has no text before its first child
  // or its end.
  std::optional<std::string> value;
  bool capturing = false;  // the matching element's first child is awaited
  std::string captured;
  bool got_text = false;
  std::size_t nodes = 0;

  void finish_capture() {
    if (!capturing) return;
    capturing = false;
    if (got_text) value = std::string(trim(captured));
  }
  bool count() { return ++nodes <= kMaxNodes; }

  bool start(quarn_xml::Name name, std::span<const quarn_xml::Attribute> attributes) override {
    // A child element ends the wanted text: with "1", a child and then "2", only "1" is kept.
    finish_capture();
    if (!count()) return false;
    if (found) return true;
    for (const auto& a : attributes) {
      if (!count()) return false;
      // Attributes are compared before the element's own name, so where both match, the
      // attribute's value wins.
      if (a.name.ns == ns && a.name.local == local) {
        found = true;
        value = std::string(trim(a.value));
        return true;
      }
    }
    if (name.ns == ns && name.local == local) {
      found = true;
      capturing = true;
    }
    return true;
  }
  bool end(quarn_xml::Name) override {
    finish_capture();
    return true;
  }
  bool text(std::string_view s) override {
    if (capturing) {
      got_text = true;
      captured += s;
      return true;
    }
    return count();
  }
  bool comment(std::string_view) override {
    finish_capture();
    return count();
  }
  bool instruction(std::string_view, std::string_view) override {
    finish_capture();
    return count();
  }
};

// Digits of a date field as a number.
int field(std::string_view digits) {
  int v = 0;
  // Works for ASCII digits only. The callers pass two at a time, so the result stays below 100 and
  // cannot overflow.
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

// The default answer covers a packet over the limit, one refused by the scan and one the reader
// rejects. An answer with read set but no value means that the packet was read and has no such
// identifier.
TreeAnswer parsed_identifier(std::string_view packet, std::string_view ns, std::string_view local) {
  if (packet.size() > kPacketLimit || !fit_for_reader(packet)) return {};
  Search search;
  search.ns = ns;
  search.local = local;
  const quarn_xml::Options options{.limits = {.max_bytes = kPacketLimit, .max_depth = kMaxDepth},
                                   .encoding = quarn_xml::Encoding::Utf8};
  if (!quarn_xml::read(packet, search, options)) return {};
  return {true, std::move(search.value)};
}

std::optional<std::string> identifier(std::string_view packet, std::string_view ns, std::string_view local) {
  if (packet.size() > kPacketLimit) return std::nullopt;
  auto tree = parsed_identifier(packet, ns, local);
  // A completed read is final, even without a value. The text search below knows nothing of
  // namespaces or comments and could find a match that the reader rightly passed over.
  if (tree.read) return std::move(tree.value);
  std::string_view prefix;
  if (ns == kPdfaIdNs) {
    prefix = "pdfaid";
  } else if (ns == kPdfuaIdNs) {
    prefix = "pdfuaid";
  } else {
    return std::nullopt;
  }
  return value(packet, std::string(prefix) + ":" + std::string(local));
}

std::optional<std::string> value(std::string_view packet, std::string_view key) {
  // Tries the key as an attribute in double quotes, then in single quotes, then as an element
  // whose start tag has no attributes. An opener without its closing part ends the search with no
  // value instead of trying the next form.
  const std::string k(key);
  for (char quote : {'"', '\''}) {
    const std::string opener = k + "=" + quote;
    auto at = packet.find(opener);
    if (at == std::string_view::npos) continue;
    const std::size_t from = at + opener.size();
    auto close = packet.find(quote, from);
    if (close == std::string_view::npos) return std::nullopt;
    return unescape(packet.substr(from, close - from));
  }
  const std::string open = "<" + k + ">";
  auto at = packet.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t from = at + open.size();
  auto close = packet.find("</" + k + ">", from);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = packet.substr(from, close - from);
  // In a list or language alternative the first item alone counts. An item holding A&amp;B is cut
  // out here and becomes A&B after unescaping.
  if (auto li = inner.find("<rdf:li"); li != std::string_view::npos) {
    auto gt = inner.find('>', li);
    if (gt == std::string_view::npos) return std::nullopt;
    auto end = inner.find("</rdf:li>", gt + 1);
    if (end == std::string_view::npos) return std::nullopt;
    inner = inner.substr(gt + 1, end - gt - 1);
  }
  return unescape(trim(inner));
}

std::string unescape(std::string_view text) {
  return quarn_xml::unescaped(text);
}

std::optional<std::string> info(const quarn_cos::document::Document& document, std::string_view key) {
  const Object* entry = document.trailer.get("Info");
  if (!entry) return std::nullopt;
  // dict and item point into dict_object, so it has to stay alive until item is resolved. A
  // missing entry, a value that is not a string and an empty string all give nullopt, and packet()
  // then leaves the property out.
  auto dict_object = document.resolve(*entry);
  const auto* dict = dict_object ? dict_object->dict_or_stream_dict() : nullptr;
  const Object* item = dict ? dict->get(key) : nullptr;
  if (!item) return std::nullopt;
  auto resolved = document.resolve(*item);
  const auto* s = resolved ? resolved->as_string() : nullptr;
  if (!s) return std::nullopt;
  std::string text = s->to_text();
  if (text.empty()) return std::nullopt;
  return text;
}

std::string esc(std::string_view text) { return quarn_xml::escaped(text); }

std::optional<std::string> iso_date(std::string_view pdf_date) {
  std::string_view s = trim(pdf_date);
  while (s.starts_with("D:")) s.remove_prefix(2);
  if (s.empty()) return std::nullopt;
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  if (n < 4) return std::nullopt;
  const std::string_view digits = s.substr(0, n);
  // A field needs both its digits. D:20240102 has n = 8, so the time falls back to zeros and the
  // result is 2024-01-02T00:00:00Z; for 20241 the lone month digit is dropped and the month is 01.
  auto part = [&](std::size_t at, std::string_view fallback) {
    return n >= at + 2 ? digits.substr(at, 2) : fallback;
  };
  const std::string_view year = digits.substr(0, 4), month = part(4, "01"), day = part(6, "01"),
                         hour = part(8, "00"), minute = part(10, "00"), second = part(12, "00");
  // A date no reader would take is better left out than written wrong.
  if (field(month) < 1 || field(month) > 12 || field(day) < 1 || field(day) > 31 || field(hour) > 23 ||
      field(minute) > 59 || field(second) > 59)
    return std::nullopt;
  std::string zone = "Z";
  if (n < s.size() && (s[n] == '+' || s[n] == '-')) {
    std::string zone_digits;
    // Skips the apostrophes of a PDF zone: +01'30' collects 0130 and gives +01:30. Missing zone
    // digits count as 00.
    for (char c : s.substr(n + 1))
      if (c >= '0' && c <= '9') zone_digits += c;
    const std::string zh = zone_digits.size() >= 2 ? zone_digits.substr(0, 2) : "00";
    const std::string zm = zone_digits.size() >= 4 ? zone_digits.substr(2, 2) : "00";
    if (field(zh) > 23 || field(zm) > 59) return std::nullopt;
    zone = std::string(1, s[n]) + zh + ":" + zm;
  }
  std::string out;
  out.reserve(32);
  out.append(year).append("-").append(month).append("-").append(day).append("T");
  out.append(hour).append(":").append(minute).append(":").append(second).append(zone);
  return out;
}

std::string packet(const quarn_cos::document::Document& document, Level level) {
  // Only the information dictionary and the level feed the packet, so properties held in existing
  // XMP are not carried over. The conformance letter is B whatever the level.
  std::string out;
  out += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  out += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  out += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  out += "<rdf:Description rdf:about=\"\"\n";
  out += "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
  out += "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n";
  out += "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n";
  out += "xmlns:pdfaid=\"";
  out += kPdfaIdNs;
  out += "\">\n";
  out += "<pdfaid:part>";
  out += part_digit(level);
  out += "</pdfaid:part>\n";
  out += "<pdfaid:conformance>B</pdfaid:conformance>\n";
  struct Property {
    std::string_view key, before, after;
    bool date;
  };
  static constexpr Property kProperties[] = {
      {"Title", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">", "</rdf:li></rdf:Alt></dc:title>", false},
      {"Author", "<dc:creator><rdf:Seq><rdf:li>", "</rdf:li></rdf:Seq></dc:creator>", false},
      {"Subject", "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">", "</rdf:li></rdf:Alt></dc:description>",
       false},
      {"Keywords", "<pdf:Keywords>", "</pdf:Keywords>", false},
      {"Producer", "<pdf:Producer>", "</pdf:Producer>", false},
      {"Creator", "<xmp:CreatorTool>", "</xmp:CreatorTool>", false},
      {"CreationDate", "<xmp:CreateDate>", "</xmp:CreateDate>", true},
      {"ModDate", "<xmp:ModifyDate>", "</xmp:ModifyDate>", true},
  };
  for (const auto& p : kProperties) {
    auto text = info(document, p.key);
    if (!text) continue;
    // Text is escaped because it lands between ready-made tags. A date from iso_date() holds only
    // digits, signs, colons, T and Z, so it needs no escaping; one it refuses drops the property.
    std::optional<std::string> written = p.date ? iso_date(*text) : std::optional<std::string>(esc(*text));
    if (!written) continue;
    out.append("   ").append(p.before).append(*written).append(p.after).append("\n");
  }
  out += "  </rdf:Description>\n";
  out += "</rdf:RDF>\n";
  out += "</x:xmpmeta>\n";
  out += "<?xpacket end=\"w\"?>";
  return out;
}

}  // namespace quarn_preflight::xmp
