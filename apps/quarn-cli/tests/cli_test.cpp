// The built program, run as a user runs it.

#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "quarn_cli/entry.hpp"
#include "quarn_cli/error.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/hostile.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "run_util.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/xfa.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using cli_test::run;

const std::string kCli = quarn_testkit::paths::cli_exe();
const std::string kHooked = quarn_testkit::paths::cli_hooked_exe();

using TempDir = quarn_testkit::TempDir;

std::vector<std::uint8_t> three_pages() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (auto word : {"alpha", "beta", "gamma"})
    b.add_page(std::string("BT /F1 24 Tf 72 700 Td (") + word + ") Tj ET");
  return b.build();
}

// A script for `run --script` that opens `pdf` (three pages, written here)
// and runs 6 * 7 in it.
fs::path six_times_seven(const TempDir& dir, const fs::path& pdf) {
  const auto bytes = three_pages();
  std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  const auto script = dir.path() / "script.json";
  std::ofstream(script) << nlohmann::json::array(
      {{{"tool", "doc_open"}, {"args", {{"path", pdf.string()}}}},
       {{"tool", "js_run"}, {"args", {{"doc", 1}, {"script", "6 * 7"}}}}});
  return script;
}

// Page `page` of `file` as the page image export writes it at `dpi`
// (doc_export_images through `run --script`), in `png`.
void export_page_image(const TempDir& dir, const std::string& file, int page, int dpi, fs::path& png) {
  const auto script = dir.path() / "steps.json";
  std::ofstream(script) << nlohmann::json::array(
                               {{{"tool", "doc_open"}, {"args", {{"path", file}}}},
                                {{"tool", "doc_export_images"},
                                 {"args", {{"doc", 1}, {"folder", (dir.path() / "img").string()}, {"dpi", dpi},
                                           {"pages", {page}}}}}})
                               .dump();
  auto exported = run(kCli, {"run", "--script", script.string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  png = dir.path() / "img" / (fs::path(file).stem().string() + "_page_" + std::to_string(page) + ".png");
}

TEST(Entry, UsageHelpVersionAndUnknownWords) {
  auto bare = run(kCli, {});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, "quarn-cli: usage:\n" + std::string(quarn_cli::usage_text()) + "\n");

  auto help = run(kCli, {"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, std::string(quarn_cli::usage_text()) + "\n");
  // 38 lines, each with its indent: a continuation of the right-hand column
  // stands under its text, the PDF/A note one space further left.
  EXPECT_EQ(std::count(help.out.begin(), help.out.end(), '\n'), 38);
  EXPECT_TRUE(help.out.ends_with("\n" + std::string(59, ' ') + "drive a running app started with --control FILE\n"));
  EXPECT_TRUE(help.out.starts_with("quarn-cli info   <file.pdf> []            document summary as JSON\n" +
                                   std::string(58, ' ') + "(includes any declared PDF/A or PDF/UA level)\n"));
  EXPECT_NE(help.out.find("\nquarn-cli mcp    [--root DIR] [--compact] [--automation-read-root DIR] "
                          "[--automation-write-root DIR]\n" +
                          std::string(59, ' ') + "MCP server on stdin/stdout (opt-in)\n"),
            std::string::npos);
  EXPECT_EQ(help.out.find("check-one"), std::string::npos);
  for (auto args : std::vector<std::vector<std::string>>{{"info", "--help"}, {"bogus", "-h"}, {"-h"}})
    EXPECT_EQ(run(kCli, args).out, help.out);

  auto version = run(kCli, {"--version", "extra"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quarn-cli 1.1.3\n");

  for (std::string word : {"Info", "version", "-V"}) {
    auto r = run(kCli, {word});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn-cli: unknown command '" + word + "'; see quarn-cli --help\n");
  }
  for (std::string word : {"info", "render", "text", "edit", "check", "tools", "run", "mcp", "combine", "extract", "split", "batch", "audit", "ui", "ocr-tables"}) {
    auto line = help.out.find("quarn-cli " + word + " ");
    ASSERT_NE(line, std::string::npos) << word;
    EXPECT_EQ(help.out.substr(line, help.out.find('\n', line) - line).find("not available"), std::string::npos)
        << word;
  }
}

TEST(Entry, AutomationStreamFailuresNameTheSystemError) {
  TempDir dir;
  auto ping = dir.path() / "ping.jsonl";
  std::ofstream(ping) << R"({"jsonrpc":"2.0","id":1,"method":"ping"})" << "\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;  // standard input read from this file; empty: inherited
    bool reader_gone;   // standard output is a pipe nobody reads
    std::string shell;  // a redirection made by the shell instead
    int status;
    std::string err_tail;
  };
  const std::string full = "quarn-cli: stdout: No space left on device (os error 28)\n";
  const Case cases[] = {
      {{"tools"}, "", false, ">/dev/full", 1, full},
      {{"run", "doc_inspect"}, "", false, ">/dev/full", 1, full},
      {{"mcp"}, ping.string(), false, ">/dev/full", 1, full},
      // A reader that went away ends a one-shot command quietly, but the
      // server lost a reply: that is a failure.
      {{"tools"}, "", true, "", 0, ""},
      {{"mcp"}, ping.string(), true, "", 1, "quarn-cli: stdout: Broken pipe (os error 32)\n"},
      // Input that cannot be read is not the end of input.
      {{"mcp"}, dir.path().string(), false, "", 1, "quarn-cli: stdin: Is a directory (os error 21)\n"},
      {{"mcp"}, "", false, "<&-", 1, "quarn-cli: stdin: Bad file descriptor (os error 9)\n"},
      {{"mcp"}, "/dev/null", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    cli_test::Run r;
    if (c.shell.empty()) {
      cli_test::Io io;
      if (!c.input.empty()) io.stdin_path = c.input;
      io.stdout_reader_gone = c.reader_gone;
      r = run(kCli, c.args, io);
    } else {
      std::string line = "'" + kCli + "'";
      for (const auto& a : c.args) line += " '" + a + "'";
      if (!c.input.empty()) line += " <'" + c.input + "'";
      r = run("/bin/sh", {"-c", line + " " + c.shell});
    }
    EXPECT_EQ(r.status, c.status) << shown << c.shell << "\n" << r.err;
    EXPECT_TRUE(r.err.ends_with(c.err_tail)) << shown << c.shell << "\n" << r.err;
    if (c.err_tail.empty()) {
      EXPECT_EQ(r.err.find("quarn-cli: std"), std::string::npos) << r.err;
    }
  }
}

// Under a limit on address space (a user's `ulimit -v`, or what check gives
// its children), eight documents drawn eight at a time are each answered,
// as errors at worst, and the server is still there for the ping after
// them. With a stack of 1 GiB a thread only a few threads fit in the limit:
// calls that find no thread to start wait for those running. With 5 GiB
// none fits: each call fails saying so, and the server goes on.
TEST(Entry, AServerUnderAnAddressSpaceLimitAnswersEveryCall) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit";
  TempDir dir;
  const auto bytes = three_pages();
  nlohmann::json lines = nlohmann::json::array();
  int id = 0;
  for (int d = 1; d <= 8; ++d) {
    const std::string name = "d" + std::to_string(d) + ".pdf";
    std::ofstream(dir.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    lines.push_back({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "tools/call"},
                     {"params", {{"name", "doc_open"}, {"arguments", {{"path", name}}}}}});
  }
  for (int round = 0; round < 8; ++round)
    for (int d = 1; d <= 8; ++d)
      lines.push_back({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "tools/call"},
                       {"params", {{"name", "page_render"}, {"arguments", {{"doc", d}, {"page", 1 + round % 3}}}}}});
  const int ping = ++id;
  lines.push_back({{"jsonrpc", "2.0"}, {"id", ping}, {"method", "ping"}});
  const auto input = dir.path() / "calls.jsonl";
  {
    std::ofstream in(input);
    for (const auto& line : lines) in << line.dump() << "\n";
  }
  struct Case {
    std::vector<std::string> limit;
    bool threads;  // whether any call worker can start
  };
  const Case cases[] = {{{"--as=4294967296"}, true},
                        {{"--as=4294967296", "--stack=1073741824"}, true},
                        {{"--as=4294967296", "--stack=5368709120"}, false}};
  for (const auto& [limit, threads] : cases) {
    std::vector<std::string> args = limit;
    for (std::string a : {kCli, std::string("mcp"), std::string("--root"), dir.path().string()}) args.push_back(a);
    cli_test::Io io;
    io.stdin_path = input.string();
    const auto r = run("/usr/bin/prlimit", args, io);
    EXPECT_EQ(r.status, 0) << limit.back() << "\n" << r.err;
    std::map<int, nlohmann::json> replies;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
      auto reply = nlohmann::json::parse(line);
      EXPECT_TRUE(replies.emplace(reply["id"].get<int>(), reply).second) << "answered twice: " << line;
    }
    for (int n = 1; n <= id; ++n) EXPECT_TRUE(replies.contains(n)) << limit.back() << ": no answer to call " << n;
    for (int n = 1; n <= 8; ++n) {
      if (!replies.contains(n)) continue;
      const auto& result = replies[n]["result"];
      EXPECT_EQ(result["isError"].get<bool>(), !threads) << limit.back() << ": " << result.dump();
      if (!threads) {
        EXPECT_EQ(result["content"][0]["text"],
                  "doc_open could not run: the server could not start a thread for it (Resource temporarily "
                  "unavailable); try again once other calls have finished");
      }
    }
    if (replies.contains(ping)) {
      EXPECT_EQ(replies[ping]["result"], nlohmann::json::object());
    }
  }
}

TEST(Entry, FilesThatAreNotFilesAreRefusedWithTheirReason) {
  TempDir dir;
  for (auto [script, reason] : std::vector<std::pair<std::string, std::string>>{
           {dir.path().string(), "not a regular file"},
           {(dir.path() / "missing.json").string(), "No such file or directory"},
           {"/proc/self/mem", "Input/output error"}}) {
    auto r = run(kCli, {"run", "--script", script});
    EXPECT_EQ(r.status, 1) << script;
    EXPECT_EQ(r.err, "quarn-cli: " + script + ": " + reason + "\n");
  }
}

// A document command reads only regular files: a pipe would block it (or
// never end) and a folder holds no document.
TEST(Entry, DocumentInputsMustBeRegularFiles) {
  TempDir dir;
  const auto fifo = dir.path() / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
           {fifo.string(), "not a regular file"}, {dir.path().string(), "Is a directory (os error 21)"}}) {
    auto r = run(kCli, {"info", path});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.err, "quarn-cli: " + path + ": " + reason + "\n");
  }
}

