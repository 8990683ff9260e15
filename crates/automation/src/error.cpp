#include "quarn_automation/error.hpp"

#include <cstdint>
#include <filesystem>
#include <ios>
#include <new>
#include <system_error>

#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation {

namespace {

// Decodes one UTF-8 character at text[i]; invalid bytes come back one at a
// time as U+FFFD so that quoting never loses track of the text.
char32_t next_char(std::string_view text, std::size_t& i) {
  auto b = static_cast<unsigned char>(text[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(cp));
}

// Printable: not a control character, not a line or paragraph separator, not
// an unassigned-looking private marker. A deliberately small rule: controls
// (C0, DEL, C1), the Unicode separators and the BOM are escaped.
bool printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
  if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0x200B) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return true;
}

}  // namespace

std::string quote_name(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = next_char(text, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (printable(cp))
          append_utf8(out, cp);
        else
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    }
  }
  out += '"';
  return out;
}

namespace error {

std::string ToolError::message() const {
  if (kind_ == Kind::UnknownTool) return "unknown tool " + quote_name(text_);
  return text_;
}

std::string fault_sentence(std::exception_ptr fault, std::string_view target) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    return "there was not enough memory to finish";
  } catch (const std::filesystem::filesystem_error& e) {
    quarn_platform::log::error(target, "{}", e.what());
    if (e.path1().empty()) return e.code().message();
    return fmt::format("{}: {}", e.path1().string(), e.code().message());
  } catch (const std::ios_base::failure& e) {
    // Stream errors carry only a generic code; the log keeps the detail.
    quarn_platform::log::error(target, "{}", e.what());
    return "a file could not be read or written";
  } catch (const std::system_error& e) {
    quarn_platform::log::error(target, "{}", e.what());
    return e.code().message();
  } catch (const std::exception& e) {
    quarn_platform::log::error(target, "unexpected fault: {}", e.what());
  } catch (...) {
    quarn_platform::log::error(target, "unexpected fault of an unknown kind");
  }
  return "an unexpected fault stopped it (the log has the details)";
}

}  // namespace error
}  // namespace quarn_automation
