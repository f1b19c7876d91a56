#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backoffice/clients/UEnderecosCliente.h"
#include "backoffice/core/UEndereco.h"
#include "backoffice/fiscal/UContribuinte.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntEventBus.h"

namespace norta {

class TCliente;

// A person's identity document.
struct TRG {
    std::string Numero;
    std::string Orgao;
    vnt::TDateTime DataExpedicao = 0;
};

// A client's credit limit.
struct TLimiteCredito {
    std::string Tipo;  // "UNICO" and the like
    vnt::TDateTime Vencimento = 0;
    double Valor = 0;
    std::int32_t ChequeQuantidade = 0;
};

// A contact person of a client (the client's contact or its seller).
class TContato {
public:
    explicit TContato(TCliente* cliente = nullptr) : cliente_(cliente) {}

    std::string Celular;
    std::string Nome;
    std::string Telefone;
    std::string Email;
    std::string FoneComercial;

    TCliente* Cliente() const { return cliente_; }
    // Empties the five texts.
    void Clear();

private:
    TCliente* cliente_;
};

// A client's id, display name and document.
struct TClienteRec {
    std::int32_t IdCliente = 0;
    std::string Nome;
    std::string CpfCnpj;
};

// Published on the in-process bus after a client was saved; the other objects of the same
// client take its values.
class TClienteAtualizado : public vnt::TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TClienteAtualizado, vnt::TEvent);
    explicit TClienteAtualizado(const TCliente& cliente) : Cliente(&cliente) {}
    const TCliente* Cliente;
};

// A client: a person of the registry (TGerPessoa, read through the view VCliente) with its
// settings for the working company (TRecClienteEmpresa), its addresses
// (TRecClienteEndereco) and, when used, its taxpayer profile (TFisContribuinte).
//
// State: new after construction; loaded after Load, LoadByCpfCnpj or Save. Every object is
// subscribed to the in-process event bus from construction to destruction, so saving one
// client refreshes every other live object of the same client.
class TCliente : public vnt::TActiveRecord, public vnt::IEventHandler {
public:
    VNT_DECLARE_RECORD_CLASS(TCliente, vnt::TActiveRecord);

    // The select of Load; %d is the id.
    static constexpr const char* SqlLoad = "SELECT * FROM VCliente WHERE IdCliente=%d";

    // A new client with the defaults of a new registration.
    TCliente();
    // A new client with Nome and Fantasia := Nome and CpfCnpj := the letters and digits of
    // Documento; a legal person when Documento has more than 11 characters.
    TCliente(const std::string& nome, const std::string& documento);
    ~TCliente() override;

    // A new client loaded with Id; nullptr when there is none. Throws the database's errors.
    static std::unique_ptr<TCliente> FindById(std::int32_t id);
    // The client of a valid CPF or CNPJ, or else of the id the text reads as (0 when it is no
    // number); nullptr when none is found. Throws the database's errors.
    static std::unique_ptr<TCliente> FindByDocumento(const std::string& documento);
    // Everything Save would write (in the form it is stored) but the update time and user:
    // equal before and after a change means Save would change nothing. Reads the stored
    // addresses of a loaded client first.
    std::string Retrato();
    // Matricula as Save stores it (code page, column length, double quotes as blanks).
    static std::string MatriculaGravada(const std::string& matricula);
    // The person whose Matricula equals Matricula (as it would be stored); when none, the
    // client of FindByDocumento(Documento); 0 when neither finds one. Throws the database's
    // errors.
    static std::int32_t GetIdByMatricula(const std::string& matricula,
                                         const std::string& documento = {});

    // Nothing for 0 or the id held. Otherwise Clear and read the client Id from VCliente,
    // its cost centre of the working company and its addresses; loaded. Throws
    // vnt::ERecordNotFound "Cliente <id> não encontrado!" (the client is left new and
    // empty).
    void Load(std::int32_t id) override;
    // Clear, then reads the client whose stored document equals the letters and digits of
    // Documento; false (nothing read) when there is none or the document is empty.
    bool LoadByCpfCnpj(const std::string& documento);
    // Reads the client's columns from the current row of VCliente (all must exist; CpfCnpj
    // formatted as a CPF or CNPJ by its number of digits), its cost centre of the working
    // company and its addresses (a loaded client from TRecClienteEndereco, a new one from the
    // same row).
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // In one transaction: Validate (vnt::EValidationError with the messages, nothing
    // written), the person row (a new client under GetNextId), the details, the working
    // company's row and the addresses (deleted and inserted again). Then loaded, and
    // TClienteAtualizado is published. On failure nothing stays written, the id and the
    // state are put back and the error propagates (vnt::ERecordNotFound when the row to
    // update is gone). Texts are stored limited to what the database can hold.
    void Save() override;
    // Clears Errors, then: a legal person with a state registration must have one valid for
    // the main address's state (code 1, "IE: " + the validator's message) and, unless it is
    // "ISENTO", be a taxpayer (code 2); with CliImpedeCpfCnpjDuplicado, no other person may
    // hold the same document (code 3). True when no error was found.
    bool Validate() override;
    // "Cliente <Nome> (ID: <IdCliente>)".
    std::string ToString() const override;
    // Copies every field, the addresses, contacts and details included (the document
    // reduced to letters and digits), into another TCliente. Throws vnt::EAssertionFailed
    // "Assertion failure (Clientes/UCliente)" for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;
    // IdPessoa = IdCliente.
    vnt::TPrimaryKey GetPrimaryKey() const override;