// The script engine is loaded when a script first runs, not at start: a
// command that runs none never maps SpiderMonkey, and a script still gets
// its answer. The printing service's library (libcups, with the TLS,
// Kerberos and D-Bus libraries behind it) is likewise opened only when a
// printer is asked for. The dynamic loader's own trace (LD_DEBUG=files)
// tells which files the process mapped.
TEST(Entry, ScriptEngineAndPrintingAreLoadedOnlyWhenUsed) {
  TempDir dir;
  const auto pdf = dir.path() / "three.pdf";
  const auto script = six_times_seven(dir, pdf);
  auto traced = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"LD_DEBUG=files", kCli});
    return run("/usr/bin/env", args);
  };

  for (auto args : std::vector<std::vector<std::string>>{{"--version"}, {"info", pdf.string()}}) {
    auto r = traced(args);
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    EXPECT_NE(r.err.find("file=libc.so"), std::string::npos) << "no loader trace:\n" << r.err;
    EXPECT_EQ(r.err.find("libmozjs"), std::string::npos) << args[0];
    EXPECT_EQ(r.err.find("libquarn_js_engine"), std::string::npos) << args[0];
    EXPECT_EQ(r.err.find("libcups"), std::string::npos) << args[0];
    EXPECT_EQ(r.err.find("libgnutls"), std::string::npos) << args[0];
  }

  auto scripted = traced({"run", "--script", script.string()});
  EXPECT_EQ(scripted.status, 0) << scripted.err;
  EXPECT_NE(scripted.out.find("\"42\""), std::string::npos) << scripted.out;
  EXPECT_NE(scripted.err.find("libquarn_js_engine"), std::string::npos);
  EXPECT_NE(scripted.err.find("libmozjs"), std::string::npos);
  EXPECT_EQ(scripted.err.find("libcups"), std::string::npos);

  // Whether or not a scheduler answers, asking for the printers opens libcups.
  const auto listing = dir.path() / "printers.json";
  std::ofstream(listing) << nlohmann::json::array({{{"tool", "printers"}, {"args", nlohmann::json::object()}}});
  auto listed = traced({"run", "--script", listing.string()});
  if (listed.status == 0) {
    EXPECT_NE(listed.out.find("\"printers\""), std::string::npos) << listed.out;
  } else {
    // No scheduler: the listing fails and says so.
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.err.find("step 1 (printers): Failed to enum printer device"), std::string::npos) << listed.err;
  }
  EXPECT_NE(listed.err.find("file=libcups.so.2"), std::string::npos);
  EXPECT_EQ(listed.err.find("libmozjs"), std::string::npos);
}

// The script engine starts within an address-space limit: its compilers'
// code space and its worker's stack, reserved up front, follow the limit.
// A sanitizer's build reserves far more than any such limit for itself.
TEST(Entry, ScriptsRunUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's build cannot run under an address-space limit";
#endif
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is not installed";
  TempDir dir;
  const auto script = six_times_seven(dir, dir.path() / "three.pdf");
  for (const char* limit : {"--as=4000000000", "--as=1500000000"}) {
    auto r = run("/usr/bin/prlimit", {limit, kCli, "run", "--script", script.string()});
    EXPECT_EQ(r.status, 0) << limit << ": " << r.err;
    EXPECT_NE(r.out.find("\"result\": \"42\""), std::string::npos) << limit << ": " << r.out;
  }
}

