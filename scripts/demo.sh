#!/usr/bin/env bash
# Builds the program and the platform simulator, serves a small generated dataset on
# loopback, runs one synchronisation in a fresh work folder and shows its log and what it
# stored. The data holds records the program must refuse, so the run completes with exit
# code 2; the demo ends with 0 when the run completed (0 or 2) and with the run's code
# otherwise.
#
#   scripts/demo.sh                 installs what is missing, builds into build/, runs
#   scripts/demo.sh --build DIR     runs with an already-built tree only and removes its work
#                                   folder at the end (the test suite)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=""
keep_work=yes
if [ "${1:-}" = "--build" ]; then
  build=$(cd "${2:?--build needs a folder}" && pwd)
  keep_work=no
else
  bash scripts/setup.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc)" --target SincronizadorSoltra soltra-sim
  build=$root/build
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/soltra-demo-XXXXXX")
sim_out="$work/sim.out"
"$build/soltra-sim" --port 0 --seed 7 --units 12 --plants 3 --bills-per-unit 2 \
    --paid-share 0.3 --cancelled-share 0.1 --page-size 10 --seed-city-share 0.6 \
    --unknown-city-share 0.2 --tricky-names 3 --unknown-types 1 --two-plant-share 0.2 \
    --expired-share 0.2 --bill-cases >"$sim_out" 2>"$work/sim.err" &
sim_pid=$!
finish() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  [ "$keep_work" = yes ] || rm -rf "$work"
}
trap finish EXIT

for _ in $(seq 1 100); do
  grep -q '^listening on ' "$sim_out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$sim_out" | head -n 1)
[ -n "$port" ] || { echo "demo: the simulator did not start" >&2; cat "$work/sim.err" >&2; exit 1; }

# A fresh embedded Norta database in the work folder.
bash scripts/create-db.sh "$work/norta.fdb"
printf '[Dados]\r\nDataBase=%s\r\n\r\n[Soltra]\r\nApiBase=http://127.0.0.1:%s/invoice\r\n' \
  "$work/norta.fdb" "$port" >"$work/norta.ini"

set +e
# Its lines also go to standard error (the journal under systemd); the log below has them.
(cd "$work" && "$build/SincronizadorSoltra" 2>"$work/stderr.txt")
code=$?
set -e

log=$(ls "$work"/LOG/*.log | head -n 1)
echo "----- $log (Windows-1252) -----"
iconv -f WINDOWS-1252 -t UTF-8 "$log" | tr -d '\r'
echo "-----"
echo "stored in the Norta database:"
isql-fb -q -user SYSDBA "$work/norta.fdb" <<'SQL' | sed '/^$/d'
SELECT COUNT(*) AS CLIENTES FROM TGerPessoa WHERE IdPessoa > 1;
SELECT COUNT(*) AS CENTROS_DE_CUSTO FROM TCCUCENTROCUSTO WHERE ID_EXTERNO IS NOT NULL;
SELECT COUNT(*) AS CONTAS_A_RECEBER FROM TRecDocumento;
SELECT COUNT(*) AS BAIXAS FROM TRecBaixa WHERE Valido = 'S';
SQL
echo "status file:"
cat "$work/estado.json"
echo "exit code: $code (0: every record handled; 2: completed, some records refused - see the ERROR lines)"
echo "work folder: $work"
echo "log file:    $log"
echo "database:    $work/norta.fdb (isql-fb -user SYSDBA $work/norta.fdb)"
if [ "$code" -eq 0 ] || [ "$code" -eq 2 ]; then exit 0; fi
exit "$code"
