#!/usr/bin/env bash
# Builds the terminal and starts it against a demo shop server, with a private data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
exec bash scripts/demo.sh "$@"