// An engine that cannot start is the call's failure, in the host's
// sentence, never a result: here the loader finds a SpiderMonkey that is no
// library at all, so the script engine's own library can't be loaded.
TEST(Entry, AScriptEngineThatCannotStartFailsTheCall) {
  TempDir dir;
  const auto script = six_times_seven(dir, dir.path() / "three.pdf");
  const auto libs = dir.path() / "libs";
  fs::create_directory(libs);
  std::ofstream(libs / "libmozjs-102.so.0") << "not a library";
  auto r = run("/usr/bin/env", {"LD_LIBRARY_PATH=" + libs.string(), kCli, "run", "--script", script.string()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("step 2 (js_run): the script engine could not start: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("\"result\""), std::string::npos) << r.out;
}

// A program whose printing library cannot be opened still runs every other
// command, and printing says why it cannot: here the loader finds a
// libcups.so.2 that is no library at all.
TEST(Entry, PrintingWithoutItsLibrarySaysSo) {
  TempDir dir;
  const auto pdf = dir.path() / "three.pdf";
  const auto bytes = three_pages();
  std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  const auto libs = dir.path() / "libs";
  fs::create_directory(libs);
  std::ofstream(libs / "libcups.so.2") << "not a library";
  const auto script = dir.path() / "print.json";
  std::ofstream(script) << nlohmann::json::array(
      {{{"tool", "doc_open"}, {"args", {{"path", pdf.string()}}}},
       {{"tool", "doc_print"}, {"args", {{"doc", 1}, {"printer", "default"}}}}});
  const std::string path = "LD_LIBRARY_PATH=" + libs.string();

  auto info = run("/usr/bin/env", {path, kCli, "info", pdf.string()});
  EXPECT_EQ(info.status, 0) << info.err;
  auto printed = run("/usr/bin/env", {path, kCli, "run", "--script", script.string()});
  EXPECT_EQ(printed.status, 1) << printed.out;
  EXPECT_NE(printed.err.find("step 2 (doc_print): printing is not available: libcups.so.2 could not be loaded ("),
            std::string::npos)
      << printed.err;
  // Asked for the printers, it fails with the same reason: no printers
  // listed would read as a system without any.
  const auto listing = dir.path() / "printers.json";
  std::ofstream(listing) << nlohmann::json::array({{{"tool", "printers"}, {"args", nlohmann::json::object()}}});
  auto listed = run("/usr/bin/env", {path, kCli, "run", "--script", listing.string()});
  EXPECT_EQ(listed.status, 1) << listed.out;
  EXPECT_NE(listed.err.find("step 1 (printers): Failed to enum printer device: printing is not available: "
                            "libcups.so.2 could not be loaded ("),
            std::string::npos)
      << listed.err;
}

TEST(Entry, RefusesArgumentsThatAreNotUtf8) {
  auto r = run(kCli, {"info", "--password", "a\xff" "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn-cli: `a\uFFFDb` is not valid UTF-8, so it cannot be used as an argument\n");
}

TEST(Entry, ClosedOutputPipeEndsQuietly) {
  // The reader takes one byte and goes away; the writer must not die of it.
  auto r = run("/bin/bash", {"-c", "'" + kCli + "' help | head -c1 >/dev/null; echo ${PIPESTATUS[0]}"});
  EXPECT_EQ(r.out, "0\n");
  EXPECT_EQ(r.err, "");
}

TEST(Entry, EndsCleanlyWhileRenderWorkersStillReleaseTheirDocument) {
  // Four bytes cut out of a corpus file leave the renderer's reading
  // repaired and its warnings still pending when the command is done: the
  // pool's worker, never joined, hands them to the log as it closes the
  // document, which the process's end once destroyed under it (a crash after
  // the complete output, in most runs of the debug build).
  auto original = quarn_testkit::corpus_dir() / "007-imagemagick-images/imagemagick-images.pdf";
  if (!fs::exists(original)) GTEST_SKIP() << "corpus not present";
  auto bytes = quarn_testkit::read_file(original);
  ASSERT_EQ(bytes.size(), 16012u);
  for (std::size_t at : {10388u, 8149u, 4654u, 3852u}) bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
  TempDir dir;
  auto pdf = dir.write("cut.pdf", bytes);
  auto script = dir.path() / "steps.json";
  std::ofstream(script) << nlohmann::json::array(
      {{{"tool", "doc_open"}, {"args", {{"path", pdf.string()}}}}, {{"tool", "doc_info"}, {"args", {{"doc", 1}}}}});
  for (int i = 0; i < 10; ++i) {
    auto r = run(kCli, {"run", "--script", script.string()});
    ASSERT_EQ(r.status, 0) << "run " << i << ": " << r.err;
    EXPECT_NE(r.out.find("\"pages\": 6"), std::string::npos) << r.out;
  }
}

TEST(Info, CorpusPageCountsAndEncryption) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  for (const auto& f : files) {
    auto r = run(kCli, {"info", f.path.string()});
    if (f.encrypted) {
      EXPECT_EQ(r.status, 1) << f.name;
      EXPECT_EQ(r.out, "") << f.name;
      EXPECT_TRUE(r.err.starts_with("quarn-cli: ") && r.err.find("encrypted") != std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << f.name << ": " << r.err;
    auto j = nlohmann::json::parse(r.out);
    // This truncated file holds 3 of the 4 page objects its linearization
    // dictionary promises; they are what its damaged page tree is rebuilt from.
    if (f.name == "017-unreadable-meta-data/unreadablemetadata.pdf")
      EXPECT_EQ(j["pages"], 3) << f.name;
    else
      EXPECT_EQ(j["pages"], f.pages) << f.name;
    EXPECT_EQ(j["file"], f.path.string());
    EXPECT_EQ(j.size(), 29u);
    EXPECT_TRUE(r.out.ends_with("}\n"));
  }
}

// render answers an encrypted file as its renderer does, in the words it
// has for any file it cannot parse.
TEST(Info, EncryptedFilesAreRefusedByEveryCommand) {
  TempDir dir;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 24 Tf 72 700 Td (secret) Tj ET");
  quarn_testkit::BuildOptions options;
  options.trailer_extra = "/Encrypt << /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>";
  const auto file = dir.write("locked.pdf", b.build(options)).string();
  const std::string out = (dir.path() / "out.pdf").string();
  const std::vector<std::vector<std::string>> commands = {
      {"info", file},
      {"text", file},
      {"edit", file, "--full", "--out", out},
      {"extract", file, "--pages", "1", "--out", out},
  };
  for (const auto& args : commands) {
    auto r = run(kCli, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("encrypted documents are not supported in this fork"), std::string::npos)
        << args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("parsed"), std::string::npos) << args[0] << ": " << r.err;
  }
  const auto png = dir.path() / "page.png";
  auto drawn = run(kCli, {"render", file, "--page", "1", "--out", png.string()});
  EXPECT_EQ(drawn.status, 1);
  EXPECT_EQ(drawn.err, "quarn-cli: the document could not be parsed\n");
  EXPECT_FALSE(fs::exists(png));
}

// A trailer /Encrypt naming an object the file lacks (or a null) encrypts
// nothing: every reading command opens the file as unencrypted.
TEST(Info, AnEncryptNamingNoDictionaryOpensForEveryCommand) {
  TempDir dir;
  for (const char* encrypt : {"/Encrypt 99 0 R", "/Encrypt null"}) {
    SCOPED_TRACE(encrypt);
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (open) Tj ET");
    quarn_testkit::BuildOptions options;
    options.trailer_extra = encrypt;
    const auto file = dir.write("unlocked.pdf", b.build(options)).string();
    auto info = run(kCli, {"info", file});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["encrypted"], false);
    auto text = run(kCli, {"text", file});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "open\n");
    const auto png = dir.path() / "page.png";
    auto drawn = run(kCli, {"render", file, "--page", "1", "--out", png.string()});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fs::exists(png));
    auto checked = run(kCli, {"check", file});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.err.find("{\"ok\": 1}"), std::string::npos) << checked.err;
  }
}

// info gives the header's version and the first page's size as the object
// layer reads them.
TEST(Info, VersionAndFirstPageSizeAreTheObjectLayers) {
  TempDir dir;
  struct Case {
    const char* header;
    const char* page;  // the first page's own entries
    const char* version;
    std::array<double, 2> size;
  } cases[] = {
      {"%PDF-1.10", "/Rotate 90.5 /UserUnit 0.5", "1.1", {200, 100}},
      {"%PDF-  7", "/Rotate 90 /UserUnit 100000", "7", {7500000, 15000000}},
      // A crop box that misses the media box: as displayed, an A4 page.
      {"%PDF-1.7", "/CropBox [300 300 400 400]", "1.7", {double(595.2756f), double(841.8898f)}},
  };
  // One page or more: the size is the object layer's either way.
  for (const int pages : {2, 1})
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " with " + std::to_string(pages) + " pages");
    quarn_testkit::PdfBuilder b;
    b.add_page("", 200, 100, c.page);
    if (pages == 2) b.add_page("", 612, 792);
    quarn_testkit::BuildOptions options;
    options.header = c.header;
    const auto file = dir.write("sized.pdf", b.build(options)).string();
    auto info = run(kCli, {"info", file});
    ASSERT_EQ(info.status, 0) << info.err;
    const auto j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["pdf_version"], c.version);
    EXPECT_EQ(j["first_page_pt"], (nlohmann::json{c.size[0], c.size[1]}));
  }
}

TEST(Info, DeepPageTreeHasTheSamePagesForEveryCommand) {
  // 5,000 nested nodes over one page, far deeper than the page interpreter
  // follows: the count and the page itself come from the same walk.
  TempDir dir;
  constexpr int kLevels = 5000;
  quarn_testkit::PdfBuilder b;
  const auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const auto contents = b.add_stream("", "BT /F1 24 Tf 72 700 Td (deepest) Tj ET");
  b.add("<< /Type /Catalog /Pages 4 0 R >>");
  const std::uint32_t first = 4;
  for (int i = 0; i < kLevels; ++i) {
    const std::uint32_t n = first + i;
    const std::string parent = i == 0 ? "" : "/Parent " + std::to_string(n - 1) + " 0 R ";
    b.add("<< /Type /Pages " + parent + "/Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>");
  }
  b.add("<< /Type /Page /Parent " + std::to_string(first + kLevels - 1) + " 0 R /MediaBox [0 0 612 792] /Contents " +
        std::to_string(contents) + " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
  b.set_root(3);
  const auto file = dir.write("deep.pdf", b.build()).string();

  auto info = run(kCli, {"info", file});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(nlohmann::json::parse(info.out)["pages"], 1);
  auto text = run(kCli, {"text", file});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("deepest"), std::string::npos);
  auto second = run(kCli, {"text", file, "--page", "2"});
  EXPECT_EQ(second.status, 1);
}

