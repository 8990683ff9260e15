/*
 * Carries out the run, tools and mcp commands. run calls one tool or the steps of a script, tools
 * prints the catalogue, and mcp answers requests read line by line until input ends. run and mcp
 * check their options against a table, build an Automation from --root and make their calls
 * through it. Errors come back as a Failure, and one from writing standard output is marked so
 * that callers can tell it from a failed tool. In mcp, replies come from several threads and share
 * one locked writer.
 */
#include "quarn_automation/cli.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <istream>
#include <mutex>
#include <ostream>
#include <span>
#include <sstream>
#include <system_error>

#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation::cli {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::optional<std::string> utf8_fault(std::string_view s);

std::unexpected<Failure> fail(std::string message) {
  return std::unexpected(Failure{std::move(message)});
}

// An option that takes a value uses up the argument after it. validate and positional must be
// given the same table, or they disagree on which words are values.
struct Option {
  std::string_view name;
  bool takes_value;
};

// Options of one command: unknown ones and options missing their value are
// refused with the program's usual sentences.
Result validate(std::string_view command, const std::vector<std::string>& args,
                std::span<const Option> table) {
  auto find = [&](std::string_view name) -> const Option* {
    for (const auto& o : table)
      if (o.name == name) return &o;
    return nullptr;
  };
  if (find("--root")) {
    // Looked at before the general pass, so a faulty --root is reported ahead of an unknown option
    // standing earlier in the line.
    auto first = std::find(args.begin(), args.end(), "--root");
    if (first != args.end()) {
      auto next = first + 1;
      if (next == args.end() || next->empty() || (next->size() > 1 && next->starts_with("--")))
        return fail(fmt::format("{}: --root needs a directory value", command));
      if (std::find(next, args.end(), "--root") != args.end())
        return fail(fmt::format("{}: --root may only be supplied once", command));
    }
  }
  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    // Words without a leading "--" are not judged here, and that includes words with a single
    // dash.
    if (!(arg.size() >= 2 && arg.starts_with("--"))) {
      ++i;
      continue;
    }
    const Option* o = find(arg);
    if (!o) return fail(fmt::format("{}: unknown option --{}", command, arg.substr(2)));
    if (!o->takes_value) {
      ++i;
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty() ||
        (args[i + 1].size() > 1 && args[i + 1].starts_with("--"))) {
      // A path option followed by another option most likely lost its
      // value; a file whose name begins with "--" can still be named.
      static constexpr std::string_view kPathOptions[] = {"--out",    "--json",    "--root",
                                                          "--script", "--out-dir", "--control"};
      const bool path_option =
          std::find(std::begin(kPathOptions), std::end(kPathOptions), o->name) != std::end(kPathOptions);
      // For `--out --report` the message suggests `./--report`. A value that is missing or empty
      // gets the shorter message below.
      if (path_option && i + 1 < args.size() && !args[i + 1].empty())
        return fail(fmt::format("{0}: {1} needs a value and `{2}` is another option; write `./{2}` for a file of "
                                "that name",
                                command, o->name, args[i + 1]));
      return fail(fmt::format("{}: {} needs a value", command, o->name));
    }
    // Steps over the value too, so it is not examined as an option.
    i += 2;
  }
  return {};
}

// Returns the words that are neither options nor option values. It expects arguments that validate
// has passed: after stepping onto a value the inner loop goes on comparing, so that value must
// exist and must not be an option name itself.
std::vector<std::string> positional(const std::vector<std::string>& args, std::span<const Option> table) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool known = false;
    for (const auto& o : table)
      if (o.name == args[i]) {
        known = true;
        if (o.takes_value) ++i;
      }
    if (known || (args[i].size() >= 2 && args[i].starts_with("--"))) continue;
    out.push_back(args[i]);
  }
  return out;
}

// The first occurrence wins when an option is repeated. An option standing last, without a value,
// counts as not given.
std::optional<std::string> flag(const std::vector<std::string>& args, std::string_view name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return *(it + 1);
}

