#!/usr/bin/env bash
# One run against a platform whose share-rule resource stalls (answers nothing for 10
# minutes) with UNITS units (default 500), once per "TempoSemDadosSeg MaxFalhasRateio" pair
# given after it (default: the defaults, 30 3). Prints the run's wall time, the share-rule
# phase's time, the share-rule requests made and the units left without rules.
# Needs a build in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
units=${1:-500}
shift || true
[ $# -gt 0 ] || set -- "30 3"
build=$PWD/build
work=$(mktemp -d /tmp/soltra-stall-XXXXXX)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$build/soltra-sim" --units "$units" --plants 3 --bills-per-unit 1 --page-size 50 \
    --delay '/invoice_share_rule*=600000' --request-log "$work/requests.txt" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 50); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127.0.0.1://p' "$work/sim.out")

# Milliseconds of the day of a log line's time stamp.
ms() { awk -F'[:. ]' '{print (($1*60+$2)*60+$3)*1000+$4}' <<<"$1"; }

for pair in "$@"; do
    read -r semDados maxFalhas <<<"$pair"
    dir="$work/run"
    rm -rf "$dir" && mkdir -p "$dir"
    : >"$work/requests.txt"
    cp "$build/SincronizadorSoltra" "$dir/"
    cp "$build/norta-template.fdb" "$dir/norta.fdb"
    printf '[Dados]\r\nDataBase=%s/norta.fdb\r\n\r\n[Soltra]\r\nApiBase=http://127.0.0.1:%s/invoice\r\nTempoSemDadosSeg=%s\r\nMaxFalhasRateio=%s\r\n\r\n[Execucao]\r\nSaidaErro=N\r\n' \
        "$dir" "$port" "$semDados" "$maxFalhas" >"$dir/norta.ini"
    start=$(date +%s%N)
    set +e
    (cd "$dir" && ./SincronizadorSoltra)
    rc=$?
    set -e
    wall=$((($(date +%s%N) - start) / 1000000))
    log=$(iconv -f WINDOWS-1252 -t UTF-8 "$dir"/LOG/*.log | tr -d '\r')
    first=$(grep -m1 'Buscando rateio da' <<<"$log" | cut -c1-12)
    last=$(grep -m1 'Cache de rateio montado' <<<"$log" | cut -c1-12)
    echo "units=$units TempoSemDadosSeg=$semDados MaxFalhasRateio=$maxFalhas: exit $rc," \
        "run ${wall} ms, share-rule phase $(($(ms "$last") - $(ms "$first"))) ms," \
        "share-rule requests $(grep -c '^/invoice_share_rule' "$work/requests.txt")," \
        "units left without rules $(grep -c 'Unidade sem rateio' <<<"$log")"
done