TEST(Info, LargeFileReadWhereItLiesAnswersInFull) {
  // Past a few megabytes a file is read where it lies and its pages are
  // given back as the opening walks its objects: every object must still
  // read the same, the link on the last of 5,000 pages among them.
  TempDir dir;
  quarn_testkit::PdfBuilder b;
  b.add_stream("", std::string(5u << 20, 'x'));
  const auto link = b.reserve();
  for (int i = 0; i < 4999; ++i) b.add_page(i == 0 ? "BT /F1 12 Tf 72 700 Td (first) Tj ET" : "", 500, 700);
  b.add_page("", 500, 700, "/Annots [" + std::to_string(link) + " 0 R]");
  b.set(link, "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A << /S /URI /URI (https://example.org/) >> >>");
  const auto file = dir.write("large.pdf", b.build()).string();
  ASSERT_GT(fs::file_size(file), 5u << 20);

  auto info = run(kCli, {"info", file});
  ASSERT_EQ(info.status, 0) << info.err;
  const auto j = nlohmann::json::parse(info.out);
  EXPECT_EQ(j["pages"], 5000);
  EXPECT_EQ(j["first_page_pt"], (nlohmann::json{500.0, 700.0}));
  EXPECT_EQ(j["links"], 1);
  EXPECT_EQ(j["warnings"], nlohmann::json::array());

  fs::path png;
  ASSERT_NO_FATAL_FAILURE(export_page_image(dir, file, 1, 72, png));
  const auto out = dir.path() / "drawn.png";
  auto drawn = run(kCli, {"render", file, "--page", "1", "--dpi", "72", "--out", out.string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(cli_test::slurp(out.string()), cli_test::slurp(png.string())) << "the page drawn as from a file read whole";
}

// A one-page file past 2 GiB, written sparse: its content stream holds the
// page's compressed text followed by a hole of zeros that takes its /Length,
// and so the cross-reference table, past 2^31. The file takes a few
// kilobytes of disk. Empty when the file system cannot hold it sparse.
std::optional<fs::path> sparse_past_two_gigabytes(const TempDir& dir) {
  constexpr std::uint64_t kHole = (std::uint64_t{1} << 31) + 4096;
  const auto path = dir.path() / "past-2gib.pdf";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  std::string head = "%PDF-1.7\n";
  std::vector<std::uint64_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(head.size());
    head += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
      "/Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>");
  const std::string data = quarn_testkit::flate("BT /F1 24 Tf 72 700 Td (Past two gigabytes) Tj ET");
  offsets.push_back(head.size());
  head += "4 0 obj\n<< /Length " + std::to_string(data.size() + kHole) +
          " /Filter /FlateDecode >>\nstream\n" + data;
  const std::uint64_t hole_end = head.size() + kHole;
  std::string tail = "\nendstream\nendobj\n";
  const std::uint64_t xref = hole_end + tail.size();
  tail += "xref\n0 5\n0000000000 65535 f \n";
  for (auto at : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    tail += entry;
  }
  tail += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  struct stat st {};
  const bool written = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                       ::lseek(fd, static_cast<off_t>(hole_end), SEEK_SET) == static_cast<off_t>(hole_end) &&
                       ::write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size()) &&
                       ::fstat(fd, &st) == 0;
  ::close(fd);
  // A file system without holes would have written two gigabytes of zeros.
  if (!written || static_cast<std::uint64_t>(st.st_blocks) * 512 > (1u << 20)) {
    fs::remove(path);
    return std::nullopt;
  }
  return path;
}

// The largest resident size of any child waited for so far, in bytes.
std::uint64_t largest_child() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

TEST(Info, AFilePastTwoGigabytesOpensInEveryCommand) {
  TempDir dir;
  const auto made = sparse_past_two_gigabytes(dir);
  if (!made) GTEST_SKIP() << "the file system cannot hold a sparse file of 2 GiB";
  const std::string file = made->string();
  ASSERT_GT(fs::file_size(file), std::uint64_t{1} << 31);

  // The text is read from the file mapped: the command holds the pages it
  // reads, never the file's two gigabytes.
  auto text = run(kCli, {"text", file});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "Past two gigabytes\n");
  EXPECT_LT(largest_child(), std::uint64_t{512} << 20);

  auto info = run(kCli, {"info", file});
  ASSERT_EQ(info.status, 0) << info.err;
  const auto j = nlohmann::json::parse(info.out);
  EXPECT_EQ(j["pages"], 1);
  EXPECT_EQ(j["file_size"], fs::file_size(file));
  EXPECT_EQ(j["first_page_pt"], (nlohmann::json{612.0, 792.0}));
  EXPECT_EQ(j["warnings"], nlohmann::json::array());

  const auto png = dir.path() / "page.png";
  auto drawn = run(kCli, {"render", file, "--page", "1", "--dpi", "36", "--out", png.string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_NE((drawn.out + drawn.err).find("306×396 px"), std::string::npos) << drawn.out << drawn.err;
  EXPECT_TRUE(fs::exists(png));

  const auto record = dir.path() / "check.json";
  auto checked = run(kCli, {"check", file, "--json", record.string()});
  ASSERT_EQ(checked.status, 0) << checked.err;
  const auto records = nlohmann::json::parse(cli_test::slurp(record));
  ASSERT_EQ(records.size(), 1u) << records;
  const auto& r = records[0];
  EXPECT_EQ(r["status"], "ok") << r;
  EXPECT_EQ(r["pages"], 1);
  EXPECT_EQ(r["failed_pages"], 0);
  EXPECT_LT(largest_child(), std::uint64_t{512} << 20);
}

TEST(Info, SummaryOfABuiltFile) {
  TempDir t;
  auto file = t.write("three.pdf", three_pages());
  auto r = run(kCli, {"info", file.string(), "extra", "--password", "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["pages"], 3);
  EXPECT_EQ(j["page_labels"], (nlohmann::json{"1", "2", "3"}));
  EXPECT_EQ(j["first_page_pt"], (nlohmann::json{612.0, 792.0}));
  EXPECT_EQ(j["pdfa"], nullptr);
  EXPECT_EQ(j["output_intents"], nlohmann::json::array());
  EXPECT_NE(r.out.find("\n  \"acroform_fields\": 0,\n"), std::string::npos);

  auto junk = run(kCli, {"info", t.write("junk.pdf", quarn_testkit::to_bytes("hello")).string()});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.out, "");
  EXPECT_TRUE(junk.err.starts_with("quarn-cli: the file is not a readable PDF: ")) << junk.err;
  EXPECT_EQ(run(kCli, {"info"}).err, "quarn-cli: info: missing file\n");
}

// A dynamic XFA form is described and read as the engine lays it out: its
// thirty rows take more pages than the file's own page tree holds, and the
// text of every row is there.
TEST(Info, ADynamicXfaFormIsDescribedAndReadAsLaidOut) {
  namespace txfa = quarn_testkit::xfa;
  std::string data = "<form1>";
  for (int i = 1; i <= 30; ++i) data += "<row><name>Item" + std::to_string(i) + "</name></row>";
  data += "</form1>";
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(R"(<subform name="form1" layout="tb" w="190mm">
  <subform name="row" layout="lr-tb" w="190mm"><occur min="0" max="-1"/>
    <field name="name" w="90mm" h="10mm"><ui><textEdit/></ui></field>
  </subform>
</subform>)")},
                  {"datasets", txfa::datasets_packet(data)}};
  form.needs_rendering = true;
  TempDir t;
  auto file = t.write("rows.pdf", txfa::build(form)).string();
  auto r = run(kCli, {"info", file});
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["xfa"], "dynamic");
  ASSERT_TRUE(j["xfa_layout"].is_object()) << r.out;
  EXPECT_GE(j["xfa_layout"]["pages"].get<int>(), 2);
  EXPECT_EQ(j["xfa_layout"]["fields"], 30);
  EXPECT_TRUE(j["xfa_layout"]["warnings"].is_array());
  EXPECT_EQ(j["pages"], j["xfa_layout"]["pages"]);
  EXPECT_LT(j["pdf_pages"].get<int>(), j["pages"].get<int>());
  EXPECT_EQ(j["file_size"], std::filesystem::file_size(file));

  auto text = run(kCli, {"text", file});
  ASSERT_EQ(text.status, 0) << text.err;
  for (int i : {1, 15, 30}) EXPECT_NE(text.out.find("Item" + std::to_string(i)), std::string::npos) << i;
  EXPECT_NE(text.out.find("\f\n"), std::string::npos);

  // render draws the laid-out pages: the last one is past the file's own.
  const std::string last = std::to_string(j["pages"].get<int>());
  const auto png = (t.path() / "last.png").string();
  auto drawn = run(kCli, {"render", file, "--page", last, "--out", png});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_TRUE(drawn.err.starts_with("rendered page " + last + " at 96 dpi: ")) << drawn.err;
  EXPECT_TRUE(fs::exists(png));
  auto past = run(kCli, {"render", file, "--page", std::to_string(j["pages"].get<int>() + 1), "--out", png});
  EXPECT_EQ(past.err, "quarn-cli: page " + std::to_string(j["pages"].get<int>() + 1) + " does not exist\n");

  // A static form keeps its own pages and fields and has no layout: one
  // listing its fields, and one without fields whose configuration forbids
  // dynamic rendering, which the summary calls static too.
  form.needs_rendering = false;
  // Without fields of its own or the rendering flag the form is dynamic
  // still, and says so once laid out, though its laid-out copy has fields.
  auto bare = run(kCli, {"info", t.write("bare.pdf", txfa::build(form)).string()});
  ASSERT_EQ(bare.status, 0) << bare.err;
  auto b = nlohmann::json::parse(bare.out);
  EXPECT_EQ(b["xfa"], "dynamic") << bare.out;
  ASSERT_TRUE(b["xfa_layout"].is_object()) << bare.out;
  EXPECT_EQ(b["xfa_layout"]["fields"], 30);
  txfa::Form forbidden = form;
  forbidden.packets.insert(forbidden.packets.begin(),
                           {"config", "<config><acrobat><acrobat7><dynamicRender>forbidden</dynamicRender>"
                                      "</acrobat7></acrobat></config>"});
  form.fields = {"name"};
  for (const auto& [name, built] : {std::pair{"static.pdf", form}, std::pair{"forbidden.pdf", forbidden}}) {
    SCOPED_TRACE(name);
    auto still = run(kCli, {"info", t.write(name, txfa::build(built)).string()});
    ASSERT_EQ(still.status, 0) << still.err;
    auto s = nlohmann::json::parse(still.out);
    EXPECT_EQ(s["xfa"], "static");
    EXPECT_EQ(s["xfa_layout"], nullptr);
    EXPECT_EQ(s["pages"], s["pdf_pages"]);
    EXPECT_EQ(s["fields"], s["acroform_fields"]);
  }
}