Result line(std::ostream& out, const std::string& text) {
  out << text << '\n';
  // Flushed before the test, so that a failure in writing buffered text shows up here and not
  // after success was reported.
  out.flush();
  if (!out) return std::unexpected(Failure{"failed to write standard output", true});
  return {};
}

// Goes through JSON text and back, so the name in the record is the one the JSON writer produces
// for this path.
std::string lossy_text(const fs::path& path) {
  return Json::parse(json::compact(Json(path.string()))).get<std::string>();
}

Result print_output(Automation& a, const std::optional<std::string>& out_file,
                    const std::vector<dispatch::Content>& parts, std::ostream& out) {
  // Parts are printed in order and the first failure stops the rest, so earlier parts may already
  // be out by then.
  for (const auto& part : parts) {
    if (const Json* v = part.as_json()) {
      if (auto r = line(out, json::pretty(*v)); !r) return r;
    } else if (const dispatch::Image* image = part.as_image()) {
      if (out_file) {
        // The record below names the path that write_output answers, not the one asked for.
        auto written = a.write_output(*out_file, image->png);
        if (!written) return fail(written.error().message());
        auto r = line(
            out, json::compact(Json{
                     {"height", image->height}, {"image", lossy_text(*written)}, {"width", image->width}}));
        if (!r) return r;
      } else if (auto r =
                     line(out, json::compact(png_summary(image->png.size(), image->width, image->height)));
                 !r) {
        return r;
      }
    }
  }
  return {};
}

std::expected<Json, std::string> read_script(const std::string& path) {
  // The shared reader refuses folders, pipes and devices, so a script path
  // that names one fails with its reason instead of blocking or throwing.
  auto bytes = paths::read_input_bytes(path);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", path, bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  // Tested before parsing, so bad bytes get a message of their own instead of a JSON syntax error.
  if (utf8_fault(text)) return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", path));
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(fmt::format("{}: {}", path, value.error()));
  if (!value->is_array()) return std::unexpected(fmt::format("{}: invalid type: expected a sequence", path));
  return std::move(*value);
}

constexpr std::string_view kNotInThisBuild = "[not available in this build] ";

constexpr Option kRunOptions[] = {{"--root", true}, {"--script", true}, {"--out", true}, {"--report", false}};
constexpr Option kMcpOptions[] = {{"--root", true},
                                  {"--compact", false},
                                  {"--call-time-limit", true},
                                  {"--max-open-documents", true},
                                  {"--max-open-memory", true}};

// A whole number of 1 or more given to an option of the server.
std::expected<std::uint64_t, Failure> positive(const std::vector<std::string>& args, std::string_view name,
                                               std::string_view unit, std::uint64_t fallback) {
  // Only a missing option gives the fallback. Zero and text that does not parse as a number are
  // refused with the value quoted.
  auto text = flag(args, name);
  if (!text) return fallback;
  auto n = quarn_platform::numbers::parse_int<std::uint64_t>(*text);
  if (!n || *n == 0)
    return std::unexpected(Failure{fmt::format("mcp: bad {}: expected a positive whole number of {}, got {}",
                                               name, unit, quote_name(*text))});
  return *n;
}

}  // namespace

// Takes the place of an image when no output file is named, so PNG bytes are not written among the
// lines of JSON.
Json png_summary(std::size_t bytes, std::uint32_t width, std::uint32_t height) {
  return Json{{"bytes", bytes},
              {"height", height},
              {"hint", "pass --out file.png to save it"},
              {"image", "png"},
              {"width", width}};
}

// Text that parses as JSON keeps its JSON type and the rest becomes a string: 3 is a number, true
// a boolean, abc the string "abc". To pass the string "3", the quotes must be part of the value.
Json pair_value(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error&) {
    return Json(std::string(text));
  }
}

