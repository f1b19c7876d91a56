/*
 * Loads, validates and stores a client: a TGerPessoa row, its cost centre per company in
 * TRecClienteEmpresa, and its addresses. Load and LoadByCpfCnpj choose the row, and
 * LoadFromDataSet copies its columns and then fetches the per-company row and the addresses. Save
 * validates first, then writes the person row, details, company row and addresses in one atomic
 * save. Afterwards it posts a TClienteAtualizado event. Each client subscribes to that event, and
 * Handle copies a saved client of the same type and id over itself through AssignTo. Loading and
 * saving need a current company, and Clear reads several parameters.
 */
#include "backoffice/clients/UCliente.h"

#include <charconv>
#include <typeinfo>

#include "backoffice/clients/UPessoa.h"
#include "backoffice/core/UEmpresa.h"
#include "backoffice/core/UParametros.h"
#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/core/UUsuario.h"
#include "backoffice/fiscal/UDocumentos.h"
#include "backoffice/fiscal/UInscricaoEstadual.h"
#include "foundation/VntException.h"
#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntTableMetadata.h"

namespace norta {

namespace {

constexpr const char* kSource = "Clientes/UCliente";
constexpr const char* kTabela = "TGerPessoa";
constexpr const char* kNaoEncontrado = "Cliente %d não encontrado!";
constexpr const char* kSelectPorDocumento = "SELECT * FROM VCliente WHERE CPFCNPJ = '%s' ";
constexpr const char* kSelectEmpresa =
    "SELECT * FROM TRecClienteEmpresa WHERE Empresa=%d AND IdCliente = %d ";
constexpr const char* kSelectMatricula = "SELECT IdPessoa FROM TGerPessoa WHERE Matricula=:id";
constexpr const char* kSelectDuplicado = "SELECT IdPessoa, Nome FROM TGerPessoa WHERE CPFCNPJ='%s'";
constexpr const char* kIdOcupado = "SELECT 1 FROM TGerPessoa WHERE IdPessoa=%d";
constexpr const char* kErroContribuinte =
    "Cliente com Inscrição Estadual deve ser definido como CONTRIBUINTE!";

// Throws when no current company is set; LoadFromDataSet and GravaEmpresa call this, so loading or
// saving a client fails without a company.
std::int32_t EmpresaCodigo() {
    if (EmpresaAtual == nullptr) throw vnt::VntException("Empresa atual não definida!");
    return EmpresaAtual->Codigo();
}

// "1", "2", "9" for taxpayer, exempt, non-taxpayer; and back (anything else: non-taxpayer).
std::string IndIEDestTexto(std::uint8_t ind) {
    switch (ind) {
        case 0:
            return "1";
        case 1:
            return "2";
        // Any value above 1, not only 2, is written as "9"; with the reverse below, 0, 1 and 2
        // round-trip as "1", "2", "9".
        default:
            return "9";
    }
}
std::uint8_t IndIEDestDoTexto(const std::string& texto) {
    if (texto == "1") return 0;
    if (texto == "2") return 1;
    return 2;
}

// Delphi's StrToIntDef(Texto, 0): leading blanks allowed, nothing after the number.
std::int32_t InteiroOuZero(const std::string& texto) {
    const std::string t = vnt::TrimLeft(texto);
    std::int32_t valor = 0;
    const char* inicio = t.data();
    // A leading plus is skipped because from_chars rejects it: "  +12" gives 12, while "12 " gives
    // 0 because the parse must reach the end, and empty or out-of-range text also gives 0.
    if (!t.empty() && t[0] == '+') ++inicio;
    const auto [fim, erro] = std::from_chars(inicio, t.data() + t.size(), valor);
    return (erro == std::errc() && fim == t.data() + t.size()) ? valor : 0;
}

// The CPF or CNPJ of a stored document, by its number of digits.
std::string FormataDocumentoLido(const std::string& documento) {
    const std::string digitos = SomenteDigitos(documento);
    if (digitos.size() == 11) return FormataCpf(digitos);
    if (digitos.size() == 14) return FormataCnpj(digitos);
    // Any other length, including empty, is returned as read, not reduced to digits.
    return documento;
}

// Only exactly "S" is true; "s", "N", a blank or NULL read as false.
bool Flag(const vnt::IQuery& q, std::string_view coluna) {
    return q.FieldByName(coluna).AsString() == "S";
}

}  // namespace

// Clears all five fields; TCliente::Clear uses this for the salesperson but clears only the
// contact's name and phone.
void TContato::Clear() {
    Celular.clear();
    Nome.clear();
    Telefone.clear();
    Email.clear();
    FoneComercial.clear();
}

// IdPessoa is the key column, held in IdCliente, with a max-plus-one id strategy.
void TCliente::DescribeClass(vnt::TRecordClassBuilder<TCliente>& c) {
    c.Table(kTabela).Id("IdPessoa", &TCliente::IdCliente, vnt::TIdStrategy::MaxPlusOne);
}

// The subscription made here is dropped in the destructor; it lets Handle keep this object in step
// with saves made through other TCliente objects.
TCliente::TCliente() {
    DataCadastro = vnt::Now();
    DataAtualizacao = DataCadastro;
    if (UsuarioAtual != nullptr) Usuario = UsuarioAtual->Nome;
    vnt::EventBus().Subscribe(this, {&TClienteAtualizado::StaticClass()});
}

TCliente::TCliente(const std::string& nome, const std::string& documento) : TCliente() {
    Nome = nome;
    Fantasia = nome;
    CpfCnpj = SomenteLetrasEDigitos(documento);
    // The person type is chosen by the length in characters of the document as passed. CpfCnpj
    // keeps only its letters and digits.
    if (vnt::Utf8Length(documento) > 11) Pessoa = pessoaJuridica;
}

TCliente::~TCliente() {
    vnt::EventBus().Unsubscribe(this);
}

// An id of 0 is never looked up: Load returns at once and a new, empty client comes back, not
// null.
std::unique_ptr<TCliente> TCliente::FindById(std::int32_t id) {
    auto cliente = std::make_unique<TCliente>();
    try {
        // For a missing row, Load sets IdCliente back to 0 before throwing; the handler uses that
        // to tell this case from a not-found raised after the row was read.
        cliente->Load(id);
    } catch (const vnt::ERecordNotFound&) {
        // Only a missing client means "none"; a missing city of a stored client is an error.
        if (cliente->IdCliente != 0) throw;
        return nullptr;
    }
    return cliente;
}

// A valid CPF or CNPJ is searched by document. Anything else is read as a client number, so "abc"
// becomes 0 and Load does nothing. A document with no stored match leaves IdCliente at 0 too, and
// both end in null.
std::unique_ptr<TCliente> TCliente::FindByDocumento(const std::string& documento) {
    auto cliente = std::make_unique<TCliente>();
    try {
        if (CpfValido(documento) || CnpjValido(documento))
            cliente->LoadByCpfCnpj(documento);
        else
            cliente->Load(InteiroOuZero(documento));
    } catch (const vnt::ERecordNotFound&) {
        if (cliente->IdCliente != 0) throw;
        return nullptr;
    }
    if (cliente->IdCliente == 0) return nullptr;
    return cliente;
}

// Gives the registration number in the form StoredTextOf yields for TGerPessoa.Matricula, which is
// the form the lookup compares against.
std::string TCliente::MatriculaGravada(const std::string& matricula) {
    const vnt::TBorrowedConnection conexao;
    return vnt::StoredTextOf(*conexao, kTabela, "Matricula", matricula);
}

std::int32_t TCliente::GetIdByMatricula(const std::string& matricula,
                                        const std::string& documento) {
    vnt::IQueryPtr q = vnt::NewQuery();
    const std::string chave = MatriculaGravada(matricula);
    q->SetSQL(kSelectMatricula);
    q->ParamByName("id").SetAsString(chave);
    q->Open();
    const std::int32_t id = q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
    q->Close();
    // The document is tried only when the registration number finds no positive id and a non-blank
    // document is given. The result is 0 when neither finds a client.
    if (id > 0 || vnt::Trim(documento).empty()) return id;
    const auto cliente = FindByDocumento(documento);
    return cliente != nullptr ? cliente->IdCliente : id;
}

void TCliente::Load(std::int32_t id) {
    // An id already loaded is not read again, so calling Load twice with the same id does not
    // refresh the object.
    if (id == 0 || id == IdCliente) return;
    TActiveRecord::Load(id);
    // Clear sets IdCliente to 0, so the id and state are set after it.
    Clear();
    IdCliente = id;
    // Set before LoadFromDataSet so that it takes the branch that loads all addresses by client
    // id.
    State = rsPersisted;
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(vnt::FormatStr(SqlLoad, id));
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        // Left as a new client: a later Load of the same id must look again.
        IdCliente = 0;
        State = rsNew;
        throw vnt::ERecordNotFound(vnt::FormatStr(kNaoEncontrado, id));
    }
    LoadFromDataSet(q);
    FreeQuery();
}

