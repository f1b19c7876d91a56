#!/usr/bin/env bash
# Fills a Norta database of company 1 with the history other programs of the system leave at
# a customer, before SincronizadorSoltra first runs there: clients, accounts receivable with
# their instalments, settlements with their registers, payment forms and financial movements,
# apportionment rows, and one closed period a day from 2020-01-01 to 2024-12-31. Then it
# recomputes the statistics of every index, as a real installation has them.
#
#   scripts/history-db.sh [--clients N] [--accounts N] [--instalments N] [--settlements N]
#                         [--no-statistics] DBFILE
#
#   defaults: 20,000 clients, 160,000 accounts, 200,000 instalments (the first accounts get
#   two), 157,000 settlements (one per instalment, the oldest first), 1,827 closed periods
#   --no-statistics  leave the index statistics as they were (computed on empty tables when
#                    DBFILE was made by create-db.sh): what a plan must survive
#
# DBFILE is a file (embedded engine, no other program attached) of the current layout. The
# history is written with forced writes off and the triggers that keep settled values and
# refuse movements of closed periods switched off: the rows carry those values themselves
# (instalments settled in full on the settlement's date, movements inside the closed periods).
# Forced writes are switched on again afterwards. A failure leaves the database half filled,
# those triggers off: make it again. Needs isql-fb and gfix.
set -euo pipefail

prog=history-db
fail() {
    echo "$prog: $*" >&2
    exit 1
}
usage() {
    echo "usage: $0 [--clients N] [--accounts N] [--instalments N] [--settlements N] [--no-statistics] DBFILE" >&2
    exit 2
}

clients=20000
accounts=160000
instalments=200000
settlements=157000
statistics=1
db=""
while [ $# -gt 0 ]; do
    case "$1" in
    --clients | --accounts | --instalments | --settlements)
        [ $# -ge 2 ] || usage
        case "$2" in '' | *[!0-9]*) fail "$1 needs a whole number" ;; esac
        declare "${1#--}=$2"
        shift 2
        ;;
    --no-statistics)
        statistics=0
        shift
        ;;
    -h | --help) usage ;;
    -*)
        echo "$prog: unknown option: $1" >&2
        usage
        ;;
    *)
        [ -z "$db" ] || usage
        db=$1
        shift
        ;;
    esac
done
[ -n "$db" ] || usage
[ "$clients" -ge 1 ] && [ "$accounts" -ge 1 ] || fail "at least one client and one account"
[ "$instalments" -ge "$accounts" ] && [ "$instalments" -le $((2 * accounts)) ] ||
    fail "instalments must be between the accounts and twice as many"
