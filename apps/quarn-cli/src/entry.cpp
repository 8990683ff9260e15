#include "quarn_cli/entry.hpp"
#include "quarn_engine/build_info.hpp"

#include <array>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <streambuf>
#include <vector>
#include <string>

#include <fmt/format.h>

#include "quarn_cli/audit.hpp"
#include "quarn_cli/batch.hpp"
#include "quarn_cli/tables.hpp"
#include "quarn_cli/check.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cli/error.hpp"
#include "quarn_cli/ui.hpp"
#include "quarn_automation/cli.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_render/content_reader.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_cli {
namespace {

// Standard input or output as a stream buffer straight on the descriptor,
// keeping the system error of the first failed read or write: a stream only
// knows that it failed, and the user is told why.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
    if (fd_ == STDIN_FILENO)
      setg(buffer_.data(), buffer_.data(), buffer_.data());
    else
      setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~DescriptorBuffer() override { sync(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // 0, or the errno of the first failure.
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (error_) return traits_type::eof();
    for (;;) {
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      if (n <= 0) return traits_type::eof();
      setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
      return traits_type::to_int_type(buffer_[0]);
    }
  }
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    if (fd_ == STDIN_FILENO) return 0;
    if (error_) return -1;
    const char* p = pbase();
    while (p < pptr()) {
      ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = errno;
        return -1;
      }
      p += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return 0;
  }

 private:
  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

struct Line {
  int indent;
  std::string_view text;
};

// The help text, line by line with the indent of each line.
constexpr Line kUsage[] = {
    {0, "quarn-cli info   <file.pdf> []            document summary as JSON"},
    {58, "(includes any declared PDF/A or PDF/UA level)"},
    {0, "quarn-cli render <file.pdf> --page N [--dpi 96] --out x.png   (.png, .jpg, .tif or .pam)"},
    {0, "quarn-cli text   <file.pdf> [--page N]                  extracted text (pages separated by form feeds)"},
    {0, "quarn-cli edit   <in.pdf> --out out.pdf [--rotate 1,3:90] [--delete 2,4] [--move 5:1]"},
    {22, "[--insert-blank 1] [--title T] [--author A] [--full]"},
    {22, "(options run in order; page numbers refer to the document after the earlier options)"},
    {0, "quarn-cli combine <a.pdf> <b.pdf> \u2026 --out combined.pdf"},
    {0, "quarn-cli extract <in.pdf> --pages 1,3,5-8 --out out.pdf    (pages and ranges, in the order given)"},
    {0, "quarn-cli split   <in.pdf> (--every N | --before 3,7) [--out-dir DIR]"},
    {0, "quarn-cli check  <files or dirs\u2026> [--timeout 20] [--dpi 36] [--json out.json]"},
    {0, "quarn-cli audit  <file.pdf> []            find faux redactions (fails when found)"},
    {0, "quarn-cli batch <files or dirs...> --steps convert,ocr,optimize --out-dir DIR"},
    {22, "[--recursive] [--root DIR] [--stop-on-error]"},
    {22, "[--ppi 150] [--quality 60] [--dpi 300] [--language ru] [--ocr-all-pages]"},
    {0, "quarn-cli ocr-tables <files or dirs\u2026 | --task tables.json> --out-dir DIR"},
    {22, "[--pages 10-12 | auto] [--pages-file pages.csv] [--format xlsx|ods|both]"},
    {22,
     "[--ignore-stamp] [--merge-similar] [--careful-ocr] [--ppocr-det] [--join-tables] [--highlight-uncertain] "
     "[--highlight-below 50..90] [--no-dictionary]"},
    {22, "[--stamp-zone x0,y0,x1,y1] [--language ru]"},
    {22, "[--dpi 300] [--recursive] [--report report.json] [--stop-on-error] [--root DIR]"},
    {59, "tables of the pages named (`--pages auto` finds them) into"},
    {59, "XLSX/ODS; a page's text layer is used when it has one,"},
    {59, "OCR otherwise; --ignore-stamp drops the title block,"},
    {59, "side columns and frame"},
    {0, "quarn-cli tools                                       automation tools and their JSON Schemas"},
    {0, "quarn-cli run    <tool> [key=value \u2026] [--root DIR] [--out image.png]"},
    {0, "quarn-cli run    --script steps.json [--root DIR] [--report]"},
    {22, "[{\"tool\": \"doc_open\", \"args\": {\u2026}}, \u2026]; --report prints one JSON document for the run"},
    {0, "quarn-cli mcp    [--root DIR] [--compact] [--automation-read-root DIR] [--automation-write-root DIR]"},
    {59, "MCP server on stdin/stdout (opt-in)"},
    {59, "--compact lists a core set of tools plus tool_search and tool_call"},
    {59, "--automation-read-root / --automation-write-root confine the files the"},
    {59, "agent's tools read (open, combine, import, fonts, certificates\u2026) and"},
    {59, "write (save, export, extract, split, reports\u2026) to DIR, links followed;"},
    {59, "a root left out grants none of its access. --root, when also given,"},
    {59, "applies as well"},
    {0, "quarn-cli ui     --control FILE <method> [key=value \u2026] [--out shot.png]"},
    {59, "drive a running app started with --control FILE"},
};

// Commands of the usage text that this build does not have yet.
constexpr std::array<std::string_view, 0> kNotInThisBuild{};
constexpr std::string_view kNotInThisBuildMark = "   [not available in this build]";

// The command a usage line starts, or nothing for a continuation line.
std::string_view command_of(const Line& line) {
  constexpr std::string_view prefix = "quarn-cli ";
  if (line.indent != 0 || !line.text.starts_with(prefix)) return {};
  std::string_view rest = line.text.substr(prefix.size());
  return rest.substr(0, rest.find(' '));
}

const std::string& usage_string() {
  static const std::string text = [] {
    std::string s;
    for (const auto& line : kUsage) {
      if (!s.empty()) s += '\n';
      s.append(static_cast<std::size_t>(line.indent), ' ');
      s += line.text;
      // The first line of a command this build lacks says so, so the help
      // never offers what would only be refused.
      std::string_view command = command_of(line);
      for (auto later : kNotInThisBuild)
        if (command == later) s += kNotInThisBuildMark;
    }
    return s;
  }();
  return text;
}

using Result = std::expected<void, CliError>;
using Args = std::span<const std::string>;

Result version() { return stdout_line("quarn-cli " + quarn_engine::build_info::version()); }

Result not_in_this_build(std::string_view word) {
  return std::unexpected(CliError(fmt::format("{} is not available in this build", word)));
}

// The failure of an automation command: a failed write of standard output
// becomes the output error with the system's reason.
Result automation_result(const quarn_automation::cli::Result& result, const DescriptorBuffer& out) {
  if (result) return {};
  if (result.error().output && out.error())
    return std::unexpected(CliError::stdout_failed(std::error_code(out.error(), std::generic_category())));
  return std::unexpected(CliError(result.error().message));
}

Result automation(std::string_view word, Args rest) {
  std::vector<std::string> args(rest.begin(), rest.end());
  DescriptorBuffer out_buffer(STDOUT_FILENO);
  std::ostream out(&out_buffer);
  if (word == "run") return automation_result(quarn_automation::cli::run(args, out), out_buffer);
  if (word == "tools") return automation_result(quarn_automation::cli::tools(args, out), out_buffer);
  DescriptorBuffer in_buffer(STDIN_FILENO);
  std::istream in(&in_buffer);
  auto served = automation_result(quarn_automation::cli::mcp(args, in, out, std::cerr), out_buffer);
  // The server's end is an error whenever its streams failed, a reader that
  // went away included: the client lost replies.
  if (!served && served.error().is_stdout()) return std::unexpected(CliError(served.error().message()));
  if (!served) return served;
  if (in_buffer.error()) return std::unexpected(CliError("stdin: " + system_error_text(in_buffer.error())));
  return {};
}

Result dispatch(std::string_view word, Args rest) {
  if (word == "help" || word == "-h" || word == "--help") return stdout_line(usage_string());
  if (word == "--version") return version();
  if (word == "info") return commands::info(rest);
  if (word == "render") return commands::render(rest);
  if (word == "text") return commands::text(rest);
  if (word == "edit") return commands::edit(rest);
  if (word == "combine") return commands::combine(rest);
  if (word == "extract") return commands::extract(rest);
  if (word == "split") return commands::split(rest);
  if (word == "check") return check::check(rest);
  if (word == "check-one") return check::check_one(rest);
  if (word == "audit") return check::audit(rest);
  if (word == "batch") return batch::run(rest);
  if (word == "ocr-tables") return tables::run(rest);
  if (word == "ui") return ui::ui(rest);
  if (word == "run" || word == "tools" || word == "mcp") return automation(word, rest);
  for (std::string_view later : kNotInThisBuild)
    if (word == later) return not_in_this_build(word);
  return std::unexpected(CliError(fmt::format("unknown command '{}'; see quarn-cli --help", word)));
}

}  // namespace