// Returns false when the stored form of the document is empty, leaving the object untouched. It
// also returns false when no row matches; the object has then been cleared.
bool TCliente::LoadByCpfCnpj(const std::string& documento) {
    // Compared as Save stores it: an over-long key would be refused by the index.
    const std::string doc =
        vnt::StoredTextOf(Connection(), kTabela, "CPFCNPJ", SomenteLetrasEDigitos(documento));
    if (doc.empty()) return false;
    Clear();
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(vnt::FormatStr(kSelectPorDocumento, doc));
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        return false;
    }
    // Persisted before LoadFromDataSet so that the addresses are loaded by client id, as in Load.
    State = rsPersisted;
    IdCliente = q.FieldByName("IDCLIENTE").AsInteger();
    LoadFromDataSet(q);
    FreeQuery();
    return true;
}

// Copies every column of the current row and then reads the client's cost centre for the current
// company. When State is rsNew, only the principal address comes from the same row; otherwise all
// addresses are loaded by client.
void TCliente::LoadFromDataSet(const vnt::IQuery& q) {
    IdCliente = q.FieldByName("IdCliente").AsInteger();
    Matricula = q.FieldByName("Matricula").AsString();
    Ativo = Flag(q, "Ativo");
    Pessoa = q.FieldByName("Pessoa").AsString() == "F" ? pessoaFisica : pessoaJuridica;
    Nome = q.FieldByName("Nome").AsString();
    Fantasia = q.FieldByName("Fantasia").AsString();
    CpfCnpj = FormataDocumentoLido(q.FieldByName("CpfCnpj").AsString());
    DocIdentificacao = q.FieldByName("DocIdentificacao").AsString();
    // RGIE feeds both the RG number (digits only, "12.345.678" gives "12345678") and the state
    // registration as stored. AdicionaValoresPessoa writes back one of them by person type.
    const std::string rgie = q.FieldByName("RGIE").AsString();
    RG.Numero = vnt::Trim(SomenteDigitos(rgie));
    // Assigned directly, not through SetInscricaoEstadual, so IndIEDest comes from its own column
    // and is not recomputed.
    InscricaoEstadual = rgie;
    RG.Orgao = q.FieldByName("OrgaoExpedidor").AsString();
    RG.DataExpedicao = q.FieldByName("data_expedicao_doc").AsDateTime();
    InscProdutor = q.FieldByName("InscProdutor").AsString();
    InscMunicipal = q.FieldByName("InscMunicipal").AsString();
    IdEstrangeiro = q.FieldByName("IdEstrangeiro").AsString();
    Obs = q.FieldByName("Obs").AsString();
    DataCadastro = q.FieldByName("DataCadastro").AsDateTime();
    DataAtualizacao = q.FieldByName("DataAtualizacao").AsDateTime();
    Mensalidade = q.FieldByName("Mensalidade").AsCurrency();
    CNAE = q.FieldByName("CNAE").AsString();
    // Only "1" reads as 1; any other text reads as 0, and AdicionaValoresPessoa writes "1" or "0"
    // back.
    RegimeTributario = q.FieldByName("RegimeTributario").AsString() == "1" ? 1 : 0;
    IndIEDest = IndIEDestDoTexto(q.FieldByName("indIEDest").AsString());
    contato_.Nome = q.FieldByName("Contato").AsString();
    contato_.Telefone = q.FieldByName("ContatoFone").AsString();
    vendedor_.Nome = q.FieldByName("VendedorNome").AsString();
    vendedor_.FoneComercial = q.FieldByName("VendedorFoneCom").AsString();
    vendedor_.Telefone = q.FieldByName("VendedorFoneRes").AsString();
    vendedor_.Celular = q.FieldByName("VendedorFoneCel").AsString();
    vendedor_.Email = q.FieldByName("VendedorEmail").AsString();
    Cliente = Flag(q, "Cliente");
    Conveniada = Flag(q, "Conveniada");
    IdClassificacao = q.FieldByName("IdClassificacao").AsInteger();
    IdRegiao = q.FieldByName("IdRegiao").AsInteger();
    Limite.Tipo = q.FieldByName("Limite").AsString();
    Limite.Vencimento = q.FieldByName("LimiteVcto").AsDateTime();
    Limite.Valor = q.FieldByName("LimiteValor").AsFloat();
    Limite.ChequeQuantidade = q.FieldByName("ChequeQuantidade").AsInteger();
    CreditoSaldo = q.FieldByName("CreditoSaldo").AsFloat();
    CondicaoEspecifica = Flag(q, "CondicaoEspecifica");
    IdCondicao = q.FieldByName("IdCondicao").AsInteger();
    VendedorEspecifico = Flag(q, "VendedorEspecifico");
    IdComissionado = q.FieldByName("IdComissionado").AsInteger();
    FormaConvenio = Flag(q, "FormaConvenio");
    FormaCrediario = Flag(q, "FormaCrediario");
    FormaCartao = Flag(q, "FormaCartao");
    FormaCheque = Flag(q, "FormaCheque");
    GeraComissao = Flag(q, "GeraComissao");
    ClubeDesconto = Flag(q, "ClubeDesconto");
    AcrescimoNaVenda = Flag(q, "AcrescimoNaVenda");
    AcrescimoNaVendaValor =
        vnt::Currency::FromDouble(q.FieldByName("AcrescimoNaVendaValor").AsFloat());
    DescontoAplicar = q.FieldByName("DescontoAplicar").AsFloat();
    DescontoNaVenda = Flag(q, "DescontoNaVenda");
    DescontoNaVendaValor =
        vnt::Currency::FromDouble(q.FieldByName("DescontoNaVendaValor").AsFloat());
    Usuario = q.FieldByName("Usuario").AsString();
    PreCadastro = Flag(q, "PreCadastro");

    vnt::IQueryPtr empresa = vnt::NewQuery(&Connection());
    empresa->OpenSQL(vnt::FormatStr(kSelectEmpresa, EmpresaCodigo(), IdCliente));
    // Without a row for this client and company, IdCentroCusto keeps its value; Load and
    // LoadByCpfCnpj have set it to 0 through Clear.
    if (!empresa->IsEmpty()) IdCentroCusto = empresa->FieldByName("IdCentroCusto").AsInteger();
    empresa->Close();

    if (State == rsNew) {
        TEndereco& principal = enderecos_.Principal();
        principal.Clear();
        principal.LoadFromDataSet(q);
    } else {
        // The row was read again: so are its addresses.
        enderecos_.IdCliente = 0;
        enderecos_.LoadByCliente(IdCliente);
    }
    LoadedFromDataSet = true;
}