// Links, comments and transitions are counted from each page's own /Annots,
// however the page writes it: a later entry replacing an earlier one, a key
// spelt with an escape, and look-alikes inside a nested dictionary or a
// string that are no entries of the page. Once in the file itself and once
// in an object stream.
TEST(Info, CountsFollowEachPagesOwnEntries) {
  for (const bool streams : {false, true}) {
    SCOPED_TRACE(streams ? "object stream" : "file");
    quarn_testkit::PdfBuilder b;
    const std::uint32_t l1 = b.reserve(), l2 = b.reserve(), l3 = b.reserve(), l4 = b.reserve();
    const std::uint32_t n1 = b.reserve(), n2 = b.reserve(), n3 = b.reserve();
    auto r = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
    const std::uint32_t a = b.add_page("", 612.5, 792.25, "/Annots [" + r(l1) + " " + r(n1) + "]");
    b.add_page("", 612, 792, "/Annots [" + r(l1) + "] /Annots [" + r(l2) + "]");
    b.add_page("", 612, 792, "/Ann#6fts [" + r(n2) + "]");
    b.add_page("", 612, 792, "/X << /Annots [" + r(l3) + "] >> /Annots [" + r(n3) + "]");
    b.add_page("", 612, 792, "/X (a /Annots [" + r(l4) + "] \\) b) /Dur 1.5");
    b.set(l1, "<< /Type /Annot /Subtype /Link /Rect [1.1 2.2 3.3 4.4] /Dest [" + r(a) + " /XYZ 10.1 20.2 0.3] >>");
    b.set(l2, "<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] /A << /S /URI /URI (https://example.com/) >> >>");
    b.set(l3, "<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] /Dest [" + r(a) + " /Fit] >>");
    b.set(l4, "<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] /Dest [" + r(a) + " /Fit] >>");
    b.set(n1, "<< /Type /Annot /Subtype /Text /Rect [10.1 20.2 30.3 40.4] /F 268435600.0 /Contents (one) >>");
    b.set(n2, "<< /Type /Annot /Subtype /Square /Rect [10 20 30 40] /C [0.1 0.2 0.3] >>");
    b.set(n3, "<< /Type /Annot /Subtype /Circle /Rect [10 20 30 40] >>");
    quarn_testkit::BuildOptions options;
    options.object_streams = streams;
    TempDir t;
    auto info = run(kCli, {"info", t.write("entries.pdf", b.build(options)).string()});
    ASSERT_EQ(info.status, 0) << info.err;
    auto j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["pages"], 5);
    EXPECT_EQ(j["links"], 2);
    EXPECT_EQ(j["annotations"], 3);
    EXPECT_EQ(j["transitions"], 1);
    EXPECT_EQ(j["warnings"], nlohmann::json::array());
  }
}

// RGB pixels of a PNG file.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::vector<std::uint8_t>>> load_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
  return std::make_tuple(image.width, image.height, std::move(pixels));
}

// Mean absolute difference of two RGB rasters over their common area, 0..1.
double mean_difference(const fs::path& a_path, const fs::path& b_path) {
  auto a = load_png(a_path), b = load_png(b_path);
  if (!a || !b) return 1;
  auto& [aw, ah, ap] = *a;
  auto& [bw, bh, bp] = *b;
  // Page sizes may round to whole pixels in slightly different ways.
  if (std::abs(int(aw) - int(bw)) > 1 || std::abs(int(ah) - int(bh)) > 1) return 1;
  std::uint32_t w = std::min(aw, bw), h = std::min(ah, bh);
  double sum = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w * 3; ++x) sum += std::abs(int(ap[y * aw * 3 + x]) - int(bp[y * bw * 3 + x]));
  return sum / (double(w) * h * 3) / 255.0;
}

// One encoder set: a page rendered by the render command and by the page
// image export tool is the same PNG, byte for byte.
TEST(Render, SameBytesAsThePageImageExport) {
  TempDir dir;
  const auto file = dir.write("three.pdf", three_pages()).string();
  const auto rendered = (dir.path() / "rendered.png").string();
  auto r = run(kCli, {"render", file, "--page", "2", "--dpi", "150", "--out", rendered});
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path exported;
  ASSERT_NO_FATAL_FAILURE(export_page_image(dir, file, 2, 150, exported));
  const std::string ours = cli_test::slurp(exported.string());
  EXPECT_TRUE(ours.starts_with("\x89PNG"));
  EXPECT_EQ(ours, cli_test::slurp(rendered));
}

