/*
 * Brings a Norta database of any earlier layout of this project up to the current one
 * (db/schema.sql); run by scripts/create-db.sh --upgrade. Every step checks what is there
 * first, so running it again changes nothing. Each step ends with COMMIT: a table created by
 * one step is used by the next.
 *
 * Layouts, oldest first, and the step that brings each to the next:
 *   0. the first layout: closed periods checked inside the trigger of TCtaLancamento
 *   1. the check in the procedure CtaVerificaPeriodoFechado, called by the trigger
 *   2. a descending index for every id taken as MAX + 1
 *   3. the run guard table TGerExecucao with the row of SincronizadorSoltra
 *   4. a plant's external id unique within the company (UX_TCCUCENTROCUSTO_EXTERNO)
 *   5. TGerVersaoEsquema: the layout version SincronizadorSoltra reads at start (1)
 *   6. reads that stay small as the history grows (2): the closed-period check reads only
 *      the periods that can match (IX_TRegPeriodo_Fechamento), the settled-instalment
 *      procedure has a fixed plan, a descending index for the ids of TRecCreditoMovimento,
 *      the lock rows of a station and a cost centre by its description through indexes
 * A new layout adds its step after the last one and raises the version in the last statement
 * of its step. Last of all, every run recomputes the statistics of every index: the engine
 * chooses its plans by them, and they are only computed when an index is created.
 */
SET SQL DIALECT 3;
SET TERM ^ ;

/* 1. Closed periods through one procedure. */
CREATE OR ALTER PROCEDURE CtaVerificaPeriodoFechado (
  AEmpresa   INTEGER,
  AIdPeriodo INTEGER,
  AData      DATE)
AS
  DECLARE VARIABLE IdPeriodo INTEGER;
  DECLARE VARIABLE Abertura DATE;
  DECLARE VARIABLE Fechamento DATE;
BEGIN
  IdPeriodo = NULL;
  SELECT FIRST 1 P.IdPeriodo, P.AberturaData, COALESCE(P.FechamentoData, P.AberturaData)
    FROM TRegPeriodo P
   WHERE P.Empresa = :AEmpresa
     AND P.Status = 2
     AND (P.IdPeriodo = :AIdPeriodo
          OR :AData BETWEEN P.AberturaData AND COALESCE(P.FechamentoData, P.AberturaData))
   ORDER BY P.AberturaData
    INTO :IdPeriodo, :Abertura, :Fechamento;
  IF (IdPeriodo IS NOT NULL) THEN
    EXCEPTION MOVIMENTOFECHADO USING (
      'lancamento de ' || COALESCE(CAST(AData AS VARCHAR(10)), '?') ||
      ', periodo ' || IdPeriodo || ' de ' || Abertura || ' a ' || Fechamento);
END^

CREATE OR ALTER TRIGGER TCtaLancamento_BIUD0 FOR TCtaLancamento
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (INSERTING OR UPDATING) THEN
    EXECUTE PROCEDURE CtaVerificaPeriodoFechado(NEW.Empresa, NEW.IdPeriodo, NEW.Data);
  IF (UPDATING OR DELETING) THEN
    EXECUTE PROCEDURE CtaVerificaPeriodoFechado(OLD.Empresa, OLD.IdPeriodo, OLD.Data);
END^
COMMIT^

/* 2. Descending indexes for MAX + 1. */
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TGEREMPRESA_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TGerEmpresa_IdDesc ON TGerEmpresa (Codigo)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TGERPESSOA_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TGerPessoa_IdDesc ON TGerPessoa (IdPessoa)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TCCUCENTROCUSTO_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TCCUCENTROCUSTO_IDDESC ON TCCUCENTROCUSTO (EMPRESA, IDCENTROCUSTO)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TCCUMOVIMENTO_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TCCUMOVIMENTO_IDDESC ON TCCUMOVIMENTO (EMPRESA, IDMOVIMENTO)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TREGREGISTRADORA_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TRegRegistradora_IdDesc ON TRegRegistradora (Empresa, IdRegistradora)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TREGPERIODO_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TRegPeriodo_IdDesc ON TRegPeriodo (Empresa, IdPeriodo)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TCTALANCAMENTO_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TCtaLancamento_IdDesc ON TCtaLancamento (Empresa, IdLancamento)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TRECBAIXA_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TRecBaixa_IdDesc ON TRecBaixa (Empresa, IdBaixa)';
END^
COMMIT^

/* 3. The run guard. */
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TGEREXECUCAO')) THEN
    EXECUTE STATEMENT 'CREATE TABLE TGerExecucao (
  Programa       VARCHAR(63)  NOT NULL,
  CONSTRAINT PK_TGerExecucao PRIMARY KEY (Programa)
)';
END^
COMMIT^
UPDATE OR INSERT INTO TGerExecucao (Programa) VALUES ('SincronizadorSoltra') MATCHING (Programa)^
COMMIT^

/* 4. One cost centre per external id and company. Fails, leaving the rest done, when two
   cost centres of a company are linked to the same plant: unlink one and run it again. */
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_TCCUCENTROCUSTO_EXTERNO')) THEN
    EXECUTE STATEMENT 'CREATE UNIQUE INDEX UX_TCCUCENTROCUSTO_EXTERNO ON TCCUCENTROCUSTO COMPUTED BY (EMPRESA || ''/'' || ID_EXTERNO)';
END^
COMMIT^

