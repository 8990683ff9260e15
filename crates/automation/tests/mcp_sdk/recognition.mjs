// Text recognition in one long-lived server under a 4 GiB address-space
// limit, driven with the official SDK client:
//   node recognition.mjs <quarn-cli> <sample-files folder> <scratch folder>
// Recognises a scan of a four-page file's first page twice (the second time
// forced, in a second document), closes both, then opens the 1.8 MB file:
// recognition leaves room for the rest of the work. The runtime that reads
// the models writes nothing into the user's home folder (its telemetry keeps
// a device identifier and a database there unless it is switched off).
// Skipped (exit 77) without prlimit, pdftoppm, img2pdf or the models; in a
// sanitizer's build the limit is left out.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";
import { begin, connect, expect } from "./sdk.mjs";

const { program, corpus, scratch, sample } = begin("recognition.mjs");
const have = (tool) => {
  try {
    execFileSync("sh", ["-c", `command -v ${tool}`], { stdio: "pipe" });
    return true;
  } catch {
    return false;
  }
};
for (const tool of ["prlimit", "pdftoppm", "img2pdf"]) {
  if (!have(tool)) {
    console.log(`skipped: ${tool} is not installed`);
    process.exit(77);
  }
}
if (!fs.existsSync(path.join(path.dirname(program), "models", "text-detection.onnx"))) {
  console.log("skipped: the recognition models are not beside the program");
  process.exit(77);
}

const four = sample("004-pdflatex-4-pages");
const large = path.join(corpus, "009-pdflatex-geotopo", "GeoTopo-komprimiert.pdf");
execFileSync("pdftoppm", ["-r", "300", "-gray", "-png", "-f", "1", "-l", "1", "-singlefile", four,
                          path.join(scratch, "page")]);
const scan = path.join(scratch, "scan.pdf");
execFileSync("img2pdf", ["--pagesize", "595.276ptx841.89pt", path.join(scratch, "page.png"), "-o", scan]);

// A home of its own, so that whatever the server writes there is seen.
const home = path.join(scratch, "home");
fs.mkdirSync(home);
process.env.HOME = home;
delete process.env.XDG_CACHE_HOME;

// A sanitizer's build reserves far more address space than the limit for
// its own bookkeeping, so there the server runs without it and the rest is
// checked all the same.
let sanitized = false;
try {
  sanitized = execFileSync("ldd", [program], { encoding: "utf8" }).includes("libasan");
} catch {}
const server = sanitized ? [program, ["mcp", "--root", "/"]]
                         : ["prlimit", ["--as=4294967296", program, "mcp", "--root", "/"]];
if (sanitized) console.log("not checked: the 4 GiB address-space limit (a sanitizer's build)");
const { client, call } = await connect(server[0], server[1], "quarn-sdk-recognition", { structured: true });

// A page takes seconds to read, far longer on a busy machine or in a
// sanitizer build than the client's default wait of a minute.
const recognize = async (args) => {
  const r = await client.callTool({ name: "ocr_recognize", arguments: args }, CallToolResultSchema,
                                  { timeout: 900000 });
  expect(!r.isError, `ocr_recognize succeeded: ${JSON.stringify(r.content)}`);
  return r.structuredContent;
};

const first = (await call("doc_open", { path: scan })).doc;
const read = await recognize({ doc: first, language: "en" });
expect(read.words > 600, `the scan's first reading finds its words: ${read.words}`);
const second = (await call("doc_open", { path: scan })).doc;
const again = await recognize({ doc: second, language: "en", force_ocr: true });
expect(again.words === read.words, `a second reading finds the same words: ${again.words} and ${read.words}`);
await call("doc_close", { doc: first, discard_changes: true });
await call("doc_close", { doc: second, discard_changes: true });

const opened = await call("doc_open", { path: large });
expect(opened.pages === 117, `the 1.8 MB file opens after recognition: ${JSON.stringify(opened)}`);
const text = await call("text_extract", { doc: opened.doc, pages: [117] });
expect(JSON.stringify(text).length > 100, "its last page is read");
await client.close();

const written = [];
const walk = (dir) => {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    written.push(path.relative(home, p));
    if (entry.isDirectory()) walk(p);
  }
};
walk(home);
expect(!written.some((p) => p.startsWith(".cache/Microsoft")),
       `nothing is written under ~/.cache/Microsoft: ${written.join(", ")}`);
console.log(`recognition under a 4 GiB limit: ${read.words} words twice, then a 117-page open; home holds [${written.join(", ")}]`);
