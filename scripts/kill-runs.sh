#!/usr/bin/env bash
# Kills the program with SIGKILL at MOMENTS moments (default 30) spread evenly over a run,
# runs it again to completion in the same folder each time, and compares every row of every
# table with one uninterrupted run on a fresh database, all but the columns holding the time
# of writing (scripts/campaign-lib.sh says which and why) and the ids drawn from generators
# with the columns that carry them (below); the rows those ids link are matched instead by
# the account they belong to. Also checks that no account is stored twice, no settlement is
# half written, nothing is orphaned and no lock row is left behind.
#
#   bash scripts/kill-runs.sh [--moments N] [--settled N] [--pages N] [--units N] [--bills N]
#                             [--paid F] [--plants N] [--build DIR]
#
# Defaults: 30 moments, 2,000 units with 12 bills each, 20 % paid, 50 plants, 2 rules per
# unit, the simulator's bill cases. Besides the moments spread over the run, --settled N
# (default 5) more kills land right after the log says a settlement was written (the
# settlements spread over those of the uninterrupted run), and --pages N (default 5) more
# right after the log says a page of accounts was committed: a page's lines are written once
# its transaction has committed and before its lock rows are released, so both aim between
# a commit and its unlock as near as a script can. Each kill says whether the killed run was
# inside a page's transaction (its log asked a page whose commit line never came), and the
# summary counts those. A run that completes exits as the uninterrupted one did: 0, or 2
# when it refused some records (the bill cases hold such).
#
# Only a kill that finds the run live counts: the wait status says the program died of
# SIGKILL. A moment that finds the run over (runs vary in speed) is reported and tried again
# at three quarters of its delay, up to 3 more times; a moment that never killed a live run
# fails the campaign, as does any moment whose next run misbehaves: every moment asked for
# must have killed a live run and been followed by an equal one. Needs a build in ./build
# or DIR (cmake --build build). Prints one line per moment, the figures by phase, and exits 1
# when any moment misbehaved.
set -euo pipefail
cd "$(dirname "$0")/.."
moments=30 settledKills=5 pageKills=5 units=2000 bills=12 paid=0.2 plants=50 build=$PWD/build
while [ $# -gt 0 ]; do
    case "$1" in
        --moments) moments=$2 ;;
        --settled) settledKills=$2 ;;
        --pages) pageKills=$2 ;;
        --units) units=$2 ;;
        --bills) bills=$2 ;;
        --paid) paid=$2 ;;
        --plants) plants=$2 ;;
        --build) build=$(cd "$2" && pwd) ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift 2
done
work=$(mktemp -d /tmp/soltra-kill-XXXXXX)
kept=
. scripts/campaign-lib.sh
trap 'campaign_stop_sim; rm -rf "$work"' EXIT

campaign_start_sim --units "$units" --plants "$plants" --rules-per-unit 2 \
    --bills-per-unit "$bills" --paid-share "$paid" --bill-cases

# Drawn from generators, and the columns that carry them: a generator is not rolled back,
# so a run killed inside a save may have advanced it for rows it never stored (through a
# server always; embedded, when a page holding the generator was written before the kill),
# and the rows after take other numbers. The rows these ids link are compared by the account
# they belong to, in links() below. The address id a client's save draws goes with them.
generated=(TRECDOCUMENTO.IDDOCUMENTO TRECPARCELA.IDPARCELA TRECPARCELA.IDDOCUMENTO
    TCCUMOVIMENTO.IDRECDOCUMENTO TRECBAIXAPARCELA.IDPARCELA TREGREGISTRO.IDREGISTRO
    TREGREGISTROFORMA.IDREGISTROFORMA TREGREGISTROFORMA.IDREGISTRO TRECBAIXA.IDREGISTRO
    TCTALANCAMENTO.IDREGISTRO TRECCLIENTEENDERECO.IDENDERECO)

