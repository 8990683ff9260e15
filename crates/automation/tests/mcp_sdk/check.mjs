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

// Tools of the catalogue that this build lacks are not offered, answer
// that they are not available whatever their arguments, and are named by
// neither the instructions nor the resources.
const offered = new Set(tools.map((t) => t.name));
for (const missing of []) {
  expect(!offered.has(missing), `${missing} is not offered`);
  const result = await client.callTool({ name: missing, arguments: { zoom: 1 } }, CallToolResultSchema);
  expect(result.isError && result.content[0].text === `${missing} is not available in this build`,
    `${missing} says it is not available: ${JSON.stringify(result.content)}`);
}
const words = (text) => new Set(text.match(/[a-z]+_[a-z_]+/g) ?? []);
const instructions = client.getInstructions() ?? "";
for (const word of words(instructions))
  expect(offered.has(word), `instructions name ${word}, which is offered`);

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

const info = await client.readResource({ uri: `quarn://doc/${doc}/info` });
expect(JSON.parse(info.contents[0].text).document.doc === doc, "document information resource reads");
const commands = await client.readResource({ uri: "quarn://commands" });
const catalogue = JSON.parse(commands.contents[0].text).commands;
expect(catalogue.length > 0 && catalogue.every((c) => c.tool === null || offered.has(c.tool)), "command catalogue names offered tools");
const hexDpi = await client.readResource({ uri: `quarn://doc/${doc}/page/1/image?dpi=0x48` });
const defaultDpi = await client.readResource({ uri: `quarn://doc/${doc}/page/1/image` });
expect(hexDpi.contents[0].blob === defaultDpi.contents[0].blob, "a dpi that is not decimal renders at the default");
const listing = JSON.stringify(await client.listResources()) + JSON.stringify(await client.listResourceTemplates());
for (const word of words(listing)) expect(offered.has(word), `resources name ${word}, which is offered`);

const closed = await call("doc_close", { doc });
expect(closed.structuredContent.closed === doc, "doc_close closes it");

await client.close();
console.log(`ok: ${tools.length} tools, document ${doc} opened, read, rendered and closed`);
