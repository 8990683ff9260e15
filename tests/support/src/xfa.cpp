/*
 * Turns a Form description into XDP text or a whole PDF that carries it. The packet helpers each
 * wrap a body in a root element with its namespace, and a Form holds such texts as named packets.
 * build encodes every piece, stores it as a stream and points to it from the /XFA value, and open
 * parses the bytes build returns.
 */
#include "quarn_testkit/xfa.hpp"

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace quarn_testkit::xfa {

namespace {

std::string preamble() { return "<xdp:xdp xmlns:xdp=\"" + std::string(kXdpNs) + "\">"; }
const char* postamble() { return "</xdp:xdp>"; }

// UTF-8 to UTF-16 code units; the fixtures are well formed.
std::u16string widen(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    // Plain char may be signed, in which case lead bytes would turn negative and pass the "< 0x80"
    // test.
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    int extra = 0;
    if (c < 0x80) cp = c;
    else if (c < 0xE0) cp = c & 0x1F, extra = 1;
    else if (c < 0xF0) cp = c & 0x0F, extra = 2;
    else cp = c & 0x07, extra = 3;
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    if (cp >= 0x10000) {
      // A surrogate pair carries the 20 bits left after subtracting 0x10000. U+1F600 leaves
      // 0xF600, whose top ten bits give 0xD83D and low ten give 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace

std::string template_packet(std::string_view body) {
  return "<template xmlns=\"" + std::string(kTemplateNs) + "\">" + std::string(body) + "</template>";
}

std::string datasets_packet(std::string_view data) {
  return "<xfa:datasets xmlns:xfa=\"" + std::string(kDataNs) + "\"><xfa:data>" + std::string(data) +
         "</xfa:data></xfa:datasets>";
}

std::string form_packet(std::string_view body) {
  return "<form xmlns=\"" + std::string(kFormNs) + "\">" + std::string(body) + "</form>";
}

std::string encoded(std::string_view utf8, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return std::string(utf8);
    case Encoding::Utf8Bom:
      return "\xEF\xBB\xBF" + std::string(utf8);
    default:
      break;
  }
  const bool big = encoding == Encoding::Utf16Be || encoding == Encoding::Utf16BeBom;
  const bool bom = encoding == Encoding::Utf16LeBom || encoding == Encoding::Utf16BeBom;
  std::u16string units = widen(utf8);
  // The mark goes in as a code unit, so the loop below gives it the same byte order as the text:
  // FF FE or FE FF.
  if (bom) units.insert(units.begin(), u'\uFEFF');
  std::string out;
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    out += big ? hi : lo;
    out += big ? lo : hi;
  }
  return out;
}

std::string xdp_text(const Form& form) {
  std::string out = form.declaration + (form.bare ? std::string() : preamble());
  for (const auto& p : form.packets) out += p.text;
  return form.bare ? out : out + postamble();
}

Bytes build(const Form& form) {
  FormBuilder fb;
  // Each piece is encoded by itself, so with a marked encoding every stream starts with its own
  // byte order mark.
  const auto stream = [&](std::string_view text) {
    const std::string bytes = encoded(text, form.encoding);
    return form.flate ? fb.pdf.add_flate_stream("", bytes) : fb.pdf.add_stream("", bytes);
  };
  std::string xfa;
  // Tested before bare, which then still takes effect inside xdp_text by leaving out the xdp
  // wrapper.
  if (form.one_stream) {
    xfa = r(stream(xdp_text(form)));
  } else if (form.bare) {
    xfa = "[";
    for (const auto& p : form.packets) xfa += " " + hex_string(p.name) + " " + r(stream(p.text));
    xfa += "]";
  } else {
    // The declaration shares the preamble's stream, so the streams in array order spell the same
    // text as xdp_text, apart from the marks.
    xfa = "[(preamble) " + r(stream(form.declaration + preamble()));
    for (const auto& p : form.packets) xfa += " " + hex_string(p.name) + " " + r(stream(p.text));
    xfa += " (postamble) " + r(stream(postamble())) + "]";
  }
  for (const auto& name : form.fields) fb.text(name, "");
  std::string entries = "/XFA " + xfa;
  // An unset optional writes no key at all, which keeps "absent" distinct from an explicit false.
  // The catalog's key below follows the same rule.
  if (form.form_needs_rendering) entries += *form.form_needs_rendering ? " /NeedsRendering true" : " /NeedsRendering false";
  if (form.needs_rendering)
    fb.pdf.add_catalog_entry(*form.needs_rendering ? "/NeedsRendering true" : "/NeedsRendering false");
  if (form.usage_rights) {
    const auto sig = fb.pdf.add("<< /Type /Sig /Reference [<< /Type /SigRef /TransformMethod /UR3 >>] /Contents <00> >>");
    fb.pdf.add_catalog_entry("/Perms << /UR3 " + r(sig) + " >>");
  }
  return fb.bytes(entries);
}

quarn_cos::document::Document open(const Form& form) { return open_document(build(form)); }

}  // namespace quarn_testkit::xfa
