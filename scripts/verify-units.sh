#!/usr/bin/env bash
# Checks the systemd units of packaging/systemd with systemd-analyze verify, the program's
# path pointed at a built binary (verify wants ExecStart to exist). Exit 77 (a skip for CTest)
# when systemd-analyze is not installed.
#
#   scripts/verify-units.sh PROGRAM
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: $0 PROGRAM}
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "verify-units: systemd-analyze not found (package systemd); units not verified"
    exit 77
fi
tmp=$(mktemp -d /tmp/soltra-units-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
for unit in sincronizador-soltra.service sincronizador-soltra.timer; do
    sed "s|/usr/local/bin/SincronizadorSoltra|$program|g" "$root/packaging/systemd/$unit" >"$tmp/$unit"
done
systemd-analyze verify "$tmp/sincronizador-soltra.service" "$tmp/sincronizador-soltra.timer"
echo "verify-units: systemd-analyze verify accepts both units"