// Ours must be the page interpreter's own picture (mutool draw), and as close
// to poppler's as the interpreter itself is: glyph antialiasing and CMYK
// conversion differ between the two engines by up to a few percent, so the
// poppler bound is relative to what the interpreter's own tool reaches.
TEST(Render, MatchesTheReferenceRenderersOnTheCorpus) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  if (std::system("command -v pdftoppm >/dev/null && command -v mutool >/dev/null") != 0)
    GTEST_SKIP() << "pdftoppm or mutool missing";
  TempDir t;
  int compared = 0;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    auto ours = t.path() / "ours.png", poppler = t.path() / "poppler.png", mupdf = t.path() / "mupdf.png";
    auto r = run(kCli, {"render", f.path.string(), "--dpi", "72", "--out", ours.string()});
    if (r.status != 0) continue;  // files the interpreter refuses are covered by info
    EXPECT_TRUE(r.err.starts_with("rendered page 1 at 72 dpi: ")) << r.err;
    std::string q = "'" + f.path.string() + "'";
    if (std::system(("pdftoppm -r 72 -png -f 1 -l 1 -singlefile " + q + " '" + (t.path() / "poppler").string() +
                     "' 2>/dev/null").c_str()) != 0 ||
        std::system(("mutool draw -q -r 72 -o '" + mupdf.string() + "' " + q + " 1 2>/dev/null").c_str()) != 0)
      continue;
    EXPECT_LT(mean_difference(ours, mupdf), 0.01) << f.name;
    EXPECT_LT(mean_difference(ours, poppler), mean_difference(mupdf, poppler) + 0.01) << f.name;
    ++compared;
  }
  EXPECT_GT(compared, 20);
}

TEST(Render, OptionsAndFailures) {
  TempDir t;
  auto file = t.write("three.pdf", three_pages()).string();
  auto out = (t.path() / "p.pam").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "render: missing file"},
      {{"--out", out}, "render: missing file"},
      {{file, "--page", "0", "--out", out}, "bad --page: expected a positive page number"},
      {{file, "--page", "1.5", "--out", out}, "bad --page: expected a positive page number"},
      {{file, "--dpi", "nan", "--out", out}, "bad --dpi: expected a positive number of dots per inch, got \"nan\""},
      {{file}, "render: missing --out (.png, .jpg, .tif or .pam)"},
      {{file, "--out", "x.gif"}, "render: --out x.gif: use a .png, .jpg, .tif or .pam name"},
      {{file, "--out", ".png"}, "render: --out .png: use a .png, .jpg, .tif or .pam name"},
      {{file, "--page", "99", "--out", out}, "page 99 does not exist"},
      {{file, "--dpi", "100000", "--out", out}, ""},  // the renderer's own limit message
  };
  for (const auto& c : cases) {
    auto r = run(kCli, [&] {
      std::vector<std::string> a = {"render"};
      a.insert(a.end(), c.args.begin(), c.args.end());
      return a;
    }());
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.args);
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, "quarn-cli: " + c.err + "\n");
    }
    EXPECT_FALSE(fs::exists(out)) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);

  // +3 renders page 3; a later --page is never looked at; --dpi last means 96.
  auto r = run(kCli, {"render", file, "--page", "+3", "--page", "x", "--out", out, "--dpi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("rendered page 3 at 96 dpi: 816\u00d71056 px in ")) << r.err;
  EXPECT_EQ(fs::file_size(out), std::string("P7\nWIDTH 816\nHEIGHT 1056\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n").size() +
                                    816u * 1056u * 4u);
  auto jpg = run(kCli, {"render", file, "--dpi", "1e2", "--out", (t.path() / "p.JPEG").string()});
  EXPECT_EQ(jpg.status, 0);
  EXPECT_TRUE(jpg.err.starts_with("rendered page 1 at 100 dpi: ")) << jpg.err;

  // A target that cannot be written leaves nothing behind.
  auto blocked = run(kCli, {"render", file, "--out", (t.path() / "p.pam" / "x.png").string()});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "quarn-cli: " + (t.path() / "p.pam" / "x.png").string() + ": " +
                             quarn_cli::system_error_text(ENOTDIR) + "\n");
}

