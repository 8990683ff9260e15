/*
 * Checks the command-line entry points of the automation tools: the MCP loop, the catalogue
 * listing and the `run` command. The tests hand argument lists and string streams straight to
 * these functions, with no child process, and compare most replies and error messages word for
 * word. The loop takes one JSON-RPC request per line and answers on one line, so its output is
 * split into lines and counted. `run` takes either one tool with key=value pairs or a script file,
 * which the tests write to a temporary place before the call.
 */
#include "quarn_automation/cli.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace cli = quarn_automation::cli;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// A last line without a line feed still counts, and a line feed at the very end adds no empty
// line. "a\nb" and "a\nb\n" both give two entries, so the size is the number of replies.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs the loop until the input ends and returns what it wrote to the output stream. The text of
// the error stream is dropped, and a loop that fails is reported here while the caller still gets
// the output so far.
std::string serve(const std::string& input, std::vector<std::string> args = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  EXPECT_TRUE(cli::mcp(args, in, out, err));
  return out.str();
}

}  // namespace

// One session gets every kind of line in turn, with a ping after the bad ones to show that the
// loop goes on. The notification and the two blank lines get no reply, so the rest of the input
// gives exactly seven.
TEST(McpLoop, FramingLimitsAndRecovery) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
  std::string input;
  input += ping + "\r\n";
  input += R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
           "\n";
  input += "   \n\n";
  // One byte above the limit of 16777216. Shorter lines of spaces are skipped without a reply, but
  // this one is refused for its length.
  input += std::string(16777217, ' ') + "\n";
  input += ping + "\n";
  // The JSON around the bad byte is well formed, so only the encoding can be at fault. The byte
  // follows the six characters {"a":" and therefore sits at index 6, as the reply says.
  input += "{\"a\":\"\xFF\"}\n";
  input += ping + "\n";
  // This is valid JSON but no request object, so the code is -32600 (invalid request) and not the
  // -32700 of a parse error.
  input += "[1]\n";
  input += ping;  // last line without a line feed
  auto out = lines_of(serve(input));
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], pong);
  EXPECT_EQ(
      out[1],
      R"({"error":{"code":-32600,"message":"request line exceeds 16777216 bytes"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(out[2], pong);
  EXPECT_EQ(
      out[3],
      R"({"error":{"code":-32700,"message":"parse error: invalid utf-8 sequence of 1 bytes from index 6"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(out[4], pong);
  EXPECT_EQ(Json::parse(out[5])["error"]["code"], -32600);
  EXPECT_EQ(out[6], pong);
}

TEST(McpLoop, ALineOfExactlyTheLimitIsServed) {
  std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // The request is 40 bytes long, so 16777176 spaces bring it to the limit exactly. The line feed
  // added below is not counted, and trailing spaces do not disturb the parser.
  line += std::string(16777216 - line.size(), ' ');
  auto out = lines_of(serve(line + "\n"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

// Options are checked before the loop starts: a bad one makes the call fail with a message and
// leaves the output stream empty. The stream `out` is shared by all cases and by the good start,
// so the one check at the end covers them all.
TEST(McpLoop, OptionsAndStartMessages) {
  std::istringstream in("");
  std::ostringstream out, err;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--automation-read-root="}, "mcp: --automation-read-root needs a non-empty folder"},
      {{"--automation-write-root", "-x"},
       "mcp: --automation-write-root needs a folder; use --automation-write-root=<dir> for a folder starting "
       "with '-'"},
      {{"--automation-read-root=/", "--automation-read-root=/"}, "mcp: --automation-read-root given twice"},
      {{"--automation-read-root"}, "mcp: --automation-read-root needs a folder"},
      {{"--zoom"}, "mcp: unknown option --zoom"},
      {{"--max-open-documents", "0"},
       "mcp: bad --max-open-documents: expected a positive whole number of documents, got \"0\""},
      {{"--call-time-limit", "soon"},
       "mcp: bad --call-time-limit: expected a positive whole number of seconds, got \"soon\""},
      {{"--max-open-memory", "-5"},
       "mcp: bad --max-open-memory: expected a positive whole number of MiB, got \"-5\""},
      {{"--max-open-memory"}, "mcp: --max-open-memory needs a value"},
      {{"--max-open-memory", "1.5"},
       "mcp: bad --max-open-memory: expected a positive whole number of MiB, got \"1.5\""},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::mcp(c.args, in, out, err).error().message, c.message);
  // The good start gets its own error stream, so that the start messages can be compared as a
  // whole. Its empty input ends the loop at once.
  std::ostringstream err2;
  std::istringstream empty("");
  ASSERT_TRUE(cli::mcp({"--compact", "--automation-read-root=/"}, empty, out, err2));
  EXPECT_EQ(err2.str(),
            "quarn-cli: files confined: read root /, write root none\n"
            "quarn-cli: MCP server on stdio (protocol 2025-06-18, compact tool list); close stdin to stop\n");
  EXPECT_TRUE(out.str().empty());
}

TEST(McpLoop, TheOpenDocumentLimitIsAnOption) {
  const quarn_testkit::TempDir temp;
  const fs::path& dir = temp.path();
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  temp.write("a.pdf", b.build());
  const std::string open =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"doc_open","arguments":{"path":"a.pdf"}}})";
  // The same file is opened twice, and the second opening counts as another document, which a
  // limit of 1 refuses. --root lets the requests name the file by its relative path.
  auto out =
      lines_of(serve(open + "\n" + open + "\n", {"--root", dir.string(), "--max-open-documents", "1"}));
  ASSERT_EQ(out.size(), 2u);
  // A tool that fails still answers with a `result`, marked by isError, and not with a JSON-RPC
  // `error`. That is why both replies are read through `result`.
  EXPECT_FALSE(Json::parse(out[0])["result"]["isError"].get<bool>());
  Json refused = Json::parse(out[1]);
  EXPECT_TRUE(refused["result"]["isError"].get<bool>());
  EXPECT_EQ(refused["result"]["content"][0]["text"],
            "cannot open another document: 1 document is open, the most this session allows; close it with "
            "doc_close");
}

