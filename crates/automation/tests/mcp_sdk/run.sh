#!/bin/sh
# Installs the SDK into a cache folder (once) and runs the check against a
# server: run.sh <quarn-cli or quarn_automation_mcp_stdio> <pdf> [server args...]
set -e
here=$(cd "$(dirname "$0")" && pwd)
cache=${QUARN_MCP_SDK_CACHE:-$here/../../../../.cache/mcp_sdk}
mkdir -p "$cache"
cp "$here/package.json" "$here/check.mjs" "$cache/"
if [ ! -d "$cache/node_modules/@modelcontextprotocol/sdk" ]; then
  (cd "$cache" && npm install --no-audit --no-fund >/dev/null)
fi
exec node "$cache/check.mjs" "$@"
