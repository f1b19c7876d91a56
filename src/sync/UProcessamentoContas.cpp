// The receivable import: each issued bill as an account receivable, a paid one settled.

#include "backoffice/clients/UCliente.h"
#include "backoffice/core/UContextoTrabalho.h"
#include "backoffice/core/UParametros.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "backoffice/costcentre/ULancamentoCentroCusto.h"
#include "backoffice/finance/UContaReceber.h"
#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntQueryBuilder.h"
#include "foundation/database/VntSqlFormat.h"
#include "sync/ULeituraPlataforma.h"
#include "sync/UProcessamento.h"

namespace soltra {
namespace {

constexpr std::int32_t kTipoDocumento = 1;
constexpr const char* kOrigemConta = "EXT";

}  // namespace

void TProcessamento::GravaContasReceber() {
    // The page's read holds for its page only: a bill handled after the phase looks itself up.
    struct TEsquecePagina {
        TProcessamento& job;
        ~TEsquecePagina() {
            job.pagina_.Contas.clear();
            job.pagina_.ContasLidas = false;
        }
    } esquece{*this};
    try {
        PercorrePaginas(
            "/invoice_bill?page_number=", " de contas a receber",
            [this](const vnt::TJsonObject& conta) { GravaContaReceber(conta); },
            [this](const vnt::TJsonObject* conta, int pagina, std::size_t posicao,
                   const std::string& motivo) {
                const std::string nome = NomeDoRegistro(conta, "id", pagina, posicao);
                logger_.Error("Conta recusada: " + nome + " - " + motivo);
                RegistraRecusa(nome,
                               conta != nullptr && conta->Has("uc_number")
                                   ? conta->AsTextAsSent("uc_number")
                                   : std::string(),
                               0, motivo);
                ++resumo_.ContasRecusadas;
            },
            [this](const vnt::TJsonArray& registros) { LeContasDaPagina(registros); });
    } catch (const std::exception& e) {
        logger_.Error(std::string("Erro em GravaContasReceber: ") + e.what() +
                      (registroAtual_.IdConta.empty()
                           ? std::string()
                           : " (conta " + registroAtual_.IdConta + ")"));
        throw;
    }
}

void TProcessamento::LeContasDaPagina(const vnt::TJsonArray& registros) {
    pagina_.Contas.clear();
    pagina_.Criadas.clear();
    pagina_.ContasLidas = false;
    // The ids a bill's own path would look up; anything else is refused or ignored there.
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < registros.Count(); ++i) {
        try {
            const vnt::TJsonObject registro = registros.Objeto(i);
            const auto id = registro.AsIdentifier("id");
            if (id && !vnt::Trim(*id).empty()) ids.push_back(*id);
        } catch (const vnt::EJsonError&) {
        }
    }
    // Each key whole in its own branch, company included: a list on the number alone cannot
    // be served by the (company, number) index, and the engine would walk the company.
    const std::string empresa = std::to_string(norta::EmpresaDeTrabalho());
    // The branches of a hundred keys (literals of Coluna, "Tabela.Coluna" or "Coluna") a
    // statement.
    const auto ramos = [&empresa](const std::string& coluna,
                                  const std::vector<std::string>& literais) {
        constexpr std::size_t kPorConsulta = 100;
        const std::string tabela = coluna.substr(0, coluna.find('.') + 1);
        std::vector<std::string> grupos;
        for (std::size_t i = 0; i < literais.size(); ++i) {
            if (i % kPorConsulta == 0) grupos.emplace_back();
            grupos.back() += (grupos.back().empty() ? "(" : " OR (") + tabela +
                             "Empresa = " + empresa + " AND " + coluna + " = " + literais[i] + ")";
        }
        return grupos;
    };
    for (std::string& id : ids) id = vnt::SqlQuoted(id);
    for (const std::string& chaves : ramos("Documento", ids)) {
        // The statement goes in as an argument: the bills' ids in it are the platform's
        // text, and a "%" of theirs must not be read as a directive of the format.
        const vnt::IQueryPtr q = vnt::OpenQuery(
            "%s",
            "SELECT IdDocumento, Documento, IdCliente, Complemento, Emissao, Valido, Valor FROM "
            "TRecDocumento "
            "WHERE Origem = " +
            vnt::SqlQuoted(kOrigemConta) + " AND (" + chaves + ")");
        for (; !q->Eof(); q->Next()) {
            TContaDaPagina conta;
            conta.IdDocumento = q->FieldByName("IdDocumento").AsInteger();
            conta.IdCliente = q->FieldByName("IdCliente").AsInteger();
            conta.Complemento = q->FieldByName("Complemento").AsString();
            conta.Emissao = DataGravada(q->FieldByName("Emissao").AsDateTime());
            conta.Valida = q->FieldByName("Valido").AsString() != "N";
            conta.Valor = vnt::Currency::FromDouble(q->FieldByName("Valor").AsFloat());
            // The oldest of a number, as the lookup by number takes it.
            const auto [posicao, nova] =
                pagina_.Contas.emplace(q->FieldByName("Documento").AsString(), conta);
            if (!nova && conta.IdDocumento < posicao->second.IdDocumento) posicao->second = conta;
        }
    }
    pagina_.ContasLidas = true;
    std::map<std::int32_t, TContaDaPagina*> porId;
    std::vector<std::string> documentos;
    for (auto& [numero, conta] : pagina_.Contas) {
        porId[conta.IdDocumento] = &conta;
        documentos.push_back(std::to_string(conta.IdDocumento));
    }
    for (const std::string& chaves : ramos("P.IdDocumento", documentos)) {
        // The settled state as the settlement path reads it: one query shape for both.
        const vnt::IQueryPtr q = vnt::OpenQuery("%s", norta::SqlEstadoParcelas(chaves));
        for (; !q->Eof(); q->Next()) {
            norta::TEstadoParcela parcela = norta::EstadoDaLinha(*q);
            const auto conta = porId.find(parcela.IdDocumento);
            if (conta != porId.end()) conta->second->EstadosParcelas.push_back(std::move(parcela));
        }
    }
}