/* 5. The layout version. */
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TGERVERSAOESQUEMA')) THEN
    EXECUTE STATEMENT 'CREATE TABLE TGerVersaoEsquema (
  Sistema        VARCHAR(63)  NOT NULL,
  Versao         INTEGER      NOT NULL,
  CONSTRAINT PK_TGerVersaoEsquema PRIMARY KEY (Sistema)
)';
END^
COMMIT^
UPDATE OR INSERT INTO TGerVersaoEsquema (Sistema, Versao) VALUES ('SincronizadorSoltra', 1)
  MATCHING (Sistema)^
COMMIT^


/* 6. Reads that stay small as the history grows. */
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TREGPERIODO_FECHAMENTO')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_TRegPeriodo_Fechamento ON TRegPeriodo (Empresa, Status, FechamentoData, AberturaData)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TCCUCENTROCUSTO_DESCRICAO')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_TCCUCENTROCUSTO_DESCRICAO ON TCCUCENTROCUSTO COMPUTED BY (UPPER(DESCRICAO))';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TGERBLOQUEIO_ESTACAO')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_TGerBloqueio_Estacao ON TGerBloqueio (Estacao, IdUsuario)';
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TRECCREDITOMOVIMENTO_IDDESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_TRecCreditoMovimento_IdDesc ON TRecCreditoMovimento (Empresa, IdMovimento)';
END^
COMMIT^

CREATE OR ALTER PROCEDURE RecAtualizaRecebimentoParcela (
  AEmpresa   INTEGER,
  AIdParcela INTEGER)
AS
  DECLARE VARIABLE UltimaData DATE;
  DECLARE VARIABLE Juros NUMERIC(15,2);
BEGIN
  UltimaData = NULL;
  Juros = 0;
  SELECT FIRST 1 BP.Data, COALESCE(BP.JurosAcumulado, 0)
    FROM TRecBaixaParcela BP
    JOIN TRecBaixa B ON (B.Empresa = BP.Empresa AND B.IdBaixa = BP.IdBaixa)
   WHERE BP.Empresa = :AEmpresa
     AND BP.IdParcela = :AIdParcela
     AND B.Valido = 'S'
    PLAN SORT (JOIN (BP INDEX (FK_TRECBAIXAPARCELA_PARCELA), B INDEX (PK_TRECBAIXA)))
   ORDER BY BP.Data DESC NULLS LAST, BP.IdBaixa DESC
    INTO :UltimaData, :Juros;
  UPDATE TRecParcela
     SET UltimoRecebimento = :UltimaData,
         JurosAcumulado = :Juros
   WHERE Empresa = :AEmpresa
     AND IdParcela = :AIdParcela;
END^

CREATE OR ALTER PROCEDURE CtaVerificaPeriodoFechado (
  AEmpresa   INTEGER,
  AIdPeriodo INTEGER,
  AData      DATE)
AS
  DECLARE VARIABLE IdPeriodo INTEGER;
  DECLARE VARIABLE Abertura DATE;
  DECLARE VARIABLE Fechamento DATE;
  DECLARE VARIABLE Id INTEGER;
  DECLARE VARIABLE DeData DATE;
  DECLARE VARIABLE AteData DATE;
BEGIN
  IdPeriodo = NULL;
  SELECT P.IdPeriodo, P.AberturaData, COALESCE(P.FechamentoData, P.AberturaData)
    FROM TRegPeriodo P
   WHERE P.Empresa = :AEmpresa
     AND P.IdPeriodo = :AIdPeriodo
     AND P.Status = 2
    PLAN (P INDEX (PK_TREGPERIODO))
    INTO :IdPeriodo, :Abertura, :Fechamento;

  Id = NULL;
  SELECT FIRST 1 P.IdPeriodo, P.AberturaData, P.FechamentoData
    FROM TRegPeriodo P
   WHERE P.Empresa = :AEmpresa
     AND P.Status = 2
     AND P.FechamentoData >= :AData
     AND P.AberturaData <= :AData
    PLAN (P ORDER IX_TREGPERIODO_FECHAMENTO)
   ORDER BY P.Empresa, P.Status, P.FechamentoData
    INTO :Id, :DeData, :AteData;
  IF (Id IS NOT NULL AND (IdPeriodo IS NULL OR DeData < Abertura)) THEN
  BEGIN
    IdPeriodo = Id;
    Abertura = DeData;
    Fechamento = AteData;
  END

  Id = NULL;
  SELECT FIRST 1 P.IdPeriodo, P.AberturaData
    FROM TRegPeriodo P
   WHERE P.Empresa = :AEmpresa
     AND P.Status = 2
     AND P.FechamentoData IS NULL
     AND P.AberturaData = :AData
    PLAN (P INDEX (IX_TREGPERIODO_FECHAMENTO))
    INTO :Id, :DeData;
  IF (Id IS NOT NULL AND (IdPeriodo IS NULL OR DeData < Abertura)) THEN
  BEGIN
    IdPeriodo = Id;
    Abertura = DeData;
    Fechamento = DeData;
  END

  IF (IdPeriodo IS NOT NULL) THEN
    EXCEPTION MOVIMENTOFECHADO USING (
      'lancamento de ' || COALESCE(CAST(AData AS VARCHAR(10)), '?') ||
      ', periodo ' || IdPeriodo || ' de ' || Abertura || ' a ' || Fechamento);
END^
COMMIT^
UPDATE OR INSERT INTO TGerVersaoEsquema (Sistema, Versao) VALUES ('SincronizadorSoltra', 2)
  MATCHING (Sistema)^
COMMIT^

/* Statistics of every index, on the rows there now. */
EXECUTE BLOCK AS
  DECLARE Indice VARCHAR(63);
BEGIN
  FOR SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0
        INTO :Indice DO
    EXECUTE STATEMENT 'SET STATISTICS INDEX "' || Indice || '"';
END^
COMMIT^

SET TERM ; ^
