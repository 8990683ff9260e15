#!/bin/sh
# Runs workflow.mjs (or the script named third) offline against the SDK
# already installed in the cache folder (run.sh installs it); without it the
# check is skipped (exit 77).
#   workflow.sh <quarn-cli> <sample-files folder> [script.mjs]
set -e
here=$(cd "$(dirname "$0")" && pwd)
cache=${QUARN_MCP_SDK_CACHE:-$here/../../../../.cache/mcp_sdk}
if [ ! -d "$cache/node_modules/@modelcontextprotocol/sdk" ]; then
  echo "skipped: the MCP SDK is not installed in $cache (run run.sh once)"
  exit 77
fi
for tool in node qpdf pdfinfo pdftotext; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$2/files.json" ] || { echo "skipped: no sample files in $2"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The script sits beside a link to the cached modules, so the cache itself
# is only read.
mkdir "$work/run" "$work/scratch"
ln -s "$cache/node_modules" "$work/run/node_modules"
script=${3:-workflow.mjs}
cp "$here/package.json" "$here/sdk.mjs" "$here/$script" "$work/run/"
node "$work/run/$script" "$1" "$2" "$work/scratch"