// A comment without an appearance is drawn with the one this program
// generates (a stamp it does not know shows a grey crossed box), and the
// file itself is left as it was. Only the page drawn gets its appearances
// generated: the stamp shows on its own page, drawn alone, and on no other.
TEST(Render, DrawsCommentsThatLackAnAppearance) {
  TempDir t;
  quarn_testkit::PdfBuilder b;
  auto stamp = b.add("<< /Type /Annot /Subtype /Stamp /Name /Custom /Rect [100 100 300 200] >>");
  b.add_page("", 612, 792);
  b.add_page("", 612, 792, "/Annots [" + std::to_string(stamp) + " 0 R]");
  b.add_page("", 612, 792);
  const auto bytes = b.build();
  auto file = t.write("stamp.pdf", bytes).string();
  auto out = t.path() / "p.pam";
  for (int page : {2, 1, 3}) {
    SCOPED_TRACE(page);
    auto r = run(kCli, {"render", file, "--page", std::to_string(page), "--dpi", "72", "--out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(out, std::ios::binary);
    std::string pam((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto body = pam.find("ENDHDR\n") + 7;
    // The left edge of the box, halfway up: x 100.5, y 150 in page space.
    const auto at = body + (static_cast<std::size_t>(792 - 150) * 612 + 100) * 4;
    ASSERT_LT(at + 3, pam.size());
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(static_cast<unsigned char>(pam[at + c]), page == 2 ? 115 : 255, 10) << c;
    fs::remove(out);
  }
  std::ifstream again(file, std::ios::binary);
  EXPECT_EQ(
      std::vector<std::uint8_t>((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
      bytes);
}

// A page holding both a comment and a form field without appearances shows
// both, drawn alone by render as by the page image export, which draws from
// the document with every page's appearances generated.
TEST(Render, DrawsACommentAndAFieldThatLackAppearancesAsTheExportDoes) {
  TempDir t;
  quarn_testkit::PdfBuilder b;
  auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto stamp = b.add("<< /Type /Annot /Subtype /Stamp /Name /Custom /Rect [100 100 300 200] >>");
  auto field = b.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (MMMMMMMM) /Rect [100 400 400 440] "
      "/DA (/Helv 24 Tf 0 g) >>");
  auto form = b.add("<< /Fields [" + std::to_string(field) + " 0 R] /DR << /Font << /Helv " +
                    std::to_string(font) + " 0 R >> >> >>");
  b.add_catalog_entry("/AcroForm " + std::to_string(form) + " 0 R");
  b.add_page("", 612, 792);
  b.add_page("", 612, 792, "/Annots [" + std::to_string(stamp) + " 0 R " + std::to_string(field) + " 0 R]");
  auto file = t.write("both.pdf", b.build()).string();

  auto pam = t.path() / "p.pam";
  auto r = run(kCli, {"render", file, "--page", "2", "--dpi", "72", "--out", pam.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string image = cli_test::slurp(pam.string());
  const auto body = image.find("ENDHDR\n") + 7;
  auto at = [&](int x, int y) { return body + (static_cast<std::size_t>(792 - y) * 612 + x) * 4; };
  // The stamp's grey edge. The interpreter would draw a field without an
  // appearance in a look of its own, which the export's image tells apart.
  ASSERT_LT(at(100, 150) + 3, image.size());
  EXPECT_NEAR(static_cast<unsigned char>(image[at(100, 150)]), 115, 10);

  const auto png = (t.path() / "p.png").string();
  ASSERT_EQ(run(kCli, {"render", file, "--page", "2", "--dpi", "72", "--out", png}).status, 0);
  fs::path exported;
  ASSERT_NO_FATAL_FAILURE(export_page_image(t, file, 2, 72, exported));
  EXPECT_EQ(cli_test::slurp(exported.string()), cli_test::slurp(png));
}

// The page drawn with its comment's generated appearance is the export's
// whatever the tree: one the update leaves alone (the file's bytes are then
// read apart from the update), one whose wrong /Count the update mends, and
// one too deep for the interpreter (drawn from a rewrite of the whole).
TEST(Render, CommentsLackingAppearancesDrawAsTheExportDrawsThemInAnyTree) {
  enum Shape { kSound, kWrongCount, kDeep };
  for (Shape shape : {kSound, kWrongCount, kDeep}) {
    SCOPED_TRACE(shape);
    TempDir t;
    quarn_testkit::PdfBuilder b;
    auto stamp = b.add("<< /Type /Annot /Subtype /Stamp /Name /Custom /Rect [100 100 300 200] >>");
    auto square = b.add("<< /Type /Annot /Subtype /Square /Rect [50 300 250 400] /C [1 0 0] >>");
    const std::uint32_t root = b.reserve();
    std::uint32_t parent = root;
    std::vector<std::uint32_t> chain{root};
    for (int level = 0; shape == kDeep && level < 70; ++level) chain.push_back(b.reserve());
    parent = chain.back();
    std::string kids;
    for (int page = 0; page < 3; ++page) {
      const std::string annots = page == 1 ? "/Annots [" + std::to_string(stamp) + " 0 R " + std::to_string(square) +
                                                 " 0 R]"
                                           : "";
      kids += std::to_string(b.add("<< /Type /Page /Parent " + std::to_string(parent) +
                                   " 0 R /MediaBox [0 0 612 792] " + annots + " >>")) +
              " 0 R ";
    }
    const int count = shape == kWrongCount ? 9 : 3;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const std::string up = i == 0 ? "" : "/Parent " + std::to_string(chain[i - 1]) + " 0 R ";
      const std::string below = i + 1 < chain.size() ? std::to_string(chain[i + 1]) + " 0 R" : kids;
      b.set(chain[i], "<< /Type /Pages " + up + "/Kids [" + below + "] /Count " + std::to_string(count) + " >>");
    }
    b.set_root(b.add("<< /Type /Catalog /Pages " + std::to_string(root) + " 0 R >>"));
    const auto bytes = b.build();
    auto file = t.write("tree.pdf", bytes).string();
    const auto png = (t.path() / "p.png").string();
    auto r = run(kCli, {"render", file, "--page", "2", "--dpi", "72", "--out", png});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::path exported;
    ASSERT_NO_FATAL_FAILURE(export_page_image(t, file, 2, 72, exported));
    EXPECT_EQ(cli_test::slurp(exported.string()), cli_test::slurp(png));
    // Drawn with the stamp's grey edge, from a file left as it was.
    const auto pam = t.path() / "p.pam";
    ASSERT_EQ(run(kCli, {"render", file, "--page", "2", "--dpi", "72", "--out", pam.string()}).status, 0);
    const std::string image = cli_test::slurp(pam.string());
    const auto at = image.find("ENDHDR\n") + 7 + (static_cast<std::size_t>(792 - 150) * 612 + 100) * 4;
    ASSERT_LT(at + 3, image.size());
    EXPECT_NEAR(static_cast<unsigned char>(image[at]), 115, 10);
    EXPECT_EQ(cli_test::slurp(file), std::string(bytes.begin(), bytes.end()));
  }
}

TEST(Text, PagesSeparatedByFormFeeds) {
  TempDir t;
  auto file = t.write("three.pdf", three_pages()).string();
  auto all = run(kCli, {"text", file});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "alpha\n\f\nbeta\n\f\ngamma\n");
  auto one = run(kCli, {"text", file, "--page", "2", "--page", "3"});
  EXPECT_EQ(one.out, "beta\n");
  auto bad = run(kCli, {"text", file, "--page", "2", "--page", "x"});
  EXPECT_EQ(bad.err, "quarn-cli: bad --page: expected a positive page number\n");
  EXPECT_EQ(run(kCli, {"text", file, "--page"}).status, 1);
  auto past = run(kCli, {"text", file, "--page", "99"});
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.out, "");
  EXPECT_EQ(past.err, "page 99: page 99 does not exist\nquarn-cli: text: page(s) 99 could not be read\n");
  // A page without text is an empty line, between its form-feed lines.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 24 Tf 72 700 Td (alpha) Tj ET");
  b.add_page("0 0 m 100 100 l S");
  b.add_page("BT /F1 24 Tf 72 700 Td (gamma) Tj ET");
  auto blank = run(kCli, {"text", t.write("blank.pdf", b.build()).string()});
  EXPECT_EQ(blank.status, 0) << blank.err;
  EXPECT_EQ(blank.out, "alpha\n\f\n\n\f\ngamma\n");
  EXPECT_EQ(blank.err, "");
  auto junk = run(kCli, {"text", t.write("junk.pdf", quarn_testkit::to_bytes("hello")).string()});
  EXPECT_EQ(junk.status, 1);
  EXPECT_TRUE(junk.err.starts_with("quarn-cli: text: the file is not a readable PDF: ")) << junk.err;
}

// A page whose compressed content ends part way through: "Before", then a
// comment of letters that compress poorly, cut inside it.
std::vector<std::uint8_t> content_cut_short() {
  std::string content = "BT /F1 24 Tf 72 700 Td (Before) Tj ET\n%";
  std::uint32_t seed = 7;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245u + 12345u;
    content += static_cast<char>('a' + (seed >> 16) % 26);
  }
  const std::string packed = quarn_testkit::flate(content);
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page_stream("/Filter /FlateDecode", packed.substr(0, packed.size() / 2));
  return b.build();
}

// Pages whose content claims more work than it holds, or holds one element
// that can't be drawn, are read and drawn with what they keep, each with a
// warning, and the command succeeds. `render` says content past the safety
// budget was skipped only for a page cut at its work budget.
TEST(Text, HostilePagesKeepTheirOtherTextWithAWarning) {
  TempDir t;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* out;
    const char* warning;
    bool budget;
  };
  const std::vector<Case> cases = {
      {"fan.pdf", quarn_testkit::hostile::form_fan_out(30), "Before\n",
       "warning: page 1 is too complex to read (more than 50000 form drawings)\n", true},
      {"pattern.pdf", quarn_testkit::hostile::self_painting_pattern(), "Before\nAfter\n",
       "warning: page 1: pattern P0 was skipped: it is drawn more than 32 levels deep\n", false},
      {"cut.pdf", content_cut_short(), "Before\n",
       "warning: page 1: the page's content could not be read to its end: premature end of data in flate filter\n",
       false},
  };
  const std::string budget = "\nwarning: page 1: content past the page's safety budget was skipped\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = t.write(c.name, c.bytes).string();
    auto text = run(kCli, {"text", file});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, c.out);
    EXPECT_EQ(text.err, c.warning);
    auto png = (t.path() / "page.png").string();
    auto drawn = run(kCli, {"render", file, "--out", png});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fs::exists(png));
    // The report line, the warning that content was cut at the budget where
    // it was, then what was left out.
    const auto what = drawn.err.find(c.warning);
    ASSERT_NE(what, std::string::npos) << drawn.err;
    const auto skipped = drawn.err.find(budget);
    if (c.budget) {
      ASSERT_NE(skipped, std::string::npos) << drawn.err;
      EXPECT_GT(what, skipped) << drawn.err;
    } else {
      EXPECT_EQ(skipped, std::string::npos) << drawn.err;
    }
    EXPECT_TRUE(drawn.err.starts_with("rendered page 1 at 96 dpi: ")) << drawn.err;
    EXPECT_EQ(drawn.err.find("crashed"), std::string::npos) << drawn.err;
  }
}

// A page whose content the interpreter stops reading part way prints what
// it read, with a warning naming why the rest is missing.
TEST(Text, APageReadInPartWarns) {
  TempDir t;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 12 Tf 72 700 Td (Before) Tj ET\n" + quarn_testkit::hostile::syntax_errors() + "\nBT /F1 12 Tf 72 600 Td (After) Tj ET");
  auto file = t.write("stopped.pdf", b.build()).string();
  auto text = run(kCli, {"text", file});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "Before\n");
  EXPECT_EQ(text.err,
            "warning: page 1: the page's content could not be read to its end: too many syntax errors; ignoring rest "
            "of page\n");
}

