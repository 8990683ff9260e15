/*
 * Feeds JSON-RPC lines to an McpServer and compares what comes back, either as exact text or as
 * parsed JSON. Most tests own a server built on a fresh Automation, whose second constructor
 * argument switches on the compact tool list; no document is ever opened, so tools that need one
 * answer with a refusal. A few checks go beneath the line protocol and call Automation::call,
 * crash_reply, call_result, tool_content or first_sentence directly. Expectations that depend on
 * which tools have handlers are computed from dispatch::without_handler(), so the same tests hold
 * for builds with different tool sets.
 */
#include "quarn_automation/mcp.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <exception>
#include <new>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <set>

#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/json.hpp"

namespace QUARN_TEST_FILE {

using quarn_automation::Automation;
using quarn_automation::mcp::McpServer;
using Json = nlohmann::json;

namespace {

std::string reply(McpServer& s, std::string_view line) {
  return s.handle_line(line).value_or("<none>");
}

Json reply_json(McpServer& s, std::string_view line) {
  return Json::parse(reply(s, line));
}

}  // namespace

// The replies are compared as text, which also fixes the key order (alphabetical: error, id,
// jsonrpc, result), the lack of white space and the way numbers are printed.
TEST(Protocol, PingNotificationsAndEnvelope) {
  McpServer s(Automation(), false);
  EXPECT_EQ(reply(s, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
            R"({"id":1,"jsonrpc":"2.0","result":{}})");
  // Silence depends on the absent id alone. A notification with an unknown method gets no "method
  // not found" error either.
  EXPECT_FALSE(s.handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  EXPECT_FALSE(s.handle_line(R"({"jsonrpc":"2.0","method":"no/such/notification"})"));
  // Ids come back as they were read: a number in its kind (unsigned,
  // negative or floating point), a whole number past 64 bits as floating
  // point; a null id is still a request.
  const std::pair<const char*, const char*> echoed[] = {
      {R"("a\u0041")", R"("aA")"},
      {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
      {"1e2", "100.0"},
      {"1.50", "1.5"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"-123456789012345678901234567890", "-1.2345678901234568e+29"},
      {"null", "null"},
  };
  // The id is pasted into the request unquoted, so the server reads exactly the spelling under
  // test. 18446744073709551615 is the largest unsigned 64-bit value and survives digit for digit,
  // while the thirty-digit number no longer fits and returns with the 17 digits of a double.
  for (const auto& [sent, back] : echoed) {
    EXPECT_EQ(reply(s, std::string(R"({"jsonrpc":"2.0","id":)") + sent + R"(,"method":"ping"})"),
              std::string(R"({"id":)") + back + R"(,"jsonrpc":"2.0","result":{}})")
        << sent;
  }
  // The id comes back the same way with an error, from the method or the tool.
  EXPECT_EQ(reply(s, R"({"jsonrpc":"2.0","id":1e3,"method":"Ping"})"),
            R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":1000.0,)"
            R"("jsonrpc":"2.0"})");
  // Ids of every type come back whole, a floating-point id as floating
  // point; the "jsonrpc" member is not looked at.
  const std::pair<const char*, const char*> served[] = {
      {R"({"jsonrpc":"2.0","id":2.5,"method":"ping"})", R"({"id":2.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})", R"({"id":1.0,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1e3,"method":"ping"})", R"({"id":1000.0,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":[1,{"b":2}],"method":"ping"})", R"({"id":[1,{"b":2}],"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":{"b":1,"a":2},"method":"ping"})", R"({"id":{"a":2,"b":1},"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", R"({"id":true,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":5})", R"({"id":5,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"1.0","method":"ping","id":"x"})", R"({"id":"x","jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":2.0,"method":"ping","id":6})", R"({"id":6,"jsonrpc":"2.0","result":{}})"},
  };
  // An id that is an object keeps its value but not its spelling: {"b":1,"a":2} returns as
  // {"a":2,"b":1}, because the parsed object holds its keys in sorted order.
  for (const auto& [line, answer] : served) EXPECT_EQ(reply(s, line), answer) << line;
  // An object without "id" is a notification: no reply, with or without a
  // method, known or not.
  for (const char* line : {"{}", R"({"jsonrpc":"2.0"})", R"({"method":"notifications/initialized"})",
                           R"({"jsonrpc":"2.0","method":7})", R"({"method":"Ping"})"})
    EXPECT_FALSE(s.handle_line(line)) << line;
  // A request without a method name, and anything but an object, is refused.
  auto refused = [](const char* id, const char* message) {
    // Both arguments are pasted in as raw JSON, so the message has to bring its own quotes and the
    // id may be of any type.
    return std::string(R"({"error":{"code":-32600,"message":)") + message + R"(},"id":)" + id +
           R"(,"jsonrpc":"2.0"})";
  };
  // What makes a line a request is that the id key is present, not its value: {"id":null} is
  // refused for its missing method, while {} above stays unanswered. A line that is not an object
  // has no id to return, so null is sent. An array is refused as a whole with one reply, even when
  // it holds a valid request.
  const std::pair<const char*, std::string> refusals[] = {
      {R"({"jsonrpc":"2.0","id":3,"method":7})", refused("3", R"("missing method")")},
      {R"({"id":null})", refused("null", R"("missing method")")},
      {R"({"id":[1]})", refused("[1]", R"("missing method")")},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", refused("null", R"("expected a JSON-RPC request object")")},
      {"7", refused("null", R"("expected a JSON-RPC request object")")},
      {R"("ping")", refused("null", R"("expected a JSON-RPC request object")")},
      {"null", refused("null", R"("expected a JSON-RPC request object")")},
  };
  for (const auto& [line, answer] : refusals) EXPECT_EQ(reply(s, line), answer) << line;
  // Method names are compared with letter case, so "Ping" is not "ping".
  EXPECT_EQ(reply(s, R"({"jsonrpc":"2.0","id":4,"method":"Ping"})"),
            R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":4,"jsonrpc":"2.0"})");
}

// Columns start at 1 and count bytes. A fault at a character gives that character's column, as for
// the x in `{"id":1} x`, which is the tenth byte; text that ends too early gives the column of its
// last byte, so "[1" reports 2.
TEST(Protocol, ParseFaultsNameTextAndColumn) {
  McpServer s(Automation(), false);
  struct Case {
    std::string line;
    std::string message;
  };
  // These two straddle the nesting limit: 127 open arrays still parse, and the 128th bracket, at
  // column 128, is the one refused.
  std::string deep_ok(127, '['), deep_bad(128, '[');
  deep_ok += std::string(127, ']');
  deep_bad += std::string(128, ']');
  // Far past the limit, the reader still stops at it.
  std::string deep_far(100000, '['), deep_objects;
  deep_far += std::string(100000, ']');
  // Each `{"a":` takes five bytes, so the 128th opening brace stands at 127 * 5 + 1 = 636, the
  // column expected below. Objects therefore count towards the same limit as arrays.
  for (int i = 0; i < 100000; ++i) deep_objects += R"({"a":)";
  // The text is completed with a value and all its closing braces, so that depth is the only fault
  // in it.
  deep_objects += "1" + std::string(100000, '}');
  // The surrogate cases differ in where the reader gives up. A high surrogate followed by the
  // closing quote fails at that quote (8), a low one on its own at its last hex digit (7), a high
  // one followed by an escape that is no low surrogate at the end of that second escape (13), and
  // one followed by another kind of escape at the letter after the backslash (9).
  const Case cases[] = {
      {R"({"id":1} x)", "trailing characters at line 1 column 10"},
      {R"({"id":1}{"id":2})", "trailing characters at line 1 column 9"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nux", "expected ident at line 1 column 3"},
      {R"("\q")", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {R"("ab)", "EOF while parsing a string at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"[}", "expected value at line 1 column 2"},
      {R"("\ud800")", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "invalid unicode code point at line 1 column 13"},
      {R"("\ud800\x")", "unexpected end of hex escape at line 1 column 9"},
      {deep_bad, "recursion limit exceeded at line 1 column 128"},
      {deep_far, "recursion limit exceeded at line 1 column 128"},
      {deep_objects, "recursion limit exceeded at line 1 column 636"},
  };
  // The reply's id is null even for a line such as `{"id":1} x`, where an id could be read before
  // the fault: nothing is taken from a line that does not parse as a whole.
  for (const auto& c : cases) {
    Json r = reply_json(s, c.line);
    EXPECT_EQ(r["error"]["code"], -32700) << c.line;
    EXPECT_EQ(r["error"]["message"], "parse error: " + c.message) << c.line;
    EXPECT_TRUE(r["id"].is_null());
  }
  // 127 nested arrays are a value; as a request it is merely not an object.
  EXPECT_EQ(reply_json(s, deep_ok)["error"]["code"], -32600);
}

// Version choice never fails. A version the server knows is echoed, and an unknown one, one of the
// wrong type, or no usable params at all leads to 2025-06-18.
TEST(Protocol, InitializeChoosesVersion) {
  McpServer s(Automation(), false);
  // The params are passed as raw JSON so that a value of the wrong kind, such as an array, can be
  // sent too. The deduced return type is a value, so the version is copied out before the
  // temporary reply is destroyed.
  auto version = [&](std::string params) {
    return reply_json(
        s, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + params + "}")["result"]["protocolVersion"];
  };
  EXPECT_EQ(version(R"({"protocolVersion":"2024-11-05"})"), "2024-11-05");
  EXPECT_EQ(version(R"({"protocolVersion":"2025-03-26"})"), "2025-03-26");
  EXPECT_EQ(version(R"({"protocolVersion":"2099-01-01"})"), "2025-06-18");
  EXPECT_EQ(version(R"({"protocolVersion":5})"), "2025-06-18");
  EXPECT_EQ(version("[]"), "2025-06-18");
  Json r = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")["result"];
  EXPECT_EQ(r["protocolVersion"], "2025-06-18");
  EXPECT_EQ(r["serverInfo"]["name"], "quarn");
  EXPECT_EQ(r["capabilities"]["tools"]["listChanged"], false);
  std::string plain = r["instructions"];
  McpServer compact(Automation(), true);
  std::string more = reply_json(compact, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")["result"]["instructions"];
  // This has to be an ASSERT: substr below throws when its start lies past the end, which would
  // happen if the compact text were shorter than the plain one.
  ASSERT_TRUE(more.starts_with(plain));
  EXPECT_TRUE(more.substr(plain.size()).starts_with(" Only a core set of tools is listed."));
}

TEST(Protocol, ToolsListOffersOnlyToolsWithHandlers) {
  McpServer s(Automation(), false);
  Json tools = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"];
  auto missing = quarn_automation::dispatch::without_handler();
  // The full listing and the tools without a handler must add up to the whole catalogue. Adding or
  // removing a catalogue tool changes this 189, and the same number in the two tests that count
  // what tool_search finds.
  EXPECT_EQ(tools.size() + missing.size(), 189u);
  for (const auto& t : tools) {
    EXPECT_TRUE(quarn_automation::dispatch::handler(t["name"].get<std::string>()));
    EXPECT_EQ(t["annotations"]["openWorldHint"], false);
  }
  Json save =
      *std::find_if(tools.begin(), tools.end(), [](const Json& t) { return t["name"] == "doc_save"; });
  // The two hints are independent: saving may be repeated to the same effect, yet it is not a
  // read-only action.
  EXPECT_EQ(save["annotations"]["idempotentHint"], true);
  EXPECT_EQ(save["annotations"]["readOnlyHint"], false);
}

// A failed call can take two shapes. A bad request yields an "error" member with code -32602,
// while a refusal by the tool yields an ordinary "result" with isError set and the reason as text;
// a reply never has both.
TEST(Protocol, ToolCallErrorsAreProtocolErrorsOrFailedResults) {
  McpServer s(Automation(), false);
  auto call = [&](std::string params) {
    return reply_json(s, R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":)" + params + "}");
  };
  EXPECT_EQ(call("[]")["error"]["message"], "tools/call needs a tool name");
  EXPECT_EQ(call(R"({"name":5})")["error"]["code"], -32602);
  // A tool name the catalogue does not hold, or an argument key its schema
  // does not list, is a protocol error; the tool does not run.
  const std::pair<const char*, const char*> protocol[] = {
      {R"({"name":"nope\"x"})", "unknown tool \"nope\\\"x\""},
      {R"({"name":"doc_close","arguments":{"zoom":1,"apple":2}})",
       "doc_close: unknown argument \"apple\" (expected: discard_changes, doc)"},
  };
  // With both "zoom" and "apple" unknown, the message names "apple", the first in key order and
  // not the first sent. The missing doc argument goes unmentioned, so unknown keys are looked for
  // before required ones. The quote inside the unknown tool name must come back escaped.
  for (const auto& [params, message] : protocol) {
    Json reply = call(params);
    EXPECT_FALSE(reply.contains("result")) << params;
    EXPECT_EQ(reply["error"]["code"], -32602) << params;
    EXPECT_EQ(reply["error"]["message"], message) << params;
    EXPECT_EQ(reply["id"], 9) << params;
  }
  // What the tool itself refuses, a missing argument or a value, is a failed
  // result the agent reads.
  const std::pair<const char*, const char*> mistakes[] = {
      {R"({"name":"doc_close","arguments":{}})", "doc_close: missing argument doc"},
      {R"({"name":"doc_watermark","arguments":{"doc":1,"text":"x","opacity":2}})",
       "no open document with id 1 (see doc_list)"},
  };
  // The watermark call also carries an opacity of 2, yet the answer is about document 1: the
  // document is looked up before that value matters.
  for (const auto& [params, sentence] : mistakes) {
    Json reply = call(params);
    EXPECT_FALSE(reply.contains("error")) << params;
    EXPECT_EQ(reply["result"]["isError"], true) << params;
    EXPECT_EQ(reply["result"]["content"][0]["text"], sentence) << params;
  }
  Json failed = call(R"({"name":"doc_close","arguments":{"doc":3}})")["result"];
  EXPECT_EQ(failed["isError"], true);
  // The hint names a tool that this build has.
  EXPECT_EQ(failed["content"][0]["text"], quarn_automation::dispatch::available("doc_list")
                                              ? "no open document with id 3 (see doc_list)"
                                              : "no open document with id 3 (see doc_inspect)");
  // A refusal consists of text only, so a client must not expect structured data beside isError.
  EXPECT_FALSE(failed.contains("structuredContent"));
  // Arguments of the wrong kind altogether count as a failed result, unlike an unknown key inside
  // a proper object, which is a protocol error.
  EXPECT_EQ(call(R"({"name":"doc_close","arguments":[]})")["result"]["content"][0]["text"],
            "arguments must be a JSON object");
}

// A crash inside a method is answered with the text it carried: a failed
// tool result for tools/call, -32603 for any other method.
TEST(Protocol, CrashesAnswerWithTheTextTheyCarry) {
  using quarn_automation::mcp::crash_reply;
  // Each pointer stands for something thrown, wrapped without a real throw. An exception gives its
  // what() text and a thrown string gives itself; a type without text, such as int, or an empty
  // what() falls back to "unknown error". bad_alloc gets its own wording, since its what() text
  // differs between libraries.
  const std::pair<std::exception_ptr, const char*> crashes[] = {
      {std::make_exception_ptr(std::runtime_error("[json.exception.type_error.302] type must be number")),
       "internal error: [json.exception.type_error.302] type must be number"},
      {std::make_exception_ptr(std::string("index out of range")), "internal error: index out of range"},
      {std::make_exception_ptr(42), "internal error: unknown error"},
      {std::make_exception_ptr(std::runtime_error("")), "internal error: unknown error"},
      {std::make_exception_ptr(std::bad_alloc()), "internal error: out of memory"},
  };
  for (const auto& [crash, message] : crashes) {
    // The expected reply is built as a value, so this comparison does not depend on key order. It
    // also shows that a crash adds no members besides content and isError.
    Json text = Json::object();
    text["text"] = message;
    text["type"] = "text";
    Json failed = Json::object();
    failed["content"] = Json::array({text});
    failed["isError"] = true;
    EXPECT_EQ(crash_reply(Json("a"), "tools/call", crash),
              Json({{"id", "a"}, {"jsonrpc", "2.0"}, {"result", failed}}))
        << message;
    // The same crash under another method becomes a JSON-RPC error with the same sentence. The id
    // is handed through in its own type, here a number and above a string.
    EXPECT_EQ(crash_reply(Json(7), "resources/read", crash),
              Json({{"id", 7}, {"jsonrpc", "2.0"}, {"error", {{"code", -32603}, {"message", message}}}}))
        << message;
  }
}

// Catalogue tools that this build cannot run: every way of calling one says
// so before its arguments are looked at, and no listing offers it.
TEST(Protocol, ToolsOfOtherBuildsAnswerBeforeTheirArguments) {
  namespace dispatch = quarn_automation::dispatch;
  const auto lacking = dispatch::without_handler();
  // Leaving here also protects the next line, since front() on an empty vector is undefined.
  if (lacking.empty()) GTEST_SKIP() << "every tool of the catalogue has a handler in this build";
  const std::string name = lacking.front();
  // Each entry is the raw tail of the params object: empty for no arguments member, otherwise
  // starting with `,"arguments":`. That prefix is 13 characters long, which is why substr(13)
  // further down leaves just the JSON value; changing the spelling or spacing here breaks that
  // cut.
  const std::string arguments[] = {"", R"(,"arguments":{})", R"(,"arguments":{"zoom":1})",
                                   R"(,"arguments":[])", R"(,"arguments":"x")"};
  for (bool compact : {false, true}) {
    McpServer s(Automation(), compact);
    for (const auto& args : arguments) {
      // Directly, in both modes.
      Json direct =
          reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name + "\"" + args + "}}");
      // Three of these tails would be refused on their own account, for an unknown key, an array
      // or a string. Getting the same sentence for all five shows that availability is decided
      // first.
      EXPECT_EQ(direct["result"]["isError"], true) << args;
      EXPECT_EQ(direct["result"]["content"][0]["text"], name + " is not available in this build") << args;
      // And through the entry every caller shares.
      auto entry =
          s.automation.call(name, args.empty() ? Json(nullptr) : Json::parse(args.substr(13)));
      // error() may only be read when the call failed, so the test stops here if it succeeded.
      ASSERT_FALSE(entry) << args;
      EXPECT_EQ(entry.error().message(), name + " is not available in this build");
      EXPECT_EQ(entry.error().kind(), quarn_automation::error::ToolError::Kind::Failed);
    }
    // A name the catalogue does not hold is an unknown tool, a protocol error.
    Json unknown = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}})");
    EXPECT_FALSE(unknown.contains("result"));
    EXPECT_EQ(unknown["error"]["code"], -32602);
    EXPECT_EQ(unknown["error"]["message"], "unknown tool \"nope\"");
    Json listed = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"];
    for (const auto& t : listed) {
      std::string name = t["name"];
      // tool_search and tool_call appear in the compact listing, so they are accepted by name in
      // addition to whatever dispatch reports as available.
      EXPECT_TRUE(dispatch::available(name) || name == "tool_search" || name == "tool_call") << name;
    }
  }
  // The remaining checks go through the two search tools, so they use a compact server.
  McpServer s(Automation(), true);
  // Returns a copy of the "result" member. If the call ended in a protocol error there is no such
  // member and the copy is null, so the checks on it fail.
  auto meta = [&](std::string name, std::string args) {
    return reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name + R"(","arguments":)" +
                             args + "}}")["result"];
  };
  // The wrapped call carries an unknown key as well, and still the missing tool is what gets
  // reported, just as in a direct call.
  Json inner = meta("tool_call", R"({"name":")" + name + R"(","arguments":{"zoom":1}})");
  EXPECT_EQ(inner["isError"], true);
  EXPECT_EQ(inner["content"][0]["text"], name + " is not available in this build");
  // The name is sent with a space on either side, and the message shows it without them: it is
  // trimmed before the lookup.
  Json described = meta("tool_search", R"({"name":" )" + name + R"( "})");
  EXPECT_EQ(described["isError"], true);
  EXPECT_EQ(described["content"][0]["text"], name + " is not available in this build");
  // The search lists and counts only what runs, and its categories are
  // those of the listed tools.
  Json all = meta("tool_search", "{}")["structuredContent"];
  EXPECT_EQ(all["count"], 189 - dispatch::without_handler().size());
  // A set gives each category once and in sorted order, so the comparison below requires the
  // server's list to be sorted and free of duplicates too.
  std::set<std::string> categories;
  for (const auto& t : all["tools"]) {
    EXPECT_TRUE(dispatch::available(t["name"].get<std::string>())) << t["name"];
    categories.insert(t["category"].get<std::string>());
  }
  EXPECT_EQ(all["categories"], Json(std::vector<std::string>(categories.begin(), categories.end())));
  // A search never finds a tool of another build, even by its own words.
  const Json rotate = meta("tool_search", R"({"query":"rotate"})");
  for (const auto& t : rotate["structuredContent"]["tools"])
    EXPECT_TRUE(dispatch::available(t["name"].get<std::string>())) << t["name"];
  // Even the tool's exact name finds nothing. The page_rotate query after it is the counterpart:
  // an exact name does find a tool that can run, so the zero here is not the result of names being
  // ignored.
  EXPECT_EQ(meta("tool_search", R"({"query":")" + name + R"("})")["structuredContent"]["count"], 0);
  EXPECT_EQ(meta("tool_search", R"({"query":"page_rotate"})")["structuredContent"]["count"], 1);
}