# The instalments, apportionments, settlements, their registers, forms and movements, each
# told by the account (Documento) it belongs to rather than by generator ids.
links() {
    isql-fb -q -user sysdba "$1" <<'SQL' >"$work/links.out" 2>"$work/links.err"
set list on;
select 'instalment' as TABELA_, D.Documento, P.Parcela, P.IdCliente, P.Vencimento,
       P.Competencia, P.Valor, P.ValorBaixado, P.ValorPendente, P.UltimoRecebimento, P.JurosAcumulado
  from TRecParcela P join TRecDocumento D on D.Empresa = P.Empresa
   and D.IdDocumento = P.IdDocumento order by D.Documento, P.Parcela;
select 'apportionment' as TABELA_, D.Documento, M.IDCENTROCUSTO, M.VALOR, M.VALORBASE
  from TCCUMOVIMENTO M join TRecDocumento D on D.IdDocumento = M.IDRECDOCUMENTO
 order by D.Documento, M.IDCENTROCUSTO;
select 'settlement' as TABELA_, D.Documento, B.IdCliente, B.ValorBaixado, B.Juros, B.Multa,
       B.Desconto, B.ValorRecebido, B.JurosAcumulado, B.SaldoCliente, B.Origem, B.Valido,
       BP.OrigemPendente, BP.ValorBaixado, BP.Juros, BP.Multa, BP.ValorRecebido, BP.Data,
       R.TipoRegistro, R.Valido, R.Valor
  from TRecBaixa B
  join TRecBaixaParcela BP on BP.Empresa = B.Empresa and BP.IdBaixa = B.IdBaixa
  join TRecParcela P on P.Empresa = BP.Empresa and P.IdParcela = BP.IdParcela
  join TRecDocumento D on D.Empresa = P.Empresa and D.IdDocumento = P.IdDocumento
  join TRegRegistro R on R.Empresa = B.Empresa and R.IdRegistro = B.IdRegistro
 order by D.Documento;
select 'form' as TABELA_, D.Documento, F.TipoForma, F.TipoValor, F.Descricao, F.Valor
  from TRegRegistroForma F
  join TRecBaixa B on B.Empresa = F.Empresa and B.IdRegistro = F.IdRegistro
  join TRecBaixaParcela BP on BP.Empresa = B.Empresa and BP.IdBaixa = B.IdBaixa
  join TRecParcela P on P.Empresa = BP.Empresa and P.IdParcela = BP.IdParcela
  join TRecDocumento D on D.Empresa = P.Empresa and D.IdDocumento = P.IdDocumento
 order by D.Documento;
select 'movement' as TABELA_, D.Documento, L.IdConta, L.IdOperacao, L.Tipo, L.Valor,
       L.Dinheiro, L.Data, L.Vencimento, L.Conciliacao, L.Origem, L.Complemento, L.IdCliente
  from TCtaLancamento L
  join TRecBaixa B on B.Empresa = L.Empresa and B.IdBaixa = L.IdRecBaixa
   and B.IdRegistro = L.IdRegistro
  join TRecBaixaParcela BP on BP.Empresa = B.Empresa and BP.IdBaixa = B.IdBaixa
  join TRecParcela P on P.Empresa = BP.Empresa and P.IdParcela = BP.IdParcela
  join TRecDocumento D on D.Empresa = P.Empresa and D.IdDocumento = P.IdDocumento
 order by D.Documento;
SQL
    [ ! -s "$work/links.err" ] || { echo "reading the links failed: $(head -c 300 "$work/links.err")" >&2; return 1; }
    campaign_join_rows <"$work/links.out"
}

# What a database holds, as compared: every table, then the links, then the checks.
content() {
    campaign_rows "$1" "${generated[@]}"
    links "$1"
    campaign_checks "$1"
}

# Keeps what shows a failure (the log, the differing rows) past the end of the script.
keep() {
    [ -n "$kept" ] || kept=$(mktemp -d /tmp/soltra-kill-failed-XXXXXX)
    cp "$@" "$kept/"
}

# Twice: the moments are spread over the second run, timed with the files already cached as
# the interrupted runs will find them.
for _ in 1 2; do
    campaign_prepare "$work/ref"
    start=$(date +%s%N)
    campaign_completes "$work/ref" || { echo "reference run failed: exit $campaign_rc"; exit 1; }
    duration_ms=$((($(date +%s%N) - start) / 1000000))
done
ref_rc=$campaign_rc
content "$work/ref/norta.fdb" >"$work/ref.rows"
settled=$(campaign_settlements "$work/ref/norta.fdb")
pages=$(campaign_log "$work/ref" | grep -a -c '\[INFO\] Página .* de contas a receber gravada: ' || true)
echo "reference run: ${duration_ms} ms, exit $ref_rc, $(grep -c . "$work/ref.rows") row lines, $settled settlements"
if [ -n "$(campaign_checks "$work/ref/norta.fdb")" ]; then
    echo "the reference run itself fails a check"; exit 1
fi
if [ "$settledKills" -gt 0 ] && [ "${settled:-0}" -lt "$settledKills" ]; then
    echo "the reference run stored $settled settlements, fewer than the kills after one"; exit 1
fi

