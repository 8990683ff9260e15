#pragma once
// The print library's error: message() is the sentence shown by the engine
// and automation; said() is the same sentence through the desktop program's
// translation lookup.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/error.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_print {

enum class PrintErrorKind : std::uint8_t { NoPages, OutOfRange, NotAPage, Build, Spool, Cos };

class PrintError : public quarn_platform::Error<PrintErrorKind, quarn_cos::CosError> {
 public:
  using Kind = PrintErrorKind;

  static PrintError no_pages();
  // `n` is the page number as typed (one-based, 0 included), `count` the
  // document's page count.
  static PrintError out_of_range(std::uint64_t n, std::uint64_t count);
  // `text` is the reference as typed, trimmed.
  static PrintError not_a_page(std::string_view text);
  // Layout and sheet-building failures; the message is shown unchanged.
  static PrintError build(std::string message);
  // Spooling failures; the message is shown unchanged.
  static PrintError spool(std::string message);
  // The object layer's failure, shown as its own message.
  static PrintError cos(quarn_cos::CosError error);

  const std::string& message() const { return text(); }
  // OutOfRange: the number and the page count.
  std::uint64_t n() const { return n_; }
  std::uint64_t count() const { return count_; }
  // NotAPage: the text that is neither a page number nor a label.
  const std::string& page_text() const { return page_text_; }
  // Cos: the object layer's error.
  const std::optional<quarn_cos::CosError>& cos_error() const { return cause(); }

  // The sentence translated (Build, Spool and Cos stay as they are): `tr` takes an English template and returns its
  // translation, whose placeholders ({n}, {count}, {page}) are then filled.
  std::string said(const std::function<std::string(std::string_view)>& tr) const;

 private:
  using Error::Error;

  std::uint64_t n_ = 0;
  std::uint64_t count_ = 0;
  std::string page_text_;
};

// Fills a template: every "{...}" token that equals one of the placeholders
// (braces included) is replaced by its value; other tokens, and a "{" with no
// "}" after it, stay as written.
std::string say(std::string_view tmpl, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace quarn_print
