#!/usr/bin/env bash
# Floor harness: runs the program on a generated dataset against a fresh database, replays
# its own statements with isql-fb, and prints how far the program is from that floor.
# Usage: bash scripts/floor.sh [--units N] [--plants P] [--rules R] [--bills B] [--paid F] [--pairs K]
#                              [--history] [--build DIR] [--keep]
# Needs a Release build in build/ (or --build DIR):
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/floor.py "$@"