// Resets to the defaults of a new client: natural person, non-taxpayer (2), "UNICO" credit limit.
// The default city, the specific condition and the payment forms come from parameters, read again
// on each call. Fields not set here, such as Ativo, Cliente, InscricaoEstadual, CNAE,
// RegimeTributario, PreCadastro and Usuario, keep their values.
void TCliente::Clear() {
    Pessoa = pessoaFisica;
    Nome.clear();
    Fantasia.clear();
    CpfCnpj.clear();
    DocIdentificacao = "RG/IE";
    RG = TRG{};
    IndIEDest = 2;
    InscProdutor.clear();
    InscMunicipal.clear();
    IdEstrangeiro.clear();
    Matricula.clear();
    Obs.clear();
    enderecos_.Clear();
    IdCliente = 0;
    IdClassificacao = 0;
    IdRegiao = 0;
    IdCentroCusto = 0;
    vendedor_.Clear();
    contato_.Nome.clear();
    contato_.Telefone.clear();
    Limite = TLimiteCredito{"UNICO", 0, 0, 0};
    CreditoSaldo = 0;
    // After enderecos_.Clear, so the default city lands on the cleared principal address.
    enderecos_.Principal().SetIdCidade(Parametro(TParametroEnum::GerIdCidadePadrao).AsInteger());
    DescontoNaVenda = false;
    DescontoNaVendaValor = vnt::Currency();
    DescontoAplicar = 0;
    AcrescimoNaVenda = false;
    AcrescimoNaVendaValor = vnt::Currency();
    CondicaoEspecifica = Parametro(TParametroEnum::RecCondicaoEspecifica).AsBoolean();
    // The condition id is taken from the parameters only when the specific condition is on;
    // otherwise it is 0.
    IdCondicao =
        CondicaoEspecifica ? Parametro(TParametroEnum::RecIdCondicaoEspecifica).AsInteger() : 0;
    VendedorEspecifico = false;
    IdComissionado = 0;
    GeraComissao = true;
    Conveniada = false;
    ClubeDesconto = false;
    Mensalidade = vnt::Currency();
    FormaCheque = Parametro(TParametroEnum::CliCompraNoCheque).AsBoolean();
    FormaCartao = Parametro(TParametroEnum::CliCompraNoCartao).AsBoolean();
    FormaConvenio = Parametro(TParametroEnum::CliCompraNoConvenio).AsBoolean();
    FormaCrediario = Parametro(TParametroEnum::CliCompraNoCrediario).AsBoolean();
}

