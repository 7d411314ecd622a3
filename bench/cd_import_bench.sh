#!/usr/bin/env bash
# CD area import: 200 areas, 100,000 description lines of existing files on a host folder,
# side by side with a baseline that reads every list and looks every file up once.
set -euo pipefail
"$TELKARO_BENCH_BIN/cd_import_bench" >/dev/null