bool TProcessamento::ContaJaRefletida(const vnt::TJsonObject& registro, const std::string& id) {
    const auto conhecida = pagina_.Contas.find(id);
    if (conhecida == pagina_.Contas.end()) return false;
    const TContaDaPagina& conta = conhecida->second;
    // Read as the full path reads them, so a bill refused there is refused here.
    const vnt::TDateTime emissao = DataDoRegistro(registro, "invoice_emission_date");
    DataDoRegistro(registro, "invoice_due_date");
    const bool paga = registro.AsInteger("invoice_status") == 0;
    // A payment with anything to decide takes the full path, where the decision lives: only
    // a settled instalment, or no instalment for a bill of value 0, leaves nothing to do.
    if (paga) {
        const bool quitada =
            conta.EstadosParcelas.size() == 1 &&
            conta.EstadosParcelas[0].Situacao() == norta::TSituacaoParcela::Quitada;
        const bool semNada = conta.EstadosParcelas.empty() &&
                             DinheiroDaPlataforma(registro, "value").Units() == 0;
        if (!conta.Valida || !(quitada || semNada)) return false;
    }
    const std::string complemento =
        conta.IdCliente != 0 ? ClienteDaExecucao(conta.IdCliente).Matricula : std::string();
    const vnt::TBorrowedConnection conexao;
    if (conta.Emissao != DataGravada(emissao) ||
        conta.Complemento !=
            vnt::StoredTextOf(*conexao, "TRecDocumento", "Complemento", complemento))
        return false;
    // The lines of the full path, without its statements.
    logger_.Info("Conta existente encontrada: " + id);
    ++resumo_.ContasSemAlteracao;
    if (paga) {
        logger_.Info("Baixando conta liquidada: " + id);
        if (conta.EstadosParcelas.empty()) {
            logger_.Info("Conta sem parcelas, baixa ignorada: " + id);
            ++resumo_.BaixasSemParcelas;
        }
    }
    return true;
}