std::string_view usage_text() { return usage_string(); }

bool valid_utf8(std::string_view text) { return quarn_platform::utf8::valid(text); }

std::string lossy_utf8(std::string_view text) { return quarn_platform::utf8::lossy(text); }

int run(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (!valid_utf8(arg)) {
      stderr_line(fmt::format("quarn-cli: `{}` is not valid UTF-8, so it cannot be used as an argument",
                              lossy_utf8(arg)));
      return 1;
    }
  }
  Result result;
  if (args.empty()) {
    result = std::unexpected(CliError("usage:\n" + usage_string()));
  } else {
    std::string_view word = args[0];
    if (args.size() >= 2 && (args[1] == "-h" || args[1] == "--help")) word = "--help";
    // What escapes a command (exhausted memory, a fault) ends it with a
    // sentence, never with the library's raw text or an abort.
    try {
      result = dispatch(word, Args(args).subspan(1));
    } catch (...) {
      result = std::unexpected(
          CliError(quarn_automation::error::fault_sentence(std::current_exception(), "quarn_cli")));
    }
  }
  if (result) return 0;
  if (result.error().is_broken_pipe()) return 0;
  stderr_line("quarn-cli: " + result.error().message());
  return 1;
}

int main(int argc, char** argv) {
  // A reader that closes its end of the output pipe ends the command through
  // the write error it causes, not through a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Interrupted or told to end, the command removes the half-written
  // staging files of its outputs before it goes.
  quarn_platform::files::install_staging_cleanup();
  quarn_render::install_content_reader();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Render workers are never joined: one may still be releasing its document
  // (and logging what the renderer says as it closes) when the command is
  // done.
  return quarn_platform::thread::end_of_main(run(args));
}

}  // namespace quarn_cli