TEndereco& TCliente::Endereco() {
    return Enderecos().Principal();
}

// A persisted client with an id asks the list to load by client on every call. Endereco() goes
// through here too, so reading the principal address can reach the database.
TEnderecosCliente& TCliente::Enderecos() {
    if (State == rsPersisted && IdCliente != 0) enderecos_.LoadByCliente(IdCliente);
    return enderecos_;
}

TContribuinte& TCliente::Contribuinte() {
    return Details().GetDetail<TContribuinte>(GetPrimaryKey());
}

// Keeps a preset IdCliente when no row holds it; otherwise, and whenever it is 0, takes the next
// id from GetProximoIdMax. For example, a preset 57 that is free stays 57.
std::int32_t TCliente::GetNextId() {
    bool ocupado = true;
    if (IdCliente != 0) {
        vnt::IQuery& q = Query();
        q.Close();
        q.OpenSQL(vnt::FormatStr(kIdOcupado, IdCliente));
        ocupado = !q.IsEmpty();
        q.Close();
    }
    if (ocupado) IdCliente = GetProximoIdMax(kTabela, "IdPessoa", 0);
    return IdCliente;
}

// An empty text gives 2 (non-taxpayer), "ISENTO" as SameText matches it gives 1 (exempt), and
// anything else gives 0 (taxpayer).
void TCliente::SetInscricaoEstadual(const std::string& texto) {
    InscricaoEstadual = vnt::Trim(texto);
    if (InscricaoEstadual.empty())
        IndIEDest = 2;
    else if (vnt::SameText(InscricaoEstadual, "ISENTO"))
        IndIEDest = 1;
    else
        IndIEDest = 0;
}