std::expected<Automation, std::string> automation(const std::vector<std::string>& args) {
  Automation a;
  auto it = std::find(args.begin(), args.end(), "--root");
  if (it != args.end() && it + 1 != args.end()) {
    std::error_code ec;
    // canonical needs the folder to exist and resolves links, so the stored root is absolute and
    // link-free.
    fs::path root = fs::canonical(*(it + 1), ec);
    if (ec)
      return std::unexpected(fmt::format("--root {}: {}", *(it + 1), quarn_platform::staging::system_text(ec.value())));
    // A failed query also answers false, so a folder that cannot be examined is refused as well.
    if (!fs::is_directory(root, ec))
      return std::unexpected(fmt::format("--root {}: the root must be a folder", *(it + 1)));
    a.root = root;
  }
  return a;
}

Result run(const std::vector<std::string>& args, std::ostream& out) {
  if (auto r = validate("run", args, kRunOptions); !r) return r;
  auto script_at = std::find(args.begin(), args.end(), "--script");
  bool has_script = script_at != args.end() && script_at + 1 != args.end();
  // Without a script there are no steps to report on, so the option is refused, not ignored.
  if (std::find(args.begin(), args.end(), "--report") != args.end() && !has_script)
    return fail("run: --report needs --script");
  auto made = automation(args);
  if (!made) return fail(made.error());
  Automation& a = *made;
  // A run reads its documents' files for a moment only: a large one is
  // mapped, and a step that read a file while it changed fails.
  a.map_inputs = true;
  // The return type is spelled out because the returns differ: some hand back the call's result,
  // one an unexpected error. The inputs are checked after each call, and a result made while a
  // file changed is dropped in favour of that error.
  const auto call = [&](const std::string& name, const Json& tool_args) -> decltype(a.call(name, tool_args)) {
    auto result = a.call(name, tool_args);
    if (!result) return result;
    if (auto same = a.inputs_unchanged(); !same) return std::unexpected(same.error());
    return result;
  };
  if (has_script) {
    auto steps = read_script(*(script_at + 1));
    if (!steps) return fail(steps.error());
    bool report = std::find(args.begin(), args.end(), "--report") != args.end();
    Json records = Json::array();
    std::optional<std::string> failure;
    // Steps count from 1 in messages and records.
    std::size_t n = 0;
    for (const auto& step : *steps) {
      ++n;
      // Null unless the step is an object with a string "tool". The later lookups in `step` are
      // reached only when this is set, so they always work on an object.
      const Json* tool =
          step.is_object() && step.contains("tool") && step["tool"].is_string() ? &step["tool"] : nullptr;
      Json record = {{"step", n}, {"tool", tool ? *tool : Json(nullptr)}};
      // Only a report run gets here after a failure. If the second of three steps fails, the
      // records read ok, error, skipped, and the third tool is not called.
      if (failure) {
        record["status"] = "skipped";
        records.push_back(std::move(record));
        continue;
      }
      if (!tool) {
        failure = fmt::format("step {}: missing \"tool\"", n);
        // Without a report the run ends at the first failure; what earlier steps printed stays
        // printed.
        if (!report) return fail(*failure);
        record["error"] = *failure;
        record["status"] = "error";
        records.push_back(std::move(record));
        continue;
      }
      std::string name = tool->get<std::string>();
      // A step without "args" passes null, while a single call without pairs passes an empty
      // object.
      Json step_args = step.contains("args") ? step["args"] : Json(nullptr);
      std::optional<std::string> out_file;
      if (step.contains("out") && step["out"].is_string()) out_file = step["out"].get<std::string>();
      auto result = call(name, step_args);
      if (!result) {
        failure = fmt::format("step {} ({}): {}", n, name, result.error().message());
        if (!report) return fail(*failure);
        record["error"] = *failure;
        record["status"] = "error";
        records.push_back(std::move(record));
        continue;
      }
      if (!report) {
        auto printed = print_output(a, out_file, *result, out);
        if (!printed) {
          // Passed on as it is, because fail builds a Failure from the message alone and the mark
          // for standard output would be lost.
          if (printed.error().output) return printed;
          return fail(fmt::format("step {} ({}): {}", n, name, printed.error().message));
        }
        continue;
      }
      // With a report nothing is printed per step; the results are gathered here and come out in
      // one document at the end.
      Json items = Json::array();
      for (const auto& part : *result) {
        if (const Json* v = part.as_json()) {
          items.push_back(*v);
        } else if (const dispatch::Image* image = part.as_image()) {
          if (out_file) {
            auto written = a.write_output(*out_file, image->png);
            if (!written) {
              failure = fmt::format("step {} ({}): {}", n, name, written.error().message());
              // Leaves only the loop over parts. The failure is then recorded below, and the items
              // gathered so far for this step are left out.
              break;
            }
            items.push_back(
                {{"height", image->height}, {"image", lossy_text(*written)}, {"width", image->width}});
          } else {
            items.push_back(png_summary(image->png.size(), image->width, image->height));
          }
        }
      }
      if (failure) {
        record["error"] = *failure;
        record["status"] = "error";
      } else {
        record["result"] = std::move(items);
        record["status"] = "ok";
      }
      records.push_back(std::move(record));
    }
    // The report is printed even when a step failed, and only then is the failure returned, so the
    // caller gets both the records and the error.
    if (report) {
      if (auto r = line(out, json::pretty(Json{{"ok", !failure.has_value()}, {"steps", std::move(records)}}));
          !r)
        return r;
      if (failure) return fail(*failure);
    }
    return {};
  }
  // The first word is the tool and the others are its arguments as key=value.
  auto words = positional(args, kRunOptions);
  if (words.empty()) return fail("run: missing tool name (see `quarn-cli tools`)");
  // Said before the pairs are read: their form does not matter for a tool
  // this build lacks.
  if (tools::find(words[0]) && !dispatch::available(words[0]))
    return fail(error::ToolError::not_available(words[0]).message());
  Json tool_args = Json::object();
  for (std::size_t i = 1; i < words.size(); ++i) {
    // Split at the first "=", so a=b=c sets a to "b=c". A key given twice keeps the last value.
    auto eq = words[i].find('=');
    if (eq == std::string::npos)
      return fail(fmt::format("run: expected key=value, got {}", quote_name(words[i])));
    tool_args[words[i].substr(0, eq)] = pair_value(std::string_view(words[i]).substr(eq + 1));
  }
  auto result = call(words[0], tool_args);
  if (!result) return fail(result.error().message());
  return print_output(a, flag(args, "--out"), *result, out);
}