# Starts the program in folder $1 and kills it at the moment $2 names ("ms N",
# "settlement N" or "page N"); the wait status in rc (137 when SIGKILL ended it).
kill_run() {
    (cd "$1" && exec ./SincronizadorSoltra >/dev/null 2>&1) &
    local pid=$!
    if [ "${2% *}" = ms ]; then
        local ms=${2#ms }
        sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
    else
        # Right after the n-th settlement's line or page's commit line: its rows are
        # committed, its lock rows may still be there.
        local n=${2#* } pattern='Baixa conclu' written
        [ "${2% *}" = page ] && pattern='de contas a receber gravada: '
        while kill -0 "$pid" 2>/dev/null; do
            written=$(cat "$1"/LOG/*.log 2>/dev/null | grep -a -c "$pattern" || true)
            [ "${written:-0}" -ge "$n" ] && break
            sleep 0.005
        done
    fi
    kill -KILL "$pid" 2>/dev/null || true
    rc=0
    wait "$pid" 2>/dev/null || rc=$?
}

# "at N ms", "after settlement N" or "after page N", for a moment.
describe() {
    if [ "${1% *}" = ms ]; then echo "at ${1#ms } ms"; else echo "after $1"; fi
}

# "inside a page" when the log on standard input took a page whose commit line never came.
page_state() {
    awk '/\[INFO\] Sucesso ao buscar: .*page_number=/ { open = 1 }
         /\[INFO\] Página .* gravada: / { open = 0 }
         END { print (open ? "inside a page" : "outside a page") }'
}

declare -A at_phase=()
total=$((moments + settledKills + pageKills))
live=0 over=0 never=0 equal=0 bad=0 inside=0
for i in $(seq "$total"); do
    dir="$work/run"
    if [ "$i" -le "$moments" ]; then
        delay_ms=$((duration_ms * i / (moments + 1)))
        moment="ms $delay_ms"
    elif [ "$i" -le $((moments + settledKills)) ]; then
        n=$((settled * (i - moments) / (settledKills + 1)))
        moment="settlement $((n > 0 ? n : 1))"
    else
        n=$((pages * (i - moments - settledKills) / (pageKills + 1)))
        moment="page $((n > 0 ? n : 1))"
    fi
    tries=0
    while :; do
        tries=$((tries + 1))
        campaign_prepare "$dir"
        kill_run "$dir" "$moment"
        [ "$rc" -eq 137 ] && break
        over=$((over + 1))
        echo "moment $i: kill $(describe "$moment"): the run had ended (exit $rc)"
        [ "$tries" -le 3 ] || break
        # Earlier, for a run faster than the uninterrupted one.
        [ "${moment% *}" = ms ] && delay_ms=$((delay_ms * 3 / 4)) && moment="ms $delay_ms"
    done
    if [ "$rc" -ne 137 ]; then
        never=$((never + 1))
        echo "moment $i: FAILED: never found the run live in $tries tries"
        continue
    fi
    live=$((live + 1))
    phase=$(campaign_log "$dir" | campaign_phase)
    at_phase[$phase]=$((${at_phase[$phase]:-0} + 1))
    state=$(campaign_log "$dir" | page_state)
    [ "$state" = "inside a page" ] && inside=$((inside + 1))
    # Lock rows the killed run left: the next run must remove them.
    left=$(printf 'set heading off;\nselect count(*) from TGerBloqueio;\n' |
        isql-fb -q -user sysdba "$dir/norta.fdb" 2>/dev/null | tr -d ' \n' || true)
    said="moment $i: kill $(describe "$moment") in $phase, $state, lock rows left: ${left:-?}"
    cp "$dir"/LOG/*.log "$work/killed-$i.log" 2>/dev/null || true
    rm -rf "$dir/LOG"
    problem=
    if ! campaign_completes "$dir"; then
        problem="following run failed (exit $campaign_rc): $(campaign_log "$dir" |
            grep -a ERROR | head -n 2 | tr '\n' ' ')"
    else
        [ "$campaign_rc" -eq "$ref_rc" ] ||
            problem="following run exit $campaign_rc, uninterrupted $ref_rc; "
        content "$dir/norta.fdb" >"$work/run.rows"
        if differs=$(campaign_compare "$work/ref.rows" "$work/run.rows" "$work/diff-$i.txt"); then
            equal=$((equal + 1))
        else
            problem="${problem}rows differ: $differs"
            keep "$work/diff-$i.txt"
        fi
    fi
    if [ -n "$problem" ]; then
        bad=$((bad + 1))
        [ -f "$work/killed-$i.log" ] && keep "$work/killed-$i.log"
        echo "$said: FAILED: $problem"
    else
        echo "$said: completed, same rows"
    fi
done

by_phase=
for p in start-up registry share-rules accounts settlement wrap-up; do
    by_phase="$by_phase $p ${at_phase[$p]:-0},"
done
echo "summary: $total moments; $live killed a live run (by phase:${by_phase%,}; $inside inside" \
    "a page's transaction); $over tries" \
    "found the run over; $never moments never killed a live run; $equal reruns equal to the" \
    "uninterrupted run; $bad failed; reference: $units units, $bills bills each, $settled settlements"
[ -z "$kept" ] || echo "failures kept in $kept"
[ "$bad" -eq 0 ] && [ "$never" -eq 0 ]
