// Drives an MCP server over stdio with the official SDK client:
//   node check.mjs <quarn-cli or test server> <pdf> [extra server args...]
// Exits non-zero on the first failed expectation.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";
import path from "node:path";

const [program, pdf, ...rest] = process.argv.slice(2);
if (!program || !pdf) {
  console.error("usage: node check.mjs <server executable> <pdf> [server args...]");
  process.exit(2);
}
// `quarn-cli` needs the command word; a bare test server takes none.
const args = path.basename(program).startsWith("quarn-cli") ? ["mcp", ...rest] : rest;

function expect(condition, message) {
  if (!condition) {
    console.error("FAILED: " + message);
    process.exit(1);
  }
}

const transport = new StdioClientTransport({ command: program, args, stderr: "inherit" });
const client = new Client({ name: "quarn-sdk-check", version: "1.0.0" });
await client.connect(transport);
expect(client.getServerVersion()?.name === "quarn", "server name is quarn");

const { tools } = await client.listTools();
expect(tools.length > 0, "tools/list offers tools");
for (const tool of tools) {
  const s = tool.inputSchema;
  expect(s && s.type === "object", `${tool.name}: schema is an object schema`);
  expect(s.properties && typeof s.properties === "object", `${tool.name}: schema has properties`);
  expect(Array.isArray(s.required), `${tool.name}: schema has a required list`);
  for (const name of s.required) expect(name in s.properties, `${tool.name}: required ${name} is a property`);
  expect(s.additionalProperties === false, `${tool.name}: no other properties`);
}

const call = async (name, args) => {
  const result = await client.callTool({ name, arguments: args }, CallToolResultSchema);
  expect(!result.isError, `${name} succeeded: ${JSON.stringify(result.content)}`);
  return result;
};

const opened = await call("doc_open", { path: path.resolve(pdf) });
const doc = opened.structuredContent.doc;
expect(Number.isInteger(doc) && opened.structuredContent.pages >= 1, "doc_open returns an id and pages");

const text = await call("text_extract", { doc });
expect(Array.isArray(text.structuredContent.pages), "text_extract returns pages");

const image = await call("page_render", { doc, page: 1 });
expect(image.content[0].type === "image" && image.content[0].mimeType === "image/png", "page_render returns a PNG");
expect(Buffer.from(image.content[0].data, "base64").subarray(1, 4).toString() === "PNG", "the PNG decodes");

const { resources } = await client.listResources();
expect(resources.some((r) => r.uri === `quarn://doc/${doc}/text` || r.uri === "quarn://document"), "resources listed");
const pageText = await client.readResource({ uri: `quarn://doc/${doc}/page/1/text` });
expect(pageText.contents[0].mimeType === "text/plain", "page text resource reads");
const pageImage = await client.readResource({ uri: `quarn://doc/${doc}/page/1/image?dpi=36` });
expect(typeof pageImage.contents[0].blob === "string", "page image resource reads");

const closed = await call("doc_close", { doc });
expect(closed.structuredContent.closed === doc, "doc_close closes it");

await client.close();
console.log(`ok: ${tools.length} tools, document ${doc} opened, read, rendered and closed`);
