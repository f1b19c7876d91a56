#!/usr/bin/env bash
# Kills the program with SIGKILL at MOMENTS moments (default 30) spread evenly over a run,
# runs it again to completion in the same folder each time, and compares every table the
# program writes with one uninterrupted run on a fresh database (ids drawn from generators
# or by position left out: rows are matched by what identifies them). Also checks that no
# account is stored twice, no settlement is half written, nothing is orphaned and no lock
# row is left behind.
#
#   bash scripts/kill-runs.sh [--moments N] [--settled N] [--units N] [--bills N] [--paid F]
#                             [--plants N] [--build DIR]
#
# Defaults: 30 moments, 2,000 units with 12 bills each, 20 % paid, 50 plants, 2 rules per
# unit. Besides the moments spread over the run, --settled N (default 5) more kills land right
# after the log says a settlement was written, between its save and its unlock as near as a
# script can aim. A run that completes exits 0, or 2 when it refused some records (the bill
# cases include such records). Needs a build in ./build or DIR (cmake --build build). Prints one
# line per moment and a summary; exits 1 when any moment misbehaved.
set -euo pipefail
cd "$(dirname "$0")/.."
moments=30 settledKills=5 units=2000 bills=12 paid=0.2 plants=50 build=$PWD/build
while [ $# -gt 0 ]; do
    case "$1" in
        --moments) moments=$2 ;;
        --settled) settledKills=$2 ;;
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
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$build/soltra-sim" --units "$units" --plants "$plants" --rules-per-unit 2 \
    --bills-per-unit "$bills" --paid-share "$paid" --bill-cases >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127.0.0.1://p' "$work/sim.out")

# A fresh folder with the program, an empty database and a norta.ini.
prepare() {
    rm -rf "$1" && mkdir -p "$1"
    cp "$build/SincronizadorSoltra" "$1/"
    cp "$build/norta-template.fdb" "$1/norta.fdb"
    # The runs' lines stay in their logs, not on this terminal.
    printf '[Dados]\r\nDataBase=%s/norta.fdb\r\n\r\n[Soltra]\r\nApiBase=http://127.0.0.1:%s/invoice\r\n\r\n[Execucao]\r\nSaidaErro=N\r\n' \
        "$1" "$port" >"$1/norta.ini"
}