// Words of a text that name catalogue tools this build lacks.
std::vector<std::string> unbuilt_names_in(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& name : quarn_automation::dispatch::without_handler()) {
    // A name without an underscore ("printers") is also an ordinary word of
    // running text ("as some PDF printers write it"), not a reference.
    if (name.find('_') == std::string::npos) continue;
    // A hit inside a longer word is passed over and the search resumes one character later. For
    // the name x_y in "x_y_z x_y", the first hit is rejected because of the following underscore
    // and the second one counts.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      // A position past the end is not a word character, so a name that closes the text still
      // matches. The cast is needed because isalnum is undefined for negative values, which bytes
      // of non-ASCII text can be where char is signed.
      auto word = [&](std::size_t i) {
        return i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
      };
      if ((at == 0 || !word(at - 1)) && !word(at + name.size())) {
        // One whole-word hit is enough; leaving the inner loop keeps each name in the result at
        // most once.
        out.push_back(name);
        break;
      }
    }
  }
  return out;
}

TEST(Protocol, InstructionsAndResourcesNameOnlyToolsOfThisBuild) {
  for (bool compact : {false, true}) {
    McpServer s(Automation(), compact);
    std::string text = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")["result"]["instructions"];
    // Comparing with an empty vector, instead of asking for empty(), makes a failure print the
    // names that were found.
    EXPECT_EQ(unbuilt_names_in(text), std::vector<std::string>()) << text;
    // Without these two checks an empty instructions text would pass the one above.
    EXPECT_NE(text.find("doc_open"), std::string::npos);
    EXPECT_NE(text.find("quarn://doc/{doc}/info"), std::string::npos);
    // The raw reply lines are searched, so a tool name is found in whichever member it occurs:
    // title, description or address pattern.
    std::string listings = reply(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})") +
                           reply(s, R"({"jsonrpc":"2.0","id":2,"method":"resources/templates/list"})");
    EXPECT_EQ(unbuilt_names_in(listings), std::vector<std::string>()) << listings;
    // Nor do the descriptions and schemas of the tools offered.
    std::string offered = reply(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    EXPECT_EQ(unbuilt_names_in(offered), std::vector<std::string>());
  }
  // The hints of the command tools too.
  Automation a;
  for (auto [id, message] : std::vector<std::pair<std::string, std::string>>{
           {"no.such", "unknown command id no.such; see command_list"},
           {"doc_inspect", "doc_inspect is a tool, not a command id; call it directly (command ids are in command_list)"}}) {
    auto out = a.call("command_run", {{"id", id}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), message);
  }
  // No document is open and none is named, so there is nothing to select automatically and the
  // call is refused with directions.
  EXPECT_EQ(a.call("render_preview", Json::object()).error().message(),
            "give doc from doc_list (a single open document is selected automatically)");
}