    // The main address; a loaded client's addresses are read first when they were read for
    // another client (or never).
    virtual TEndereco& Endereco();
    // The addresses, read as for Endereco.
    virtual TEnderecosCliente& Enderecos();
    // IdCliente when it is set and free; otherwise IdCliente := the largest IdPessoa + 1.
    // Returns IdCliente.
    virtual std::int32_t GetNextId();
    // The values a client gets before it is read (parameters of the working company
    // included); InscricaoEstadual, CNAE, Usuario and the other flags are kept.
    virtual void Clear();

    TContato& Contato() { return contato_; }
    TContato& Vendedor() { return vendedor_; }
    // The taxpayer profile, read on first access (new values when there is no row).
    TContribuinte& Contribuinte();

    // InscricaoEstadual := Texto trimmed; IndIEDest := 2 when empty, 1 for ISENTO (letter
    // case ignored), 0 otherwise.
    void SetInscricaoEstadual(const std::string& texto);
    // Nome, followed by " (Fantasia)" when Fantasia is set and differs from Nome.
    std::string NomeExibicao() const;
    TClienteRec ToClienteRec() const;

    // vnt::IEventHandler: takes the values of another TCliente of the same id that was
    // saved.
    void Handle(vnt::TEvent& event) override;

    std::int32_t IdCliente = 0;
    std::string Matricula;
    bool Ativo = true;
    std::uint8_t Pessoa = 1;  // 1 natural person ("F"), 0 legal person ("J")
    std::string Nome;
    std::string Fantasia;
    std::string CpfCnpj;
    std::string DocIdentificacao;
    TRG RG;
    std::string InscricaoEstadual;
    std::string InscProdutor;
    std::string InscMunicipal;
    std::string IdEstrangeiro;
    std::string Obs;
    vnt::TDateTime DataCadastro = 0;
    vnt::TDateTime DataAtualizacao = 0;
    vnt::Currency Mensalidade;
    std::string CNAE;
    std::uint8_t RegimeTributario = 1;  // 0 or 1
    std::uint8_t IndIEDest = 2;         // 0 taxpayer ("1"), 1 exempt ("2"), 2 non-taxpayer ("9")
    bool Cliente = true;
    bool Conveniada = false;
    std::int32_t IdClassificacao = 0;
    std::int32_t IdRegiao = 0;
    std::int32_t IdCentroCusto = 0;
    TLimiteCredito Limite;
    double CreditoSaldo = 0;
    bool CondicaoEspecifica = false;
    std::int32_t IdCondicao = 0;
    bool VendedorEspecifico = false;
    std::int32_t IdComissionado = 0;
    bool FormaConvenio = false;
    bool FormaCrediario = false;
    bool FormaCartao = false;
    bool FormaCheque = false;
    bool GeraComissao = false;
    bool ClubeDesconto = false;
    bool AcrescimoNaVenda = false;
    vnt::Currency AcrescimoNaVendaValor;
    double DescontoAplicar = 0;
    bool DescontoNaVenda = false;
    vnt::Currency DescontoNaVendaValor;
    std::string Usuario;
    bool PreCadastro = false;

protected:
    // Run inside the save's transaction after the addresses were written (nothing here).
    virtual void AposGravarEnderecos() {}
    // Run with the builder holding the person row, before it is executed (nothing here).
    virtual void AntesDeGravarPessoa(vnt::TQueryBuilder&) {}

private:
    void GravaPessoa();
    // The person's columns but the update time and user.
    void AdicionaValoresPessoa(vnt::TQueryBuilder& b);
    void GravaEmpresa();

    TEnderecosCliente enderecos_;
    TContato contato_{this};
    TContato vendedor_{this};
};

}  // namespace norta