// What the reading of a damaged file repaired that changes what its pages
// show is said by text and render as info says it: a page object the parser
// could not read, an unclosed array ended before the catalog's /Pages, a
// page tree that could not be read.
TEST(Text, RepairsThatChangeWhatThePagesShowWarnAsInfoSays) {
  TempDir t;
  const auto file = [](const std::string& catalog, const std::string& node, const std::string& junk) {
    quarn_testkit::PdfBuilder b;
    b.add(catalog);
    b.add(node);
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] " + junk +
          " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
    b.add_stream("", "BT /F1 24 Tf 40 300 Td (Hello) Tj ET");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.set_root(1);
    return b.build();
  };
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>", node = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"unclosed.pdf", file("<< /Type /Catalog /PageLabels [0 1 /Pages 2 0 R >>", node, ""),
       "warning: The file was repaired: an array that was never closed was ended where the entries after it begin, "
       "in object 1 (in /PageLabels).\n"},
      {"unreadable.pdf", file(catalog, node, "/Junk <zz>"),
       "warning: The file was repaired: an object that could not be read reads as null: object 3 (invalid hex "
       "digit).\n"},
      {"rootless.pdf", file("<< /Type /Catalog /Pages 9 0 R >>", "null", ""),
       "warning: The file was repaired: the page tree could not be read; 1 page was found among the file's "
       "objects.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = t.write(c.name, c.bytes).string();
    auto info = run(kCli, {"info", path});
    ASSERT_EQ(info.status, 0) << info.err;
    std::string said(c.warning);
    said = said.substr(std::strlen("warning: "), said.size() - std::strlen("warning: ") - 1);
    EXPECT_NE(info.out.find(nlohmann::json(said).dump()), std::string::npos) << info.out;
    auto text = run(kCli, {"text", path});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Hello\n");
    EXPECT_NE(text.err.find(c.warning), std::string::npos) << text.err;
    auto png = (t.path() / "page.png").string();
    auto drawn = run(kCli, {"render", path, "--out", png});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_NE(drawn.err.find(c.warning), std::string::npos) << drawn.err;
  }
  // A sound file warns of nothing.
  auto sound = run(kCli, {"text", t.write("sound.pdf", file(catalog, node, "")).string()});
  EXPECT_EQ(sound.err, "");
}

TEST(Check, WalksTheCorpus) {
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "corpus not present";
  TempDir t;
  auto report = t.path() / "report.json";
  auto r = run(kCli, {"check", quarn_testkit::corpus_dir().string(), "--json", report.string()});
  // The run succeeds whatever its files do, and says nothing on standard
  // output.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\nchecked "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" files: {"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"ok\": "), std::string::npos) << r.err;
  auto records = nlohmann::json::parse(cli_test::slurp(report));
  ASSERT_TRUE(records.is_array());
  EXPECT_GE(records.size(), quarn_testkit::corpus_files().size());
  for (const auto& rec : records) {
    if (rec["status"] != "ok") continue;
    EXPECT_EQ(rec.size(), 7u);
    EXPECT_EQ(rec["failed_pages"], 0);
  }
}

TEST(Check, HangsAndCrashesAreRecordedAndTheRunGoesOn) {
  TempDir t;
  auto pdf = three_pages();
  t.write("a-crash.pdf", pdf);
  auto hang = t.write("b-hang.pdf", pdf).string();
  t.write("c-fine.pdf", pdf);
  auto missing = (t.path() / "d-missing.pdf").string();
  auto has_in = [](const std::string& text, const std::string& s) { return text.find(s) != std::string::npos; };
  // The limit counts from the child's start, so it leaves room for a
  // sanitizer build starting up on a busy machine: the crashing child once
  // took over 3 s just to reach its hook. Only the hanging one meets it.
  auto r = run(kHooked, {"check", t.path().string(), missing, "--timeout", "12"});
  // Files that fail are results, not failures of the run.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has_in(r.err, "[1/4] crash                        " + (t.path() / "a-crash.pdf").string() +
                                "  child exited with signal: 11 (SIGSEGV)\n"))
      << r.err;
  EXPECT_TRUE(has_in(r.err, "[2/4] timeout                      " + hang + "  exceeded 12s\n")) << r.err;
  EXPECT_FALSE(has_in(r.err, "c-fine.pdf")) << r.err;
  EXPECT_TRUE(has_in(r.err, "[4/4] crash                        " + missing + "  child exited with exit code: 1\n"))
      << r.err;
  EXPECT_TRUE(r.err.ends_with("\nchecked 4 files: {\"crash\": 2, \"ok\": 1, \"timeout\": 1}\n")) << r.err;

  auto fine = run(kHooked, {"check", (t.path() / "c-fine.pdf").string(), "--timeout", "600"});
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out, "");
  EXPECT_EQ(fine.err, "\nchecked 1 files: {\"ok\": 1}\n");
}

// Files are checked one after another in sorted order, and reported in that
// order on standard error and in the report.
TEST(Check, ManyFilesAreReportedInTheirOrder) {
  TempDir t;
  auto pdf = three_pages();
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + (i == 0 ? "-crash" : "") + ".pdf";
    files.push_back(t.write(name, pdf).string());
  }
  auto report = (t.path() / "report.json").string();
  auto r = run(kHooked, {"check", t.path().string(), "--json", report, "--timeout", "600"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "[1/12] crash                        " + files[0] +
                       "  child exited with signal: 11 (SIGSEGV)\n" +
                       "\nchecked 12 files: {\"crash\": 1, \"ok\": 11}\n");
  const std::string text = cli_test::slurp(report);
  EXPECT_FALSE(text.ends_with("\n"));
  auto records = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(records.is_array());
  ASSERT_EQ(records.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(records[i]["file"], files[i]) << i;
    EXPECT_EQ(records[i]["status"], i == 0 ? "crash" : "ok") << i;
  }
}

// The child that checks a file runs under an address-space limit: a file
// that makes it allocate without end ends that child alone, which is
// recorded as a crash.
TEST(Check, AFileThatExhaustsTheMemoryLimitEndsItsChildAlone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
  TempDir t;
  auto hog = t.write("hog.pdf", three_pages()).string();
  t.write("later.pdf", three_pages());
  auto r = run(kHooked, {"check", t.path().string(), "--timeout", "600"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "[1/2] crash                        " + hog + "  child exited with exit code: 3\n" +
                       "\nchecked 2 files: {\"crash\": 1, \"ok\": 1}\n");
}

TEST(Check, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"check", "x.pdf", "--timeout", "1.5"}, "bad --timeout: expected a positive whole number of seconds, got \"1.5\""},
      {{"check", "x.pdf", "--timeout", "0"}, "bad --timeout: expected a positive whole number of seconds, got \"0\""},
      {{"check", "x.pdf", "--timeout", "-5"}, "bad --timeout: expected a positive whole number of seconds, got \"-5\""},
      {{"check", "x.pdf", "--dpi", "inf"}, "bad --dpi: expected a positive number of dots per inch, got \"inf\""},
      {{"check", "x.pdf", "--dpi", "0"}, "bad --dpi: expected a positive number of dots per inch, got \"0\""},
      {{"check", "nothing.txt"}, "check: no PDF files found"},
      {{"check", "x.pdf", "--json"}, "check: --json needs a value"},
      {{"check", "x.pdf", "--memory", "1024"}, "check: unknown option --memory"},
      {{"check-one"}, "check-one: missing file"},
      {{"check-one", "x.pdf", "--dpi", "-1"}, "bad --dpi: expected a positive number of dots per inch, got \"-1\""},
  };
  for (const auto& c : cases) {
    auto r = run(kCli, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn-cli: " + c.err + "\n");
  }
}

TEST(CheckOne, RecordOfOneFile) {
  TempDir t;
  auto file = t.write("three.pdf", three_pages()).string();
  for (bool edit : {false, true}) {
    std::vector<std::string> args = {"check-one", file};
    if (edit) args.push_back("--edit");
    auto r = run(kCli, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    auto j = nlohmann::json::parse(r.out);
    j.erase("ms");
    EXPECT_EQ(j, (nlohmann::json{{"detail", ""}, {"failed_pages", 0}, {"file", file}, {"pages", 3}, {"status", "ok"},
                                 {"warnings", 0}}));
  }
  auto junk = run(kCli, {"check-one", t.write("junk.pdf", quarn_testkit::to_bytes("hello")).string()});
  auto j = nlohmann::json::parse(junk.out);
  EXPECT_EQ(j["status"], "open-error:the-file-is-not");
  EXPECT_EQ(j["failed_pages"], 0);
  EXPECT_EQ(j["pages"], 0);
  EXPECT_TRUE(j["detail"].get<std::string>().starts_with("the file is not a readable PDF: "));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