# What the program wrote, each row told by what identifies it for the business rather than
# by ids a generator or an interrupted transaction may have moved, then the checks that
# must find nothing. The columns holding the time of writing are left out.
rows() {
    isql-fb -q -user sysdba "$1/norta.fdb" <<'SQL'
set list on;
select EMPRESA, IDCENTROCUSTO, DESCRICAO, ABREVIATURA, ATIVO, ID_EXTERNO from TCCUCENTROCUSTO
 order by 1, 2;
select IdPessoa, Pessoa, Nome, Fantasia, CpfCnpj, Matricula, Ativo, Endereco, Numero, Bairro,
       IdCidade, CEP from TGERPESSOA order by 1;
select * from TRECCLIENTEEMPRESA order by 1, 2;
select IdCliente, Tipo, Endereco, Numero, Bairro, IdCidade, CEP from TRECCLIENTEENDERECO
 order by 1, 2;
select Documento, IdCliente, IdTipo, Origem, Complemento, Emissao, Valor, QtdeParcela, Valido
  from TRecDocumento order by Documento;
select D.Documento, P.Parcela, P.IdCliente, P.Vencimento, P.Competencia, P.Valor,
       P.ValorBaixado, P.ValorPendente, P.UltimoRecebimento, P.JurosAcumulado
  from TRecParcela P join TRecDocumento D on D.Empresa = P.Empresa
   and D.IdDocumento = P.IdDocumento order by D.Documento, P.Parcela;
select D.Documento, M.IDCENTROCUSTO, M.VALOR, M.VALORBASE
  from TCCUMOVIMENTO M join TRecDocumento D on D.IdDocumento = M.IDRECDOCUMENTO
 order by D.Documento, M.IDCENTROCUSTO;
select D.Documento, B.IdCliente, B.ValorBaixado, B.Juros, B.Multa, B.Desconto,
       B.ValorRecebido, B.JurosAcumulado, B.SaldoCliente, B.Origem, B.Valido,
       BP.OrigemPendente, BP.ValorBaixado, BP.Juros, BP.Multa, BP.ValorRecebido, BP.Data,
       R.TipoRegistro, R.Valido, R.Valor
  from TRecBaixa B
  join TRecBaixaParcela BP on BP.Empresa = B.Empresa and BP.IdBaixa = B.IdBaixa
  join TRecParcela P on P.Empresa = BP.Empresa and P.IdParcela = BP.IdParcela
  join TRecDocumento D on D.Empresa = P.Empresa and D.IdDocumento = P.IdDocumento
  join TRegRegistro R on R.Empresa = B.Empresa and R.IdRegistro = B.IdRegistro
 order by D.Documento;
select D.Documento, F.TipoForma, F.TipoValor, F.Descricao, F.Valor
  from TRegRegistroForma F
  join TRecBaixa B on B.Empresa = F.Empresa and B.IdRegistro = F.IdRegistro
  join TRecBaixaParcela BP on BP.Empresa = B.Empresa and BP.IdBaixa = B.IdBaixa
  join TRecParcela P on P.Empresa = BP.Empresa and P.IdParcela = BP.IdParcela
  join TRecDocumento D on D.Empresa = P.Empresa and D.IdDocumento = P.IdDocumento
 order by D.Documento;
select D.Documento, L.IdConta, L.IdOperacao, L.Tipo, L.Valor, L.Dinheiro, L.Data,
       L.Vencimento, L.Conciliacao, L.Origem, L.Complemento, L.IdCliente
  from TCtaLancamento L
  join TRecBaixa B on B.Empresa = L.Empresa and B.IdBaixa = L.IdRecBaixa
   and B.IdRegistro = L.IdRegistro
  join TRecBaixaParcela BP on BP.Empresa = B.Empresa and BP.IdBaixa = B.IdBaixa
  join TRecParcela P on P.Empresa = BP.Empresa and P.IdParcela = BP.IdParcela
  join TRecDocumento D on D.Empresa = P.Empresa and D.IdDocumento = P.IdDocumento
 order by D.Documento;
select 'DUPLICATE ACCOUNT', Documento from TRecDocumento group by Documento
 having count(*) > 1;
select 'ACCOUNT WITHOUT INSTALMENT', D.Documento from TRecDocumento D
 where D.Valor > 0 and not exists (select 1 from TRecParcela P
  where P.Empresa = D.Empresa and P.IdDocumento = D.IdDocumento);
select 'INSTALMENT SETTLED TWICE', BP.IdParcela from TRecBaixaParcela BP
  join TRecBaixa B on B.Empresa = BP.Empresa and B.IdBaixa = BP.IdBaixa
 where B.Valido = 'S' group by BP.IdParcela having count(*) > 1;
select 'SETTLEMENT WITHOUT INSTALMENT', B.IdBaixa from TRecBaixa B
 where not exists (select 1 from TRecBaixaParcela BP
  where BP.Empresa = B.Empresa and BP.IdBaixa = B.IdBaixa);
select 'SETTLEMENT WITHOUT MOVEMENT', B.IdBaixa from TRecBaixa B
 where not exists (select 1 from TCtaLancamento L
  where L.Empresa = B.Empresa and L.IdRecBaixa = B.IdBaixa);
select 'SETTLEMENT WITHOUT FORM', B.IdBaixa from TRecBaixa B
 where not exists (select 1 from TRegRegistroForma F
  where F.Empresa = B.Empresa and F.IdRegistro = B.IdRegistro);
select 'REGISTER WITHOUT SETTLEMENT', R.IdRegistro from TRegRegistro R
 where not exists (select 1 from TRecBaixa B
  where B.Empresa = R.Empresa and B.IdRegistro = R.IdRegistro);
select 'FORM WITHOUT REGISTER', F.IdRegistroForma from TRegRegistroForma F
 where not exists (select 1 from TRegRegistro R
  where R.Empresa = F.Empresa and R.IdRegistro = F.IdRegistro);
select 'MOVEMENT WITHOUT SETTLEMENT', L.IdLancamento from TCtaLancamento L
 where not exists (select 1 from TRecBaixa B
  where B.Empresa = L.Empresa and B.IdBaixa = L.IdRecBaixa);
select 'APPORTIONMENT WITHOUT ACCOUNT', M.IDMOVIMENTO from TCCUMOVIMENTO M
 where not exists (select 1 from TRecDocumento D where D.IdDocumento = M.IDRECDOCUMENTO);
select 'LOCK LEFT', Tabela, Chave from TGerBloqueio;
select count(*) as SETTLEMENTS from TRecBaixa where Valido = 'S';
SQL
}