// Clears and collects three errors. Error 1 is an IE invalid for the principal address's state;
// error 2 is an IE other than "ISENTO" without taxpayer status; both are checked only for a legal
// person with an IE. Error 3 is a document already stored when the parameter forbids duplicates.
// Returns true when no error was added.
bool TCliente::Validate() {
    Errors().Clear();
    if (Pessoa == pessoaJuridica && !InscricaoEstadual.empty()) {
        const std::string erro = ValidaInscricaoEstadual(InscricaoEstadual, Endereco().Cidade().UF);
        if (!erro.empty()) Errors().Add(1, "IE: " + erro);
        if (InscricaoEstadual != "ISENTO" && IndIEDest != 0) Errors().Add(2, kErroContribuinte);
    }
    const std::string documento =
        vnt::StoredTextOf(Connection(), kTabela, "CPFCNPJ", SomenteLetrasEDigitos(CpfCnpj));
    // A document whose stored form is empty skips the duplicate check, so clients without a
    // document may repeat.
    if (!documento.empty() && Parametro(TParametroEnum::CliImpedeCpfCnpjDuplicado).AsBoolean()) {
        vnt::IQueryPtr q = vnt::NewQuery(&Connection());
        q->OpenSQL(vnt::FormatStr(kSelectDuplicado, documento));
        if (!q->IsEmpty()) {
            const std::int32_t id = q->FieldByName("IdPessoa").AsInteger();
            // A new client clashes with any match; a stored one only with a different id. The id
            // is padded to six digits, so 42 shows as "000042".
            if (State == rsNew || id != IdCliente)
                Errors().Add(3,
                             "Cliente já cadastrado !!!\r\nCódigo..:" + vnt::FormatStr("%.6d", id) +
                                 "\r\nNome....:" + q->FieldByName("Nome").AsString() +
                                 "\r\nCPF/CNPJ:" + CpfCnpj);
        }
        q->Close();
    }
    return Errors().IsEmpty();
}