TEST(RunCommand, ToolsListingAndSingleTool) {
  std::ostringstream out;
  // The extra argument has no effect on the listing.
  ASSERT_TRUE(cli::tools({"ignored"}, out));
  Json listing = Json::parse(out.str());
  ASSERT_EQ(listing.size(), 189u);
  EXPECT_EQ(listing[0]["name"], "doc_bates_multi");
  EXPECT_TRUE(listing[0]["command"].is_null());
  EXPECT_EQ(listing[4]["command"], "file.open");
  EXPECT_FALSE(listing[0].contains("title"));
  // The listing is indented by two spaces, and its keys come in alphabetical order, which puts
  // "command" first. A tool without a command shows null there, it does not drop the key.
  EXPECT_TRUE(out.str().starts_with("[\n  {\n    \"command\": null,"));
  // Every catalogue tool is listed; those this build lacks say so first.
  for (const auto& entry : listing) {
    std::string description = entry["description"];
    const auto* def = quarn_automation::tools::find(entry["name"].get<std::string>());
    ASSERT_TRUE(def);
    if (quarn_automation::dispatch::available(def->name))
      EXPECT_EQ(description, def->description);
    else
      EXPECT_EQ(description, "[not available in this build] " + def->description);
  }

  std::ostringstream run_out;
  EXPECT_EQ(cli::run({}, run_out).error().message, "run: missing tool name (see `quarn-cli tools`)");
  EXPECT_EQ(cli::run({"--report"}, run_out).error().message, "run: --report needs --script");
  EXPECT_EQ(cli::run({"doc_close", "doc"}, run_out).error().message, "run: expected key=value, got \"doc\"");
  // A tool this build lacks says so before its pairs are read.
  for (const auto& lacking : quarn_automation::dispatch::without_handler())
    EXPECT_EQ(cli::run({lacking, "doc"}, run_out).error().message, lacking + " is not available in this build");
  // The pairs are parsed before the name is looked up, so an unknown tool with a bad pair is told
  // about the pair.
  EXPECT_EQ(cli::run({"nope", "doc"}, run_out).error().message, "run: expected key=value, got \"doc\"");
  // A key given twice keeps its last value: the message names document 2, not 1.
  EXPECT_EQ(cli::run({"doc_close", "doc=1", "doc=2"}, run_out).error().message,
            "no open document with id 2 (see doc_list)");
  // The folder is checked before the missing tool name is noticed, so the message is about the
  // folder.
  EXPECT_EQ(cli::run({"--root", "/nonexistent-quarn"}, run_out).error().message,
            "--root /nonexistent-quarn: No such file or directory (os error 2)");
}

