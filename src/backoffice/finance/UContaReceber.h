#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backoffice/clients/UCliente.h"
#include "backoffice/costcentre/ULancamentoCentroCusto.h"
#include "backoffice/finance/UTipoDocumento.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntEventBus.h"

namespace norta {

// Month and year of reference; empty when either is 0.
struct TCompetencia {
    std::uint16_t Ano = 0;
    std::uint8_t Mes = 0;

    bool Vazia() const { return Ano == 0 || Mes == 0; }
    // "MM/YYYY"; empty text for an empty competence.
    std::string Texto() const;
    // Month, "/", year (the four characters after the "/"); without "/", the first two
    // characters as the month and the current year. A part that is no number reads as 0.
    static TCompetencia Le(std::string_view texto);
    // The competence Meses months later; an empty one stays empty.
    TCompetencia Avanca(int meses) const;
    bool operator==(const TCompetencia&) const = default;
};

class TContaReceber;

// One instalment of an account receivable (TRecParcela).
class TParcelaReceber : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TParcelaReceber, vnt::TActiveRecord);

    // A new instalment of the working company, collection agent 1.
    TParcelaReceber();
    // A new instalment of that value.
    explicit TParcelaReceber(vnt::Currency valor);
    // A new instalment of that value due on Vencimento.
    TParcelaReceber(vnt::TDateTime vencimento, vnt::Currency valor);
    // A new instalment of Conta (not owned).
    explicit TParcelaReceber(TContaReceber& conta);
    ~TParcelaReceber() override;

    // Empresa := the working company, IdPortador := 1, UltimoRecebimento := 0.
    void Initialize();
    // Reads the instalment Id with its document, client, interest and fine (nothing when it
    // holds that id). Throws vnt::ERecordNotFound "Parcela não encontrada (IdParcela: <id>)".
    virtual void LoadParcela(std::int32_t idParcela);
    // A new instalment loaded with Id; nullptr when there is none.
    static std::unique_ptr<TParcelaReceber> FindById(std::int32_t idParcela);
    // IdParcela from "TRecParcela_Gen" when 0, then UPDATE OR INSERT of the row by its key,
    // in one transaction with an enclosing save.
    void Save() override;
    // The columns of the joined read; an indexed instalment also reads its index's quotation.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // Reads the instalment again by its id.
    void Refresh() override;
    // "0000042-001/001": document id, instalment number and count, zero-padded.
    std::string ToString() const override;
    std::string GetTableName() const override { return "TRecParcela"; }
    // Empresa and IdParcela.
    vnt::TPrimaryKey GetPrimaryKey() const override;
    // Copies every field (not the document) into another TParcelaReceber.
    void AssignTo(vnt::TPersistentObject& dest) const override;

    // Nothing open and a value above 0. An instalment made in memory has nothing open.
    bool Quitada() const { return ValorPendente.Units() == 0 && Valor.Units() > 0; }
    // Juros + Multa.
    vnt::Currency JurosMulta() const { return Juros + Multa; }
    // JurosMulta + ValorPendente + the index correction.
    vnt::Currency ValorDevido() const;
    // The index correction of an indexed instalment (0 without a quotation).
    vnt::Currency CorrecaoIndice() const;
    bool Indexada() const { return IdIndice > 0 && PrecoReferencia > 0; }
    bool Cancelada() const { return Valido != "S"; }
    // Whole days from Vencimento to the server's now (negative before it).
    int DiasAtraso() const;
    // The server's date is before Vencimento.
    bool AVencer() const;

    // The owning document; one the instalment has not got is read by IdDocumento (and then
    // owned); nullptr when IdDocumento is 0 or names no document.
    TContaReceber* ContaReceber();
    // Points the instalment at Conta (not owned), freeing a document it owned.
    void SetContaReceber(TContaReceber* conta);

    std::int32_t Empresa = 0;
    std::int32_t IdParcela = 0;
    std::int32_t Parcela = 0;  // 0: down payment
    std::int32_t IdDocumento = 0;
    std::int32_t IdTipoDocumento = 0;
    std::int32_t IdCliente = 0;
    std::int32_t IdConveniado = 0;
    std::int32_t IdRegistro = 0;
    std::int32_t IdPedido = 0;
    std::int32_t IdImovelVenda = 0;
    std::int32_t IdPortador = 0;
    vnt::TDateTime Vencimento = 0;
    TCompetencia Competencia;
    vnt::Currency Valor;
    vnt::Currency ValorAtual;  // read only: open value with interest and fine
    vnt::Currency ValorBaixado;
    vnt::Currency ValorPendente;  // read only, kept by the database
    vnt::Currency ValorAjuste;
    vnt::Currency ValorOriginal;
    vnt::Currency BaixadoPorRenegociacao;
    vnt::Currency JurosAcumulado;
    vnt::Currency Juros;
    vnt::Currency Multa;
    vnt::TDateTime UltimoRecebimento = 0;
    bool Impresso = false;
    std::string NossoNumero;
    std::int32_t IdIndice = 0;
    double PrecoReferencia = 0;
    vnt::TDateTime DataReferencia = 0;
    double CotacaoAtual = 0;  // of an indexed instalment's index, 0 when none
    std::string Valido = "S";
    std::string SPC;
    std::string Documento;
    std::int32_t QtdeParcela = 0;
    vnt::TDateTime Emissao = 0;
    std::string Cliente;
    std::string Fantasia;