// Lists tools without calling any, and takes no notice of its arguments.
Result tools(const std::vector<std::string>&, std::ostream& out) {
  Json list = Json::array();
  // Every catalogue tool is listed; one this build lacks says so at the
  // start of its description, so a reader of the list knows before trying.
  for (const auto& def : quarn_automation::tools::tools())
    list.push_back(
        {{"command", def.command ? Json(*def.command) : Json(nullptr)},
         {"description",
          dispatch::available(def.name) ? def.description : std::string(kNotInThisBuild) + def.description},
         {"input_schema", def.input_schema},
         {"name", def.name},
         {"read_only", def.read_only}});
  return line(out, json::pretty(list));
}

namespace {

// The reply to an overlong line spells this number out, so the two must change together.
constexpr std::size_t kLineLimit = 16'777'216;

// Where the line stops being UTF-8, in the words of the error reply.
std::optional<std::string> utf8_fault(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto step = quarn_platform::utf8::decode(s, i);
    if (!step.valid) {
      // 0xC2 to 0xF4 are the bytes that can begin a longer sequence. If the fault starts with one
      // and runs to the end of the text, the sequence was cut short: two such bytes at index 1 of
      // a 3-byte text are reported as incomplete. Other faults are called invalid.
      const auto lead = static_cast<unsigned char>(s[i]);
      if (lead >= 0xC2 && lead <= 0xF4 && i + step.len >= s.size())
        return fmt::format("incomplete utf-8 byte sequence from index {}", i);
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.len, i);
    }
    i += step.len;
  }
  return std::nullopt;
}