[ "$settlements" -le "$instalments" ] || fail "more settlements than instalments"
case "$db" in /*) ;; *) db="$PWD/$db" ;; esac
[ -f "$db" ] || fail "no database file $db"
case "$db" in *"'"*) fail "the path must not contain a single quote: $db" ;; esac
isql=$(command -v isql-fb || true)
[ -n "$isql" ] || fail "isql-fb not found (install firebird3.0-utils)"
gfix=$(command -v gfix || command -v gfix-fb || true)
[ -n "$gfix" ] || fail "gfix not found (install firebird3.0-utils)"
# Embedded access needs no password; one in the environment could route it through a server.
unset ISC_PASSWORD

run_isql() {
    local out
    out=$("$isql" -q -b -ch UTF8 -user SYSDBA "$db" 2>&1) || {
        printf '%s\n' "$out" >&2
        fail "failed to fill $db"
    }
    if [ -n "$out" ]; then
        printf '%s\n' "$out" >&2
        fail "failed to fill $db"
    fi
}

"$gfix" -user SYSDBA -write async "$db" >/dev/null 2>&1 || fail "gfix could not open $db"

# Ids start above what the database holds, so a database that already has rows keeps them.
run_isql <<EOF
SET TERM ^ ;
ALTER TRIGGER TRecBaixaParcela_AIUD0 INACTIVE^
ALTER TRIGGER TCtaLancamento_BIUD0 INACTIVE^
COMMIT^

EXECUTE BLOCK AS
  DECLARE I INTEGER;
  DECLARE BasePessoa INTEGER;
  DECLARE BaseDoc INTEGER;
  DECLARE BaseParcela INTEGER;
  DECLARE BaseBaixa INTEGER;
  DECLARE BaseRegistro INTEGER;
  DECLARE BaseForma INTEGER;
  DECLARE BaseLancamento INTEGER;
  DECLARE BaseMovimento INTEGER;
  DECLARE BasePeriodo INTEGER;
  DECLARE Doc INTEGER;
  DECLARE Numero SMALLINT;
  DECLARE Cliente INTEGER;
  DECLARE Dia DATE;
  DECLARE Valor NUMERIC(15,2);
  DECLARE Duplas INTEGER = $((instalments - accounts));
BEGIN
  SELECT COALESCE(MAX(IdPessoa), 0) FROM TGerPessoa INTO :BasePessoa;
  BaseDoc = GEN_ID(TRecDocumento_Gen, 0);
  SELECT MAXVALUE(:BaseDoc, COALESCE(MAX(IdDocumento), 0)) FROM TRecDocumento WHERE Empresa = 1
    INTO :BaseDoc;
  BaseParcela = GEN_ID(TRecParcela_Gen, 0);
  SELECT MAXVALUE(:BaseParcela, COALESCE(MAX(IdParcela), 0)) FROM TRecParcela WHERE Empresa = 1
    INTO :BaseParcela;
  SELECT COALESCE(MAX(IdBaixa), 0) FROM TRecBaixa WHERE Empresa = 1 INTO :BaseBaixa;
  BaseRegistro = GEN_ID(TRegRegistro_Gen, 0);
  SELECT MAXVALUE(:BaseRegistro, COALESCE(MAX(IdRegistro), 0)) FROM TRegRegistro
   WHERE Empresa = 1 INTO :BaseRegistro;
  BaseForma = GEN_ID(TRegRegistroForma_Gen, 0);
  SELECT MAXVALUE(:BaseForma, COALESCE(MAX(IdRegistroForma), 0)) FROM TRegRegistroForma
   WHERE Empresa = 1 INTO :BaseForma;
  SELECT COALESCE(MAX(IdLancamento), 0) FROM TCtaLancamento WHERE Empresa = 1
    INTO :BaseLancamento;
  SELECT COALESCE(MAX(IdMovimento), 0) FROM TCCUMOVIMENTO WHERE Empresa = 1 INTO :BaseMovimento;
  SELECT COALESCE(MAX(IdPeriodo), 0) FROM TRegPeriodo WHERE Empresa = 1 INTO :BasePeriodo;

  I = 1;
  WHILE (I <= $clients) DO
  BEGIN
    INSERT INTO TGerPessoa (IdPessoa, Pessoa, Nome, Matricula, CPFCNPJ, Cliente, Usuario)
      VALUES (:BasePessoa + :I, 'F', 'CLIENTE HISTORICO ' || :I, 'H' || :I,
              LPAD(:I, 11, '0'), 'S', 'SUPERVISOR');
    INSERT INTO TRecClienteEmpresa (Empresa, IdCliente) VALUES (1, :BasePessoa + :I);
    I = I + 1;
  END

  /* Accounts one a day from 2020-01-01 on, round the five years; the first ones have a
     second instalment a month later. */
  I = 1;
  WHILE (I <= $accounts) DO
  BEGIN
    Doc = BaseDoc + I;
    Cliente = BasePessoa + 1 + MOD(I, $clients);
    Dia = DATEADD(MOD(I, 1827) DAY TO DATE '2020-01-01');
    Valor = 100 + MOD(I, 400);
    INSERT INTO TRecDocumento (Empresa, IdDocumento, IdCliente, IdTipo, IdOrigem, IdFilial,
        Documento, Complemento, Emissao, Valor, QtdeParcela, Origem, Valido, Usuario)
      VALUES (1, :Doc, :Cliente, 1, 1, 1, 'H' || :I, 'HISTORICO', :Dia,
              IIF(:I <= :Duplas, 2, 1) * :Valor, IIF(:I <= :Duplas, 2, 1), 'REC', 'S',
              'SUPERVISOR');
    INSERT INTO TCCUMOVIMENTO (EMPRESA, IDMOVIMENTO, IDUSUARIO, TIPO, TIPOLANCAMENTO,
        IDCENTROCUSTO, DATA, VALOR, VALORBASE, ORIGEM, IDRECDOCUMENTO)
      VALUES (1, :BaseMovimento + :I, 1, 'R', 0, 66, :Dia,
              IIF(:I <= :Duplas, 2, 1) * :Valor, IIF(:I <= :Duplas, 2, 1) * :Valor, 2, :Doc);
    I = I + 1;
  END

  /* Instalments in id order: each account's first, then the second ones; the oldest
     settlements settle them in that order, in full, ten days after the due date. */
  I = 1;
  WHILE (I <= $instalments) DO
  BEGIN
    IF (I <= $accounts) THEN
    BEGIN
      Doc = BaseDoc + I;
      Numero = 1;
      Dia = DATEADD(MOD(I, 1827) + 15 DAY TO DATE '2020-01-01');
      Valor = 100 + MOD(I, 400);
    END
    ELSE
    BEGIN
      Doc = BaseDoc + I - $accounts;
      Numero = 2;
      Dia = DATEADD(MOD(I - $accounts, 1827) + 45 DAY TO DATE '2020-01-01');
      Valor = 100 + MOD(I - $accounts, 400);
    END
    Cliente = BasePessoa + 1 + MOD(Doc - BaseDoc, $clients);
    INSERT INTO TRecParcela (Empresa, IdParcela, IdDocumento, IdTipoDocumento, IdCliente,
        IdPortador, Parcela, Vencimento, Competencia, Valor, ValorBaixado, UltimoRecebimento,
        Impresso, Valido)
      VALUES (1, :BaseParcela + :I, :Doc, 1, :Cliente, 1, :Numero, :Dia,
              LPAD(EXTRACT(MONTH FROM :Dia), 2, '0') || '/' || EXTRACT(YEAR FROM :Dia), :Valor,
              IIF(:I <= $settlements, :Valor, 0),
              IIF(:I <= $settlements, DATEADD(10 DAY TO :Dia), NULL), 'N', 'S');
    IF (I <= $settlements) THEN
    BEGIN
      Dia = DATEADD(10 DAY TO Dia);
      INSERT INTO TRegRegistro (Empresa, IdRegistro, TipoRegistro, Valido, Valor, Descricao,
          Data)
        VALUES (1, :BaseRegistro + :I, 3, 1, :Valor, NULL, :Dia);
      INSERT INTO TRecBaixa (Empresa, IdBaixa, IdRegistro, IdCliente, IdTipoDocumento,
          ValorBaixado, ValorRecebido, SaldoCliente, Usuario, Origem, DataMovimento, Valido)
        VALUES (1, :BaseBaixa + :I, :BaseRegistro + :I, :Cliente, 1, :Valor, :Valor, 0,
                'SUPERVISOR', 'BAIXA', :Dia, 'S');
      INSERT INTO TRecBaixaParcela (Empresa, IdBaixa, IdParcela, Data, OrigemPendente,
          ValorBaixado, ValorRecebido)
        VALUES (1, :BaseBaixa + :I, :BaseParcela + :I, :Dia, :Valor, :Valor, :Valor);
      INSERT INTO TRegRegistroForma (Empresa, IdRegistroForma, IdRegistro, Valor, Descricao,
          TipoForma, TipoValor)
        VALUES (1, :BaseForma + :I, :BaseRegistro + :I, :Valor, 'CONTA FINANCEIRA', 5, 1);
      INSERT INTO TCtaLancamento (Empresa, IdLancamento, IdFilial, IdConta, IdOperacao, Tipo,
          Valor, Dinheiro, Data, Vencimento, Conciliacao, Origem, Complemento, IdRegistro,
          IdCliente, IdRecBaixa, Usuario)
        VALUES (1, :BaseLancamento + :I, 1, 20, 2, 'C', :Valor, :Valor, :Dia, :Dia, :Dia, 'BXR',
                'RECEBIMENTO', :BaseRegistro + :I, :Cliente, :BaseBaixa + :I, 'SUPERVISOR');
    END
    I = I + 1;
  END

  I = 0;
  WHILE (I < 1827) DO
  BEGIN
    Dia = DATEADD(I DAY TO DATE '2020-01-01');
    INSERT INTO TRegPeriodo (Empresa, IdPeriodo, IdRegistradora, Status, AberturaData,
        AberturaHora, AberturaIdUsuario, FechamentoData, FechamentoHora, FechamentoIdUsuario,
        IdUsuarioPeriodo)
      VALUES (1, :BasePeriodo + :I + 1, 1, 2, :Dia, TIME '08:00:00', 1, :Dia, TIME '18:00:00',
              1, 1);
    I = I + 1;
  END

  I = GEN_ID(TRecDocumento_Gen, BaseDoc + $accounts - GEN_ID(TRecDocumento_Gen, 0));
  I = GEN_ID(TRecParcela_Gen, BaseParcela + $instalments - GEN_ID(TRecParcela_Gen, 0));
  I = GEN_ID(TRegRegistro_Gen, BaseRegistro + $settlements - GEN_ID(TRegRegistro_Gen, 0));
  I = GEN_ID(TRegRegistroForma_Gen, BaseForma + $settlements - GEN_ID(TRegRegistroForma_Gen, 0));
END^
COMMIT^

ALTER TRIGGER TRecBaixaParcela_AIUD0 ACTIVE^
ALTER TRIGGER TCtaLancamento_BIUD0 ACTIVE^
COMMIT^
SET TERM ; ^
EOF

if [ "$statistics" -eq 1 ]; then
    bash "$(dirname "$(readlink -f "$0")")/create-db.sh" --statistics "$db" >/dev/null
fi

"$gfix" -user SYSDBA -write sync "$db" >/dev/null 2>&1 || fail "gfix could not switch forced writes on for $db"
