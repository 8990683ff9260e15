// Arguments and answers an agent can trust, over MCP with the official SDK
// client, checked with qpdf:
//   node arguments.mjs <quarn-cli> <sample-files folder> <scratch folder>
// A value a tool refuses comes back as a failed result with one sentence,
// an unknown argument or tool as a protocol error, and none changes anything; a link to a
// "javascript:" address, written plainly or behind blanks, is refused and
// the saved file holds no such link; every command command_list marks
// available runs through
// command_run, and every other says why it is not.
// Exits non-zero on the first failed expectation.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { begin, connect, expect, qpdfCheck } from "./sdk.mjs";

const { program, scratch, sample } = begin("arguments.mjs");
// The server is confined to the scratch folder, so whatever a command run
// without arguments might write stays there.
const fourPdf = path.join(scratch, "four.pdf");
fs.copyFileSync(sample("004-pdflatex-4-pages"), fourPdf);

const { client, result, call, refusal, protocolError } = await connect(program, ["mcp", "--root", scratch], "quarn-sdk-arguments");

const four = await call("doc_open", { path: "four.pdf" });
const doc = four.doc;

// Each refusal is the tool's own sentence (or its engine's), whatever bound
// the schema shows; nothing changed.
expect(await refusal("page_add_text", { doc, page: 1, text: "T", at: [1, 1], width: 0 }) ===
  "the text box is too narrow", "a width of 0 is refused with the engine's sentence");
expect(await refusal("fill_sign_add", { doc, page: 1, type: "text", text: "x", at: [1, 1], font_size: 3.9 }) ===
  "font_size must be 4\u2013300 pt", "a tiny typed text is refused with the tool's own sentence");
expect(await refusal("fill_sign_add", { doc, page: 1, type: "Text", text: "x", at: [1, 1] }) ===
  "unknown type \"Text\"", "a type in the wrong letter case is an unknown type");
const nothing = await call("text_find", { doc, query: "" });
expect(nothing.count === 0 && nothing.complete === true, "an empty query finds nothing");
expect(await refusal("doc_export_images", { doc, folder: "images", format: "PNG" }) ===
  "unknown format \"PNG\" (png, jpeg, tiff)", "an unknown image format is refused");
// The export makes its folder before it reads the image settings.
expect(fs.existsSync(path.join(scratch, "images")), "the export's folder is made before its format is read");
const misspelt = await protocolError("doc_watermark", { doc, text: "DRAFT", opacty: 0.5 });
expect(misspelt.code === -32602 && misspelt.message.includes(
  "doc_watermark: unknown argument \"opacty\" (expected: behind, color, doc, file, file_page, font_size, " +
  "offset_x, offset_y, opacity, pages, replace, rotation, scale, text)"), "a misspelt argument is a protocol error");
const unknownTool = await protocolError("doc_watermarks", { doc });
expect(unknownTool.code === -32602 && unknownTool.message.includes("unknown tool \"doc_watermarks\""),
  "an unknown tool is a protocol error");
const unchanged = (await call("doc_list", {})).documents.find((d) => d.doc === doc);
expect(unchanged && unchanged.dirty === false && unchanged.undo === null, "no refusal changed the document");

// A link that would run code is refused; the saved file holds none.
const why = await refusal("link_add", { doc, page: 1, rect: [72, 72, 200, 100], url: "javascript:app.alert(1)" });
expect(why.startsWith("url \"javascript:app.alert(1)\" is refused: it is a \u201cjavascript:\u201d address"),
  `the javascript: link is refused with a sentence: ${why}`);
// Blanks before the scheme are no way past the check: the link would hold
// the address without them.
for (const url of [" javascript:app.alert(1)", "\u00a0\tJavaScript:app.alert(2) ", "\n file:///etc/passwd"]) {
  const said = await refusal("link_add", { doc, page: 1, rect: [72, 72, 200, 100], url });
  expect(said.startsWith("url ") && said.includes(" is refused: it is a \u201c"),
    `the address ${JSON.stringify(url)} behind blanks is refused: ${said}`);
}
await call("link_add", { doc, page: 1, rect: [72, 72, 200, 100], url: "https://example.org/" });
const refusedEdit = await refusal("link_edit", { doc, page: 1, index: 1, url: "  javascript:app.alert(3)" });
expect(refusedEdit.includes("is refused: it is a \u201cjavascript:\u201d address"),
  `an edit to an address behind blanks is refused: ${refusedEdit}`);
await call("doc_save", { doc, path: "linked.pdf" });
const linked = path.join(scratch, "linked.pdf");
qpdfCheck(linked);
const objects = JSON.parse(execFileSync("qpdf", ["--json=1", "--json-key=objects", linked], { encoding: "utf8" })).objects;
// Actions may be objects of their own or sit inside the annotation.
const uris = [];
const walk = (v) => {
  if (!v || typeof v !== "object") return;
  if (v["/S"] === "/URI") uris.push(String(v["/URI"]));
  for (const item of Object.values(v)) walk(item);
};
walk(objects);
expect(uris.length === 1 && uris[0].includes("example.org"), `the saved file has the one web link: ${JSON.stringify(uris)}`);
expect(!JSON.stringify(objects).includes("javascript:"), "the saved file names no javascript: address");

// Every command command_list names a tool for runs through command_run,
// or says its tool is not available in this build; one without a tool has
// no headless form.
const { commands } = await call("command_list", {});
expect(commands.length > 0, "command_list lists commands");
let available = 0;
for (const c of commands) {
  const answer = await result("command_run", { id: c.id, params: {} });
  const said = answer.isError ? answer.content.map((p) => p.text).join("") : "";
  expect(!("available" in c) && !("reason" in c), `${c.id} has the listed keys only`);
  if (typeof c.tool === "string") {
    expect(!said.includes("unknown command"), `${c.id} runs through command_run: ${said}`);
    if (!said.includes("not available")) ++available;
  } else {
    expect(said === `command ${c.id} has no headless tool; see command_list`,
      `command_run says why ${c.id} does not run: ${said}`);
  }
}
expect(available > 0, "some commands are available");

await client.close();
console.log(`ok: refusals as results or protocol errors, javascript: link refused, ${available} of ${commands.length} commands run`);