void TCliente::Save() {
    // Throws before anything is written, carrying the errors Validate collected.
    if (!Validate()) throw vnt::EValidationError(Errors());
    // Only new or persisted clients are written; any other state goes straight to persisted and
    // still posts the event.
    if (State == rsNew || State == rsPersisted) {
        // A loaded client whose addresses were never read must not write empty ones over them.
        Enderecos();
        vnt::TAtomicSave::Run(Connection(), [this] {
            // Rolled back: the object must not keep an id that was never stored.
            RememberStateAndId();
            vnt::TAtomicSave::RememberValue(this, enderecos_.IdCliente);
            vnt::TAtomicSave::RememberValue(this, DataAtualizacao);
            vnt::TAtomicSave::RememberValue(this, Usuario);
            if (UsuarioAtual != nullptr) Usuario = UsuarioAtual->Nome;
            // The person row goes first because, for a new client, it picks the id that the
            // details, the company row and the addresses are then written under.
            GravaPessoa();
            if (HasDetails()) Details().SaveAll(GetPrimaryKey());
            GravaEmpresa();
            enderecos_.IdCliente = IdCliente;
            enderecos_.Save();
            AposGravarEnderecos();
        });
        FreeQuery();
    }
    // Validated once above: the base's Save would only validate again and ignore the result.
    State = rsPersisted;
    // Posted after the atomic save, so other live clients with this id copy the saved state
    // through Handle.
    vnt::EventBus().Post(std::make_unique<TClienteAtualizado>(*this));
}

// A persisted client is updated by IdPessoa; any other state gets an id from GetNextId and an
// insert. DataAtualizacao is taken from the server's clock. AntesDeGravarPessoa runs after the
// standard values, so it sees them all before the statement runs.
void TCliente::GravaPessoa() {
    vnt::TQueryBuilder& b = QueryBuilder();
    if (State == rsPersisted) {
        b.NewStatement(vnt::qkUpdate, kTabela, vnt::FormatStr("WHERE IdPessoa=%d ", IdCliente));
    } else {
        GetNextId();
        b.NewStatement(vnt::qkInsert, kTabela);
        b.AddValue("IdPessoa", IdCliente);
    }
    DataAtualizacao = vnt::ServerNow();
    b.AddValue("DataAtualizacao", vnt::TVariant::FromDateTime(DataAtualizacao));
    b.AddValue("Usuario", Usuario);
    AdicionaValoresPessoa(b);
    AntesDeGravarPessoa(b);
    b.Execute();
    // An update that reaches no row would drop the changes without a word.
    if (State == rsPersisted && b.RowsAffected() == 0)
        throw vnt::ERecordNotFound(vnt::FormatStr(kNaoEncontrado, IdCliente));
}

