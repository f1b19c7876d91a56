#!/usr/bin/env bash
# Access plans of every statement a first run and a rerun send, and of every query of the
# triggers and procedures they fire, on a database with a customer's history; exit 1 when one
# reads a whole table the history fills or walks a whole company of it.
# Usage: bash scripts/plans.sh [--units N] [--plants P] [--rules R] [--bills B] [--paid F]
#                              [--seed S] [--cases] [--no-statistics] [--history-db FILE]
#                              [--build DIR] [--keep]
# Needs a Release build in build/ (or --build DIR):
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/plans.py "$@"