# Runs the program in Dir to its end: exit 0, or 2 when it completed refusing some records.
completes() {
    local rc=0
    (cd "$1" && ./SincronizadorSoltra >/dev/null 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || [ "$rc" -eq 2 ]
}

# Twice: the moments are spread over the second run, timed with the files already cached as
# the interrupted runs will find them.
for _ in 1 2; do
    prepare "$work/ref"
    start=$(date +%s%N)
    completes "$work/ref" || { echo "reference run failed"; exit 1; }
    duration_ms=$((($(date +%s%N) - start) / 1000000))
done
rows "$work/ref" >"$work/ref.rows"
settled=$(sed -n 's/^SETTLEMENTS *//p' "$work/ref.rows")
echo "reference run: ${duration_ms} ms, $(grep -c . "$work/ref.rows") row lines"
if grep -a -q -E '^CONSTANT +(DUPLICATE|ACCOUNT|INSTALMENT|SETTLEMENT|REGISTER|FORM|MOVEMENT|APPORTIONMENT|LOCK)' \
    "$work/ref.rows"; then
    echo "the reference run itself fails a check"; exit 1
fi

bad=0
total=$((moments + settledKills))
for i in $(seq "$total"); do
    dir="$work/run"
    prepare "$dir"
    (cd "$dir" && exec ./SincronizadorSoltra) &
    pid=$!
    if [ "$i" -le "$moments" ]; then
        delay_ms=$((duration_ms * i / (moments + 1)))
        sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
        moment="kill after ${delay_ms} ms"
    else
        # Right after the n-th settlement's line: its rows are committed, its lock row may
        # still be there.
        n=$(((i - moments) * 7))
        while kill -0 "$pid" 2>/dev/null; do
            written=$(cat "$dir"/LOG/*.log 2>/dev/null | grep -a -c 'Baixa conclu' || true)
            [ "${written:-0}" -ge "$n" ] && break
            sleep 0.005
        done
        moment="kill after settlement $n"
    fi
    killed=yes
    kill -KILL "$pid" 2>/dev/null || killed=no
    wait "$pid" 2>/dev/null || true
    where=$(iconv -f WINDOWS-1252 -t UTF-8 "$dir"/LOG/*.log 2>/dev/null | tr -d '\r' |
        grep -a -o -E 'INFO\] (Processando conta|Gravando|Baixando|Baixa conclu|Processando|Cache|Iniciando)[^:]*' |
        tail -n 1 | cut -c7-)
    # Lock rows the killed run left: the next run must remove them.
    left=$(printf 'set heading off;\nselect count(*) from TGerBloqueio;\n' |
        isql-fb -q -user sysdba "$dir/norta.fdb" 2>/dev/null | tr -d ' \n')
    moment="$moment, lock rows left: ${left:-?}"
    rm -rf "$dir/LOG"
    problem=
    if ! completes "$dir"; then
        problem="following run failed: $(iconv -f WINDOWS-1252 -t UTF-8 "$dir"/LOG/*.log |
            grep -a ERROR | head -n 2 | tr '\r\n' '  ')"
    elif ! rows "$dir" | diff - "$work/ref.rows" >"$work/diff.txt"; then
        problem="rows differ: $(head -c 600 "$work/diff.txt" | tr '\n' '|')"
    fi
    if [ -n "$problem" ]; then
        bad=$((bad + 1))
        echo "moment $i: $moment (killed: $killed, at: ${where:-start}): FAILED: $problem"
    else
        echo "moment $i: $moment (killed: $killed, at: ${where:-start}): completed, same rows"
    fi
done
echo "summary: $total moments, $bad failed; reference: $units units, $bills bills each, $settled settlements"
[ "$bad" -eq 0 ]