void TCliente::AdicionaValoresPessoa(vnt::TQueryBuilder& b) {
    TEndereco& e = Endereco();
    // Trimmed as the builder will write it (a double quote becomes a blank), so that the
    // stored name reads back the same.
    const std::string nome = vnt::Trim(vnt::ReplaceAll(Nome, "\"", " "));
    // Any value other than natural person is written as legal person.
    b.AddValue("Pessoa", LetraDaPessoa(Pessoa == pessoaFisica ? pessoaFisica : pessoaJuridica));
    b.AddValue("Nome", nome.empty() ? std::string("NAO IDENTIFICADO") : nome);
    b.AddValue("Fantasia", Fantasia);
    b.AddValue("Matricula", Matricula);
    b.AddValue("CPFCNPJ", SomenteLetrasEDigitos(CpfCnpj));
    b.AddValue("DocIdentificacao", DocIdentificacao);
    // One column holds the RG of a natural person or the state registration of a legal one.
    b.AddValue("RGIE", Pessoa == pessoaFisica ? RG.Numero : InscricaoEstadual);
    b.AddValue("OrgaoExpedidor", RG.Orgao);
    b.AddValue("InscProdutor", InscProdutor);
    b.AddValue("InscMunicipal", InscMunicipal);
    b.AddValue("IdEstrangeiro", IdEstrangeiro);
    b.AddValue("Obs", Obs);
    b.AddValue("Ativo", Ativo);
    b.AddValue("PreCadastro", PreCadastro);
    b.AddValue("CNAE", CNAE);
    b.AddValue("RegimeTributario", std::string(RegimeTributario == 1 ? "1" : "0"));
    b.AddValue("indIEDest", IndIEDestTexto(IndIEDest));
    b.AddValue("VendedorNome", vendedor_.Nome);
    b.AddValue("VendedorFoneCom", vendedor_.FoneComercial);
    b.AddValue("VendedorFoneRes", vendedor_.Telefone);
    b.AddValue("VendedorFoneCel", vendedor_.Celular);
    b.AddValue("VendedorEmail", vendedor_.Email);
    b.AddValue("Contato", contato_.Nome);
    b.AddValue("ContatoFone", contato_.Telefone);
    b.AddValue("Endereco", e.Endereco());
    b.AddValue("Numero", e.Numero());
    b.AddValue("Complemento", e.Complemento());
    b.AddValue("Bairro", e.Bairro());
    b.AddValue("IdCidade", e.IdCidade());
    b.AddValue("CEP", e.CEP());
    b.AddValue("CaixaPostal", e.CaixaPostal());
    b.AddValue("Fone", e.Telefone());
    b.AddValue("Celular", e.Celular());
    b.AddValue("HomePage", e.HomePage());
    b.AddValue("Email", e.Email());
    b.AddValue("IdClassificacao", IdClassificacao);
    b.AddValue("IdRegiao", IdRegiao);
    b.AddValue("Limite", Limite.Tipo);
    b.AddValue("LimiteValor", Limite.Valor);
    b.AddValue("LimiteVcto", vnt::TVariant::FromDateTime(Limite.Vencimento));
    b.AddValue("ChequeQuantidade", Limite.ChequeQuantidade);
    b.AddValue("DescontoNaVenda", DescontoNaVenda);
    b.AddValue("DescontoNaVendaValor", DescontoNaVendaValor);
    b.AddValue("DescontoAplicar", DescontoAplicar);
    b.AddValue("AcrescimoNaVenda", AcrescimoNaVenda);
    b.AddValue("AcrescimoNaVendaValor", AcrescimoNaVendaValor);
    b.AddValue("GeraComissao", GeraComissao);
    b.AddValue("Conveniada", Conveniada);
    b.AddValue("VendedorEspecifico", VendedorEspecifico);
    b.AddValue("IdComissionado", IdComissionado);
    b.AddValue("CondicaoEspecifica", CondicaoEspecifica);
    b.AddValue("IdCondicao", IdCondicao);
    b.AddValue("FormaCrediario", FormaCrediario);
    b.AddValue("FormaCheque", FormaCheque);
    b.AddValue("FormaCartao", FormaCartao);
    b.AddValue("FormaConvenio", FormaConvenio);
    b.AddValue("ClubeDesconto", ClubeDesconto);
    b.AddValue("Mensalidade", Mensalidade);
    b.AddValue("Cliente", Cliente);
}

// Renders what Save would write (the person statement, the cost centre, the addresses) as one text
// so two client states can be compared. It starts a new statement on the shared builder, replacing
// any in progress.
std::string TCliente::Retrato() {
    // Built by the builder that writes them, so texts compare as they would be stored.
    vnt::TQueryBuilder& b = QueryBuilder();
    b.NewStatement(vnt::qkUpdate, kTabela);
    AdicionaValoresPessoa(b);
    AntesDeGravarPessoa(b);
    std::string retrato = b.GetSQL();
    retrato += "\nIdCentroCusto=" + std::to_string(IdCentroCusto) + "\n";
    retrato += Enderecos().Retrato();
    return retrato;
}

// Update-or-insert keyed on IdCliente and Empresa keeps one row per client and company; a cost
// centre of 0 is written too.
void TCliente::GravaEmpresa() {
    vnt::TQueryBuilder& b = QueryBuilder();
    b.NewStatement(vnt::qkUpdateOrInsert, "TRecClienteEmpresa", "IdCliente, Empresa");
    b.AddValue("Empresa", EmpresaCodigo());
    b.AddValue("IdCliente", IdCliente);
    b.AddValue("IdCentroCusto", IdCentroCusto);
    b.Execute();
}

std::string TCliente::ToString() const {
    return vnt::FormatStr("%s %s (ID: %d)", "Cliente", Nome, IdCliente);
}