TEST(Protocol, CompactModeListsCoreToolsAndSearches) {
  McpServer s(Automation(), true);
  Json tools = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"];
  // Guards the index size() - 2 below, which would wrap around on a shorter list.
  ASSERT_GE(tools.size(), 2u);
  EXPECT_EQ(tools[tools.size() - 2]["name"], "tool_search");
  EXPECT_EQ(tools.back()["name"], "tool_call");
  Json all = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tool_search"}})")["result"];
  // The search covers every tool that can run, not only the core set which the compact listing
  // shows.
  EXPECT_EQ(all["structuredContent"]["count"], 189 - quarn_automation::dispatch::without_handler().size());
  Json found = reply_json(
      s,
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tool_search","arguments":{"query":"  render PAGE ","category":"Page_"}}})")
      ["result"]["structuredContent"];
  // The request spelled the category "Page_" and padded the query with spaces in mixed case. Both
  // are normalised before matching, so the tools found belong to "page".
  for (const auto& t : found["tools"]) EXPECT_EQ(t["category"], "page");
  EXPECT_GE(found["count"].get<int>(), 1);
  Json unlisted = reply_json(
      s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tool_search","arguments":{"limit":1}}})");
  // An unknown key is a protocol error for the two search tools as well, and the message lists the
  // permitted keys in a fixed, not alphabetical, order.
  EXPECT_EQ(unlisted["error"]["code"], -32602);
  EXPECT_EQ(unlisted["error"]["message"], "tool_search: unknown argument \"limit\" (expected: query, category, name)");
  Json unlisted_call = reply_json(
      s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tool_call","arguments":{"name":"doc_list","args":{}}}})");
  EXPECT_EQ(unlisted_call["error"]["code"], -32602);
  EXPECT_EQ(unlisted_call["error"]["message"], "tool_call: unknown argument \"args\" (expected: name, arguments)");
  // Names and words are trimmed and split at any Unicode white space, and
  // compared in any letter case of any script.
  Json spaced = reply_json(
      s, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"tool_search\",\"arguments\":"
         "{\"name\":\"\u00a0page_render\u3000\"}}}")["result"];
  EXPECT_EQ(spaced["structuredContent"]["tool"]["name"], "page_render") << spaced.dump();
  Json words = reply_json(
      s, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"tool_search\",\"arguments\":"
         "{\"query\":\"RENDER\u00a0page\"}}}")["result"]["structuredContent"];
  Json plain = reply_json(
      s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tool_search","arguments":{"query":"render page"}}})")
      ["result"]["structuredContent"];
  EXPECT_GE(plain["count"].get<int>(), 1);
  // The plain query is first shown to find something, so equal counts cannot just mean that both
  // found nothing.
  EXPECT_EQ(words["count"], plain["count"]) << words.dump();
  Json inner = reply_json(
      s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tool_call","arguments":{"name":"nope"}}})")
      ["result"];
  // Through tool_call an unknown name is a failed result that points to tool_search, whereas a
  // direct call with the same name is a protocol error.
  EXPECT_EQ(inner["isError"], true);
  EXPECT_EQ(inner["content"][0]["text"], "unknown tool \"nope\"; use tool_search to find the right name");
  // The full stops in "e.g." do not end the sentence, and a text without a final stop is returned
  // whole.
  EXPECT_EQ(quarn_automation::mcp::first_sentence("Use e.g. this. Then that."), "Use e.g. this.");
  EXPECT_EQ(quarn_automation::mcp::first_sentence("No stop here"), "No stop here");
  // The two tools' own refusals come back as failed-tool results.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"name":"tool_search","arguments":[]})", "tool_search takes an object with optional query, category and name"},
      {R"({"name":"tool_search","arguments":{"name":" nope "}})",
       "unknown tool \"nope\"; call tool_search without name to list the tools"},
      {R"({"name":"tool_call","arguments":{"arguments":{}}})",
       "tool_call needs the name of the tool to run; find it with tool_search"},
  };
  for (const auto& [params, text] : refused) {
    Json r = reply_json(s, std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)") + params + "}");
    EXPECT_EQ(r["result"]["isError"], true) << params;
    EXPECT_EQ(r["result"]["content"][0]["text"], text) << params;
  }
}