private:
    TContaReceber* conta_ = nullptr;
    std::unique_ptr<TContaReceber> contaPropria_;
};

// The instalments of one document (or of none).
class TParcelasReceber : public vnt::TActiveCollectionOf<TParcelaReceber> {
public:
    // A list of no document.
    TParcelasReceber() = default;
    // A list of Dono's instalments.
    explicit TParcelasReceber(TContaReceber* dono) : dono_(dono) {}

    std::string ClassName() const override { return "TParcelasReceber"; }
    TContaReceber* Dono() const { return dono_; }

    // Appends Parcela (taken from the pointer) pointed at the owner document; its index. An
    // instalment of another document is refused with -1 and left with the caller.
    int Add(std::unique_ptr<TParcelaReceber>& parcela);

private:
    TContaReceber* dono_ = nullptr;
};

// Posted on the process's event bus once a document is cancelled.
class TEventoCancelamentoContaReceber : public vnt::TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TEventoCancelamentoContaReceber, vnt::TEvent)
    explicit TEventoCancelamentoContaReceber(TContaReceber& conta) : Conta(conta) {}
    TContaReceber& Conta;
};

// An account receivable (TRecDocumento) with its instalments and its apportionment.
//
// State: new after construction; loaded after LoadByDocumento or LoadByIdDocumento. Save
// does not change it.
class TContaReceber : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TContaReceber, vnt::TActiveRecord);

    // A new document of the working company: type 1, origin 1, branch the company, emission
    // now, origin code "REC".
    TContaReceber();
    ~TContaReceber() override;

    // A document loaded by its number in the working company; nullptr when there is none.
    static std::unique_ptr<TContaReceber> FindByDocumento(const std::string& documento);
    // The same among the documents of that origin code only ("EXT"): another application's
    // document of the same number is not the one asked for.
    static std::unique_ptr<TContaReceber> FindByDocumento(const std::string& documento,
                                                          const std::string& origem);
    // A document loaded by its id; nullptr when there is none.
    static std::unique_ptr<TContaReceber> FindById(std::int32_t idDocumento);

    // Resets the document and reads the company's first document of that number; false when
    // there is none.
    bool LoadByDocumento(const std::string& documento);
    // The same among the documents of that origin code; the oldest when there are several.
    bool LoadByDocumento(const std::string& documento, const std::string& origem);
    // The same by id.
    bool LoadByIdDocumento(std::int32_t idDocumento);
    // Reads the document again by its id.
    void Refresh() override;
    // The columns of TRecDocumento of the current row (money rounded to four decimals).
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // Empresa and IdDocumento.
    vnt::TPrimaryKey GetPrimaryKey() const override;
    // Copies the fields, type, origin, client, instalments and apportionment into another
    // TContaReceber.
    void AssignTo(vnt::TPersistentObject& dest) const override;

    // A loaded document whose instalments are locked: one UPDATE of IdOrigem, IdFilial,
    // Documento, Complemento and Emissao. Otherwise the full save, all of it or nothing:
    // apportionment and planning rows of a stored document deleted, header, down payment,
    // instalments (at least one of the whole value when none was added; a shortened or
    // deleted instalment may not drop below what was settled on it) and apportionment rows.
    // On failure nothing stays written and the ids are put back. A document marked for
    // deletion is cancelled instead: marked invalid, the settlement of its down payment
    // cancelled, its apportionment and planning rows removed, TEventoCancelamentoContaReceber
    // posted; refused with vnt::EValidationError while an instalment is renegotiated or
    // settled. Throws vnt::EValidationError and vnt::VntException with the messages of the
    // refusals, and the database's errors.
    void Save() override;

    // IdTipo := Id; a type object already made is read with it.
    void SetIdTipo(std::int32_t id);
    // IdOrigem := Id and the origin object read with it.
    void SetIdOrigem(std::int32_t id);
    // The document type, read on first use.
    TTipoDocumento& TipoDocumento();
    // The origin, read on first use (and when IdOrigem changed).
    TOrigemDocumento& OrigemDocumento();
    // The client of IdCliente, read whenever its id differs from IdCliente.
    TCliente& Cliente();
    // IdCliente := Source's id, and the client taken as a copy of Source (nothing read).
    void AtribuiCliente(const TCliente& source);

    // The instalments, read from the database on first use when the document is stored.
    TParcelasReceber& Parcelas();
    // The instalments as last read from the database.
    TParcelasReceber& ParcelasGravadas();
    // The cost-centre and patrimony apportionment, based on Valor when first used.
    TLancamentosCentroCusto& CentrosCusto();
    TLancamentosCentroCusto& Patrimonios();

    // Takes an instalment of a value other than 0 as the next one (a zero one is dropped).
    void AddParcela(std::unique_ptr<TParcelaReceber> parcela);
    // One instalment per (due date, value) pair, each through AddParcela.
    void AddParcelas(const std::vector<std::pair<vnt::TDateTime, vnt::Currency>>& parcelas);

    // Whether a stored instalment was settled in part or has a collection ticket; computed on
    // first request for a loaded document unless it was set.
    bool ParcelasBloqueadas();
    void SetParcelasBloqueadas(bool valor);

    // Called with the document after every Save.
    std::function<void(TContaReceber&)> AposGravar;

    std::int32_t Empresa = 0;
    std::int32_t IdDocumento = 0;
    std::int32_t IdCliente = 0;
    std::int32_t IdTipo = 1;
    std::int32_t IdOrigem = 1;
    std::int32_t IdFilial = 0;
    std::int32_t IdImovelVenda = 0;
    std::int32_t IdPedido = 0;
    std::int32_t IdRegistro = 0;
    std::int32_t IdConveniado = 0;
    std::int32_t IdRegistroForma = 0;  // written on insert only when above 0
    std::string Documento;
    std::string Complemento;
    std::string Detalhe;  // read only
    vnt::TDateTime Emissao = 0;
    vnt::Currency Valor;
    vnt::Currency Valor_entrada;
    std::int32_t QtdeParcela = 0;
    std::string Origem = "REC";
    bool Valido = true;
    std::int32_t IdIndice = 0;          // read only
    vnt::TDateTime DataReferencia = 0;  // read only
    double PrecoReferencia = 0;         // read only
    TCompetencia Competencia;

private:
    void Cancela();
    bool CarregaPor(const std::string& condicao, const std::function<void(vnt::IQuery&)>& params);
    void LeParcelas();
    void LeParcelasGravadas();
    void GravaCabecalho(bool novo);
    void GravaEntrada(bool novo);
    void GravaParcelas(bool novo);
    void GravaRateio();
    void Reinicia();

    std::unique_ptr<TTipoDocumento> tipo_;
    std::unique_ptr<TOrigemDocumento> origem_;
    std::unique_ptr<TCliente> cliente_;
    std::unique_ptr<TParcelasReceber> parcelas_;
    std::unique_ptr<TParcelasReceber> gravadas_;
    std::unique_ptr<TLancamentosCentroCusto> centros_;
    std::unique_ptr<TLancamentosCentroCusto> patrimonios_;
    int bloqueadas_ = -1;  // -1 not known yet
    bool parcelasLidas_ = false;
};

}  // namespace norta
