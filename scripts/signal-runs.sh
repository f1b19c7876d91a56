#!/usr/bin/env bash
# Sends SIGTERM to RUNS runs (default 100) at random moments and checks that each one ends
# in order: exit code 1, the signal's ERROR line, the closing line. After each, a run in the
# same folder must complete (exit 0, or 2 when it refused records) and leave the same rows as
# a run never interrupted.
# Needs a build in ./build (cmake --build build). Prints one line per run and a summary;
# exits 1 when any run misbehaved.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100}
build=$PWD/build
work=$(mktemp -d /tmp/soltra-signal-XXXXXX)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$build/soltra-sim" --units 150 --plants 3 --rules-per-unit 2 --bills-per-unit 2 \
    --page-size 20 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 50); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127.0.0.1://p' "$work/sim.out")

# A fresh folder with the program, an empty database and a norta.ini.
prepare() {
    rm -rf "$1" && mkdir -p "$1"
    cp "$build/SincronizadorSoltra" "$build/norta-template.fdb" "$1/"
    mv "$1/norta-template.fdb" "$1/norta.fdb"
    # The runs' lines stay in their logs, not on this terminal.
    printf '[Dados]\r\nDataBase=%s/norta.fdb\r\n\r\n[Soltra]\r\nApiBase=http://127.0.0.1:%s/invoice\r\n\r\n[Execucao]\r\nSaidaErro=N\r\n' \
        "$1" "$port" >"$1/norta.ini"
}

# The rows a run writes, without the columns that hold the time of writing and the address
# ids, which every save of an existing client renews (a second uninterrupted run does too).
rows() {
    isql-fb -q -user sysdba "$1/norta.fdb" <<'SQL'
set list on;
select * from TCCUCENTROCUSTO order by 1, 2;
select IdPessoa, Nome, CpfCnpj from TGERPESSOA order by 1;
select * from TRECCLIENTEEMPRESA order by 1, 2;
select * from TRECCLIENTEENDERECO order by 1, 2;
SQL
}

rows_without_times() {
    rows "$1" | grep -a -v -i -E '^(DATACADASTRO|DATAATUALIZACAO|IDENDERECO) '
}

prepare "$work/ref"
start=$(date +%s%N)
rc=0; (cd "$work/ref" && ./SincronizadorSoltra) || rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 2 ] || { echo "reference run failed"; exit 1; }
duration_ms=$((($(date +%s%N) - start) / 1000000))
rows_without_times "$work/ref" >"$work/ref.rows"
echo "reference run: ${duration_ms} ms, $(grep -c . "$work/ref.rows") row lines"

bad=0
redrawn=0
for i in $(seq "$runs"); do
    dir="$work/run"
    while :; do
        prepare "$dir"
        (cd "$dir" && exec ./SincronizadorSoltra) &
        pid=$!
        # The moment is drawn once the log exists: the watcher of the signals is up by then.
        until ls "$dir"/LOG/*.log >/dev/null 2>&1; do sleep 0.001; done
        delay_ms=$((RANDOM % (duration_ms + 1)))
        sleep "$(printf '0.%03d' "$delay_ms")"
        if kill -TERM "$pid" 2>/dev/null; then break; fi
        wait "$pid" || true
        redrawn=$((redrawn + 1))  # ended before the signal: draw again
    done
    set +e
    wait "$pid"
    rc=$?
    set -e
    log=$(iconv -f WINDOWS-1252 -t UTF-8 "$dir"/LOG/*.log | tr -d '\r')
    problem=
    [ "$rc" -eq 1 ] || problem="exit $rc"
    grep -q 'ERROR\] .*Execução interrompida pelo sinal SIGTERM$' <<<"$log" ||
        problem="$problem; no signal line"
    [ "$(tail -n 1 <<<"$log" | grep -c 'finalizado em')" -eq 1 ] ||
        problem="$problem; no closing line"
    rm -rf "$dir/LOG"
    rc=0
    (cd "$dir" && ./SincronizadorSoltra) || rc=$?
    # 2: completed, some records refused.
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 2 ]; then
        problem="$problem; following run failed"
    elif ! rows_without_times "$dir" | diff - "$work/ref.rows" >"$work/diff.txt"; then
        problem="$problem; rows differ: $(head -c 600 "$work/diff.txt" | tr '\n' '|')"
    fi
    where=$(grep -o 'ERROR\] [^:]*' <<<"$log" | head -n 1 | cut -c8-)
    if [ -n "$problem" ]; then
        bad=$((bad + 1))
        echo "run $i: signal after ${delay_ms} ms: FAILED:$problem"
    else
        echo "run $i: signal after ${delay_ms} ms: exit 1, ended in ${where:-teardown}"
    fi
done
echo "summary: $runs runs, $bad failed, $redrawn moments drawn again (run already ended)"
[ "$bad" -eq 0 ]