std::string TCliente::NomeExibicao() const {
    // A trade name that is empty or equal to the name is left out; otherwise "JOSE" and "BAR DO
    // ZE" give "JOSE (BAR DO ZE)".
    if (Fantasia.empty() || Fantasia == Nome) return Nome;
    return Nome + " (" + Fantasia + ")";
}

TClienteRec TCliente::ToClienteRec() const {
    return TClienteRec{IdCliente, NomeExibicao(), CpfCnpj};
}

vnt::TPrimaryKey TCliente::GetPrimaryKey() const {
    return vnt::MakePrimaryKey({"IdPessoa", IdCliente});
}

// Copies every field, including State and IdCliente, so the destination stands for the same row.
// CpfCnpj is copied as letters and digits only, even when the source holds it formatted. The
// addresses are copied through Assign. The details are copied only when the source has them; the
// const_cast is there because Details() is not const.
void TCliente::AssignTo(vnt::TPersistentObject& dest) const {
    auto* d = dynamic_cast<TCliente*>(&dest);
    vnt::Assert(d != nullptr, "Assertion failure", kSource);
    if (d == this) return;
    d->State = State;
    d->IdCliente = IdCliente;
    d->Matricula = Matricula;
    d->Ativo = Ativo;
    d->Pessoa = Pessoa;
    d->Nome = Nome;
    d->Fantasia = Fantasia;
    d->CpfCnpj = SomenteLetrasEDigitos(CpfCnpj);
    d->DocIdentificacao = DocIdentificacao;
    d->RG = RG;
    d->InscricaoEstadual = InscricaoEstadual;
    d->InscProdutor = InscProdutor;
    d->InscMunicipal = InscMunicipal;
    d->IdEstrangeiro = IdEstrangeiro;
    d->Obs = Obs;
    d->enderecos_.Assign(enderecos_);
    d->DataCadastro = DataCadastro;
    d->DataAtualizacao = DataAtualizacao;
    d->Mensalidade = Mensalidade;
    d->CNAE = CNAE;
    d->RegimeTributario = RegimeTributario;
    d->IndIEDest = IndIEDest;
    auto copiaContato = [](const TContato& de, TContato& para) {
        para.Celular = de.Celular;
        para.Nome = de.Nome;
        para.Telefone = de.Telefone;
        para.Email = de.Email;
        para.FoneComercial = de.FoneComercial;
    };
    copiaContato(contato_, d->contato_);
    copiaContato(vendedor_, d->vendedor_);
    d->Cliente = Cliente;
    d->Conveniada = Conveniada;
    d->IdClassificacao = IdClassificacao;
    d->IdRegiao = IdRegiao;
    d->IdCentroCusto = IdCentroCusto;
    d->Limite = Limite;
    d->CreditoSaldo = CreditoSaldo;
    d->CondicaoEspecifica = CondicaoEspecifica;
    d->IdCondicao = IdCondicao;
    d->VendedorEspecifico = VendedorEspecifico;
    d->IdComissionado = IdComissionado;
    d->FormaConvenio = FormaConvenio;
    d->FormaCrediario = FormaCrediario;
    d->FormaCartao = FormaCartao;
    d->FormaCheque = FormaCheque;
    d->GeraComissao = GeraComissao;
    d->ClubeDesconto = ClubeDesconto;
    d->AcrescimoNaVenda = AcrescimoNaVenda;
    d->AcrescimoNaVendaValor = AcrescimoNaVendaValor;
    d->DescontoAplicar = DescontoAplicar;
    d->DescontoNaVenda = DescontoNaVenda;
    d->DescontoNaVendaValor = DescontoNaVendaValor;
    d->Usuario = Usuario;
    d->PreCadastro = PreCadastro;
    if (HasDetails()) const_cast<TCliente*>(this)->Details().AssignTo(d->Details());
}

void TCliente::Handle(vnt::TEvent& event) {
    if (!event.Class().InheritsFrom(TClienteAtualizado::StaticClass())) return;
    const TCliente* outro = static_cast<TClienteAtualizado&>(event).Cliente;
    // Only another object of exactly this dynamic type and id is copied; itself, a null client or
    // a client of a subclass with the same id is ignored.
    if (outro == nullptr || outro == this || typeid(*outro) != typeid(*this) ||
        outro->IdCliente != IdCliente)
        return;
    outro->AssignTo(*this);
}

}  // namespace norta