void TProcessamento::GravaContaReceber(const vnt::TJsonObject& registro) {
    ++resumo_.ContasLidas;
    registroAtual_.IdConta.clear();
    const std::string idEnviado = IdParaMensagem(registro);
    if (registro.AsInteger("cancelled") != -1 || registro.AsText("invoice_emission_date").empty()) {
        logger_.Info("Conta ignorada (cancelada ou sem data): " + idEnviado);
        ++resumo_.ContasIgnoradas;
        // Skipped like a bill never seen, but an account of it stays collectable, or settled.
        if (registro.AsInteger("cancelled") != -1)
            if (const auto conhecida = IdDaPagina(registro)) ComparaCancelada(registro, *conhecida);
        return;
    }
    const int status = registro.AsInteger("invoice_generation_status");
    if (status < -1 || status > 1) {
        ++resumo_.ContasIgnoradas;
        return;
    }

    // The bill's id is its account's number: one that cannot be stored exactly would be taken
    // for another bill's account, and its payment would settle that one.
    const std::string id = IdGravavel(registro);
    registroAtual_.IdConta = id;
    logger_.Info("Processando conta: " + id);
    // One id is one account: a second bill of it on another unit would update, and settle,
    // the first unit's account.
    const std::size_t unidade = std::hash<std::string>{}(registro.AsText("uc_number"));
    const auto [vista, primeira] = execucao_.UnidadeDaConta.emplace(id, unidade);
    if (!primeira && vista->second != unidade)
        throw ERegistroRecusado("o id " + id +
                                " já foi usado nesta execução por uma fatura de outra unidade "
                                "(uc_number " + registro.AsText("uc_number") + " agora)");

    // A negative bill is no receivable; settling it would pay out what was never owed.
    // As the money column stores it: a value it holds as 0.00 is a bill of value 0, with no
    // instalment that a payment could settle again on every run.
    const vnt::Currency valor = DinheiroDaPlataforma(registro, "value");
    if (valor.Units() < 0)
        throw ERegistroRecusado("Campo \"value\": " + registro.AsJsonText("value") +
                                 " é negativo");

    // What the platform says now and what is stored either agree or the difference is said;
    // it is never applied.
    if (pagina_.ContasLidas && pagina_.Contas.contains(id)) ComparaComAConta(registro, id);
    // A known bill its account already reflects costs no statement of its own.
    if (ContaJaRefletida(registro, id)) return;

    // Only the accounts this job made: another application's account of the same number is
    // not this bill's.
    // The page's read already says which of its bills have no account yet.
    std::unique_ptr<norta::TContaReceber> conta;
    if (!pagina_.ContasLidas || pagina_.Contas.contains(id) || pagina_.Criadas.contains(id))
        conta = norta::TContaReceber::FindByDocumento(id, kOrigemConta);
    const bool nova = !conta;
    const vnt::TDateTime emissao = DataDoRegistro(registro, "invoice_emission_date");
    const vnt::TDateTime vencimento = DataDoRegistro(registro, "invoice_due_date");

    if (conta) {
        logger_.Info("Conta existente encontrada: " + id);
        conta->SetParcelasBloqueadas(true);
        const std::string complemento =
            conta->IdCliente != 0 ? ClienteDaExecucao(conta->IdCliente).Matricula : std::string();
        const bool mudou =
            DataGravada(conta->Emissao) != DataGravada(emissao) ||
            conta->Complemento !=
                vnt::StoredTextOf(conta->Connection(), "TRecDocumento", "Complemento", complemento);
        conta->Emissao = emissao;
        conta->Complemento = complemento;
        // Unchanged since the last run: nothing to write.
        if (mudou) {
            conta->Save();
            ++resumo_.ContasAtualizadas;
        } else {
            ++resumo_.ContasSemAlteracao;
        }
    } else {
        // A unit the company import refused is no client of a new bill: a cut or converted
        // number could be another unit's. A stored account keeps its client and is settled.
        const std::string uc = registro.AsText("uc_number");
        if (!UcGravavel(registro)) {
            logger_.Error(
                "Conta ignorada, uc_number não pode ser gravado exatamente como enviado: \"" +
                registro.AsTextAsSent("uc_number") + "\" (conta " + id + ")");
            RegistraRecusa(id, registro.AsTextAsSent("uc_number"), 0,
                           "uc_number não pode ser gravado exatamente como enviado");
            ++resumo_.ContasRecusadas;
            return;
        }
        if (UnidadesSemRateio.contains(uc)) {
            logger_.Info("Conta adiada, rateio indisponível: " + id + " uc_number=" + uc);
            ++resumo_.ContasAdiadas;
            return;
        }
        logger_.Info("Criando nova conta: " + id);
        conta = std::make_unique<norta::TContaReceber>();
        AtribuiClienteDaExecucao(*conta, BuscaIdCliente(registro));
        conta->SetIdTipo(kTipoDocumento);
        conta->Origem = kOrigemConta;
        conta->Documento = id;
        conta->Emissao = emissao;
        conta->Valor = valor;
        conta->Complemento = conta->Cliente().Matricula;
        conta->QtdeParcela = 1;
        auto parcela = std::make_unique<norta::TParcelaReceber>(conta->Valor);
        parcela->IdTipoDocumento = kTipoDocumento;
        parcela->QtdeParcela = 1;
        parcela->Vencimento = vencimento;
        conta->AddParcela(std::move(parcela));

        const int idCentro = BuscaCentroCustoRateio(uc);
        const norta::TCentroCusto* centro = nullptr;
        if (idCentro <= 0) {
            logger_.Info(vnt::FormatStr("Usando CentroCusto padrão (ID=%d) para uc_number=%s",
                                        kCentroCustoPadrao, uc));
            centro = CentroCustoDaExecucao(kCentroCustoPadrao);
        } else {
            centro = CentroCustoDaExecucao(idCentro);
            if (centro != nullptr)
                logger_.Info(
                    vnt::FormatStr("Vinculando CentroCusto %s à conta %s", centro->Descricao, id));
        }
        if (centro != nullptr) {
            auto copia = std::make_unique<norta::TCentroCusto>();
            copia->Empresa = centro->Empresa;
            copia->IdExterno = centro->IdExterno;
            centro->AssignTo(*copia);
            conta->CentrosCusto().Add(std::make_unique<norta::TLancamentoCentroCusto>(
                std::move(copia), conta->Valor.ToDouble(), 0.0));
        }
        conta->Save();
        pagina_.Criadas.insert(id);
        ++resumo_.ContasCriadas;
    }

    if (registro.AsInteger("invoice_status") == 0) {
        logger_.Info("Baixando conta liquidada: " + id);
        // An account stored just now holds its instalment as it was made, nothing open in
        // memory: read back what the database says is open, so a bill already paid when it
        // first arrives is settled in this run rather than the next.
        if (nova && conta->Parcelas().Count() > 0) conta->Parcelas().Items(0).Refresh();
        GravaBaixa(*conta, registro, nova);
    }
}