// True for text made up of white space alone, and for empty text. The server passes over such a
// line without a reply. White space beyond ASCII takes several bytes, so it is matched as whole
// sequences.
bool blank(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
      ++i;
      continue;
    }
    auto at = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
    static constexpr std::string_view wide[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
                                                "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                                "\xE2\x81\x9F", "\xE3\x80\x80"};
    bool matched = false;
    for (auto seq : wide)
      if (at(seq)) {
        i += seq.size();
        matched = true;
        break;
      }
    // These sequences differ only in their last byte, so a range test covers them. The length is
    // tested first, which keeps the reads inside the text.
    if (!matched && b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) >= 0x80 && static_cast<unsigned char>(s[i + 2]) <= 0x8A) {
      i += 3;
      matched = true;
    }
    if (!matched) return false;
  }
  return true;
}

}  // namespace

Result mcp(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // Index 0 is the read folder and index 1 the write folder, matching the order of `names`.
  // Everything else goes to `rest` for the ordinary option check.
  std::optional<std::string> folders[2];
  static constexpr std::string_view names[2] = {"--automation-read-root", "--automation-write-root"};
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Without "=" find gives npos and the whole argument is the head, so both --name=dir and
    // --name dir are recognised.
    std::string_view head = std::string_view(arg).substr(0, arg.find('='));
    int which = head == names[0] ? 0 : head == names[1] ? 1 : -1;
    if (which < 0) {
      rest.push_back(arg);
      continue;
    }
    // Either form counts, so mixing the two does not allow a second value.
    if (folders[which]) return fail(fmt::format("mcp: {} given twice", head));
    if (arg.find('=') != std::string::npos) {
      std::string value = arg.substr(arg.find('=') + 1);
      if (value.empty()) return fail(fmt::format("mcp: {} needs a non-empty folder", head));
      folders[which] = value;
      continue;
    }
    if (i + 1 >= args.size()) return fail(fmt::format("mcp: {} needs a folder", head));
    const std::string& next = args[++i];
    if (next.empty()) return fail(fmt::format("mcp: {} needs a non-empty folder", head));
    // A leading dash suggests that the folder was forgotten and the next option taken for it. The
    // "=" form remains for folders really named so.
    if (next.starts_with("-"))
      return fail(fmt::format("mcp: {0} needs a folder; use {0}=<dir> for a folder starting with '-'", head));
    folders[which] = next;
  }
  std::optional<fs::path> read_folder, write_folder;
  if (folders[0]) read_folder = fs::path(*folders[0]);
  if (folders[1]) write_folder = fs::path(*folders[1]);
  auto roots = file_access::AutomationRoots::make(read_folder, write_folder);
  if (!roots) return fail("mcp: " + roots.error());
  // The folder options are already taken out; the table does not list them, and they would be
  // refused as unknown.
  if (auto r = validate("mcp", rest, kMcpOptions); !r) return r;
  bool compact = std::find(rest.begin(), rest.end(), "--compact") != rest.end();
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // The fallbacks come from default-constructed options, so a changed default takes effect here
  // without an edit.
  const SessionLimits defaults;
  const mcp::ServeOptions serve_defaults;
  auto seconds =
      positive(rest, "--call-time-limit", "seconds",
               std::chrono::duration_cast<std::chrono::seconds>(serve_defaults.call_time_limit).count());
  if (!seconds) return std::unexpected(seconds.error());
  auto documents = positive(rest, "--max-open-documents", "documents", defaults.documents);
  if (!documents) return std::unexpected(documents.error());
  // The option counts in MiB while the limit is held in bytes, hence the division here and the
  // multiplication below.
  auto memory = positive(rest, "--max-open-memory", "MiB", defaults.memory / kMiB);
  if (!memory) return std::unexpected(memory.error());
  // Past these the products overflow; no machine holds that much anyway.
  constexpr std::uint64_t kMostSeconds = 1'000'000'000, kMostMiB = std::uint64_t{1} << 40;
  mcp::ServeOptions serve;
  serve.call_time_limit = std::chrono::seconds(std::min(*seconds, kMostSeconds));
  auto made = automation(rest);
  if (!made) return fail(made.error());
  made->limits.documents = static_cast<std::size_t>(*documents);
  // Capped before multiplying: 2^40 MiB times 2^20 is 2^60 bytes, which still fits in 64 bits.
  made->limits.memory = std::min(*memory, kMostMiB) * kMiB;
  if (*roots) {
    made->with_automation_roots(*roots);
    err << fmt::format("quarn-cli: files confined: read root {}, write root {}\n",
                       (*roots)->read ? (*roots)->read->shown : "none",
                       (*roots)->write ? (*roots)->write->shown : "none");
  }
  // Notices go to the error stream, since standard output carries the replies.
  err << (compact ? "quarn-cli: MCP server on stdio (protocol 2025-06-18, compact tool list); close stdin to "
                    "stop\n"
                  : "quarn-cli: MCP server on stdio (protocol 2025-06-18); close stdin to stop\n");
  err.flush();
  // The Automation is moved into the server, so limits and roots have to be set before this.
  mcp::McpServer server(std::move(*made), compact);
  // Replies come from the reading thread and from the call workers: each is
  // written whole under this lock.
  std::mutex out_mutex;
  // The stream is tested under the same lock, so the answer belongs to this line or an earlier
  // one, not to another thread's write in progress.
  auto write_line = [&](const std::string& text) {
    std::lock_guard lock(out_mutex);
    out << text << '\n';
    out.flush();
    return static_cast<bool>(out);
  };
  server.start(write_line, serve);
  const Failure output_failure{"failed to write standard output", true};
  auto reply = [&](const std::string& text) -> Result {
    if (!write_line(text)) return std::unexpected(output_failure);
    return {};
  };
  // Read byte by byte from the buffer, so an overlong line can be discarded as it arrives and a
  // line ended by a newline told from one cut off by the end of input.
  std::streambuf* source = in.rdbuf();
  std::string buffer;
  while (true) {
    buffer.clear();
    bool newline = false, over = false;
    while (true) {
      int c = source->sbumpc();
      if (c == std::char_traits<char>::eof()) break;
      if (c == '\n') {
        newline = true;
        break;
      }
      // Keeps at most one byte more than the limit, which is enough to know that the line is too
      // long. The rest is read and dropped up to the newline, so the next request starts in the
      // right place.
      if (buffer.size() > kLineLimit) {
        over = true;
        continue;  // skipped without being kept
      }
      buffer.push_back(static_cast<char>(c));
    }
    // End of input with nothing pending. An empty line has `newline` set and does not end the
    // session.
    if (buffer.empty() && !newline && !over) break;
    // Catches a line of exactly 16777217 bytes, where no further byte came to set `over` in the
    // loop. A line of 16777216 bytes passes, and a trailing carriage return counts towards the
    // length.
    if (buffer.size() > kLineLimit) over = true;
    // Answered with a null id, as the request was never parsed. The session goes on with the next
    // line.
    if (over) {
      if (auto r = reply(json::compact(mcp::error(nullptr, -32600, "request line exceeds 16777216 bytes")));
          !r)
        return r;
    } else {
      // Accepts lines ending in CR LF. At the end of input without a newline, a final carriage
      // return stays.
      if (newline && !buffer.empty() && buffer.back() == '\r') buffer.pop_back();
      if (auto fault = utf8_fault(buffer)) {
        if (auto r = reply(json::compact(mcp::error(nullptr, -32700, "parse error: " + *fault))); !r)
          return r;
      } else if (!blank(buffer)) {
        server.accept(buffer);
        // Asked after each request, because a write may also have failed on a call worker since
        // the last one.
        if (server.output_failed()) return std::unexpected(output_failure);
      }
    }
    // One large request should not hold its memory for the rest of the session, so a grown buffer
    // is given up and a small one reserved again.
    if (buffer.capacity() > 65536) {
      buffer.clear();
      buffer.shrink_to_fit();
      buffer.reserve(65536);
    }
    // A last line without a newline has been handled above like the others; after it there is
    // nothing left to read.
    if (!newline) break;
  }
  // Input ended: the calls still running are answered before the server
  // stops.
  server.finish();
  // Asked again after finish, since the last replies may have been written only then.
  if (server.output_failed()) return std::unexpected(output_failure);
  return {};
}

}  // namespace quarn_automation::cli