TEST(Protocol, ResourcesWithoutDocuments) {
  McpServer s(Automation(), false);
  Json list = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})")["result"]["resources"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["uri"], "quarn://document");
  Json bad = reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"quarn://documents"}})");
  // The address differs from a listed one only by a final s. It must match in full, so a known
  // beginning is not enough.
  EXPECT_EQ(bad["error"]["message"], "unknown resource \"quarn://documents\"");
  EXPECT_EQ(reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{}})")["error"]["message"],
            "resources/read needs a uri");
  EXPECT_EQ(
      reply_json(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/templates/list"})")["result"]["resourceTemplates"].size(),
      4u);
}

TEST(Protocol, ResultContentAndBatchRule) {
  using quarn_automation::dispatch::Content;
  std::vector<Content> parts;
  // A picture of one pixel with the four bytes 1, 2, 3, 4. In base64, 1 2 3 becomes AQID and the
  // remaining 4 becomes BA==, which is the data expected below.
  parts.push_back(Content::image({1, 1, {1, 2, 3, 4}}));
  parts.push_back(Content::json(Json{{"a", 1}}));
  parts.push_back(Content::json(Json{{"b", 2}}));
  Json r = quarn_automation::mcp::call_result(parts);
  EXPECT_EQ(r["content"][0]["data"], "AQIDBA==");
  EXPECT_EQ(r["content"][1]["text"], "{\n  \"a\": 1\n}");
  // Both JSON parts are candidates, but structuredContent has room for one object and takes the
  // first. Each part also appears in content as indented text.
  EXPECT_EQ(r["structuredContent"], (Json{{"a", 1}}));
  std::vector<Content> batch;
  batch.push_back(Content::json(Json{{"failed", 2}}));
  // Only for command_batch does a nonzero "failed" count turn the whole result into an error; the
  // same content from another tool is a success.
  EXPECT_EQ(quarn_automation::mcp::tool_content("command_batch", batch)["isError"], true);
  EXPECT_EQ(quarn_automation::mcp::tool_content("doc_list", batch)["isError"], false);
}

}  // namespace QUARN_TEST_FILE