// run checks its options as every other command does: a path option that is
// followed by another option names it, so a file called "--x" can be meant.
TEST(RunCommand, OptionsAreCheckedLikeEveryCommand) {
  std::ostringstream out;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // An empty value counts as none, and `run` knows no --out=value form, so the whole word is
  // reported as unknown. A lone "-" is taken as a folder name and fails only when the folder is
  // looked up.
  const Case cases[] = {
      {{"doc_list", "--out"}, "run: --out needs a value"},
      {{"doc_list", "--out", ""}, "run: --out needs a value"},
      {{"doc_list", "--out", "--report"},
       "run: --out needs a value and `--report` is another option; write `./--report` for a file of that name"},
      {{"--script", "--out", "x.png"},
       "run: --script needs a value and `--out` is another option; write `./--out` for a file of that name"},
      {{"--root", "--script"}, "run: --root needs a directory value"},
      {{"--root", "/", "--root", "/"}, "run: --root may only be supplied once"},
      {{"doc_list", "--Out", "x"}, "run: unknown option --Out"},
      {{"doc_list", "--out=x.png"}, "run: unknown option --out=x.png"},
      {{"doc_list", "--"}, "run: unknown option --"},
      {{"--root", "-"}, "--root -: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::run(c.args, out).error().message, c.message) << c.args.size();
  EXPECT_TRUE(out.str().empty());
}

// A picture written with --out (or a step's "out") is written over what is
// under the name.
TEST(RunCommand, PicturesAreWrittenOverTheTarget) {
  const quarn_testkit::TempDir temp;
  const auto& dir = temp.path();
  const auto script = dir / "steps.json";
  const auto taken = dir / "taken.png";
  std::ofstream(taken) << "mine";
  // The paths go into the JSON text unescaped, so they must hold no quote or backslash. The
  // unnamed streams close at the end of their statements, which puts both files on disk before
  // `run` reads them. The later steps rely on the created document getting id 1.
  std::ofstream(script) << R"([{"tool":"doc_create","args":{"from":"blank"}},)"
                        << R"({"tool":"page_render","args":{"doc":1,"page":1},"out":")" << taken.string() << R"("},)"
                        << R"({"tool":"page_render","args":{"doc":1,"page":1},"out":")" << (dir / "new.png").string()
                        << R"("}])";
  std::ostringstream out;
  auto result = cli::run({"--script", script.string()}, out);
  ASSERT_TRUE(result) << result.error().message;
  for (const auto& png : {taken, dir / "new.png"}) {
    std::ifstream written(png, std::ios::binary);
    // The file that held "mine" must now begin with the PNG signature, just like the one that did
    // not exist before.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(written), {}).starts_with("\x89PNG")) << png;
  }
}

TEST(RunCommand, ScriptReportRecordsEveryStep) {
  // The process id keeps test programs running side by side from sharing one script file.
  auto script = std::filesystem::temp_directory_path() /
                ("quarn_automation_script_" + std::to_string(::getpid()) + ".json");
  // The second step fails because no document is open, and the run stops there. The third entry is
  // not even an object, yet it is recorded as skipped with a null tool, because it is never
  // reached.
  std::ofstream(script) << R"([{"tool":"doc_inspect"},{"tool":"doc_close","args":{"doc":4}},"oops"])";
  std::ostringstream out;
  auto result = cli::run({"--script", script.string(), "--report"}, out);
  // The run fails as a whole, but the report is still written to the output.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "step 2 (doc_close): no open document with id 4 (see doc_list)");
  Json report = Json::parse(out.str());
  EXPECT_EQ(report["ok"], false);
  ASSERT_EQ(report["steps"].size(), 3u);
  EXPECT_EQ(report["steps"][0]["status"], "ok");
  EXPECT_EQ(report["steps"][0]["result"][0]["documents"], Json::array());
  EXPECT_EQ(report["steps"][1]["status"], "error");
  EXPECT_EQ(report["steps"][2]["status"], "skipped");
  EXPECT_TRUE(report["steps"][2]["tool"].is_null());

  for (const auto& lacking : quarn_automation::dispatch::without_handler()) {
    // Opening the stream again empties the file, so each script replaces the one before. The
    // arguments are no object either, but the missing handler is reported first.
    std::ofstream(script) << R"([{"tool":")" + lacking + R"(","args":5}])";
    EXPECT_EQ(cli::run({"--script", script.string()}, out).error().message,
              "step 1 (" + lacking + "): " + lacking + " is not available in this build");
  }
  // A script must be an array at the top level. Only the path at the start of the message is
  // compared, not the reason after it.
  std::ofstream(script) << R"({"steps":[]})";
  EXPECT_TRUE(
      cli::run({"--script", script.string()}, out).error().message.starts_with(script.string() + ": "));
  std::ofstream(script) << R"(["x"])";
  EXPECT_EQ(cli::run({"--script", script.string()}, out).error().message, "step 1: missing \"tool\"");
  // An empty script succeeds and, without --report, prints nothing. It needs a new stream because
  // `out` still holds the report from above.
  std::ofstream(script) << "[]";
  std::ostringstream quiet;
  EXPECT_TRUE(cli::run({"--script", script.string()}, quiet));
  EXPECT_TRUE(quiet.str().empty());
  std::filesystem::remove(script);
}

}  // namespace QUARN_TEST_FILE