std::int32_t TProcessamento::BuscaIdCliente(const vnt::TJsonObject& registro) {
    const std::string uc = registro.AsText("uc_number");
    // The client the company import found by this number is the one the lookup by number
    // would find first.
    if (const auto daUnidade = execucao_.ClienteDaUnidade.find(uc); daUnidade != execucao_.ClienteDaUnidade.end())
        return daUnidade->second;
    const std::string documento =
        vnt::EscolheDocumento(registro.AsText("invoice_cpf"), registro.AsText("invoice_cnpj"));
    auto chave = std::make_pair(uc, documento);
    if (const auto guardado = execucao_.IdsCliente.find(chave); guardado != execucao_.IdsCliente.end())
        return guardado->second;
    // Clients do not change during this phase: each unit and document is asked once.
    std::int32_t id = norta::TCliente::GetIdByMatricula(uc, documento);
    if (id == 0) id = norta::Parametro(norta::TParametroEnum::VdaClienteConsumidor).AsInteger();
    execucao_.IdsCliente.emplace(std::move(chave), id);
    return id;
}

TProcessamento::TClienteDaConta TProcessamento::ClienteDaExecucao(std::int32_t id) {
    if (const auto guardado = execucao_.Clientes.find(id); guardado != execucao_.Clientes.end())
        return guardado->second;
    const auto cliente = norta::TCliente::FindById(id);
    if (!cliente) throw vnt::ERecordNotFound("Cliente " + std::to_string(id) + " não encontrado!");
    TClienteDaConta lido{id, cliente->Nome, cliente->Fantasia, cliente->Matricula};
    execucao_.Clientes.emplace(id, lido);
    return lido;
}

void TProcessamento::AtribuiClienteDaExecucao(norta::TContaReceber& conta,
                                              std::int32_t idCliente) {
    TClienteDaConta guardado = ClienteDaExecucao(idCliente);
    // One client object for the job, refilled with the kept fields of the one asked: the
    // account copies it.
    if (!clienteDaConta_) clienteDaConta_ = std::make_unique<norta::TCliente>();
    clienteDaConta_->IdCliente = guardado.IdCliente;
    clienteDaConta_->Nome = std::move(guardado.Nome);
    clienteDaConta_->Fantasia = std::move(guardado.Fantasia);
    clienteDaConta_->Matricula = std::move(guardado.Matricula);
    clienteDaConta_->State = norta::TCliente::rsPersisted;
    conta.AtribuiCliente(*clienteDaConta_);
}

const norta::TCentroCusto* TProcessamento::CentroCustoDaExecucao(std::int32_t id) {
    auto posicao = execucao_.CentrosCusto.find(id);
    if (posicao == execucao_.CentrosCusto.end())
        posicao = execucao_.CentrosCusto.emplace(id, norta::TCentroCusto::FindById(id)).first;
    return posicao->second.get();
}

}  // namespace soltra
