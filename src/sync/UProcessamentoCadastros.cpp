// The company import: consumer units as clients, generating plants as cost centres.

#include "backoffice/clients/UCliente.h"
#include "backoffice/clients/UPessoa.h"
#include "backoffice/core/UCidade.h"
#include "backoffice/core/UEndereco.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "backoffice/fiscal/UDocumentos.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntUtils.h"
#include "sync/ULeituraPlataforma.h"
#include "sync/UProcessamento.h"

namespace soltra {

void TProcessamento::ProcessaCadastros() {
    try {
        logger_.Info("Iniciando gravação/atualização de clientes e geradorsas");
        PercorrePaginas(
            "/companies?page_number=", " de registros (clientes e geradoras)",
            [this](const vnt::TJsonObject& registro) {
                switch (registro.AsInteger("company_type")) {
                    case 1:
                        GravaClientes(registro);
                        break;
                    case 2:
                        GravaGeradoraComoCentroCusto(registro);
                        break;
                    default:
                        logger_.Info("Tipo de registro não identificado");
                }
            },
            [this](const vnt::TJsonObject* registro, int pagina, std::size_t posicao,
                   const std::string& motivo) {
                std::string tipo = "Registro recusado: ";
                bool geradora = false;
                try {
                    if (registro != nullptr) {
                        const int companyType = registro->AsInteger("company_type");
                        geradora = companyType == 2;
                        if (companyType == 1) tipo = "Unidade recusada: ";
                        if (geradora) tipo = "Geradora recusada: ";
                    }
                } catch (const vnt::EJsonError&) {
                }
                std::string nome = NomeDoRegistro(registro, "id", pagina, posicao);
                if (registro != nullptr && !geradora && registro->Has("uc_number"))
                    nome = "uc_number " + registro->AsJsonText("uc_number") + ", company " + nome;
                else if (registro != nullptr)
                    nome = "company " + nome;
                logger_.Error(tipo + nome + " - " + motivo);
                RegistraRecusa(tipo + nome, {}, 0, motivo);
                ++(geradora ? resumo_.GeradorasRecusadas : resumo_.ClientesRecusados);
            });
    } catch (const std::exception& e) {
        logger_.Error(std::string("Soltra.ProcessaCadastros: ") + e.what());
        throw;
    }
}

void TProcessamento::GravaClientes(const vnt::TJsonObject& registro) {
    logger_.Info("Processando registro de cliente...");
    if (registro.AsInteger("company_type") != 1) {
        logger_.Info("Ignorando registro que não é cliente: " + registro.AsText("subsidiary_name"));
        return;
    }
    ++resumo_.UnidadesLidas;
    try {
        const TUnidadeLida unidade{
            registro.AsText("subsidiary_name"), registro.AsText("uc_number"),
            vnt::EscolheDocumento(registro.AsText("invoice_cpf"), registro.AsText("invoice_cnpj"))};
        if (!UnidadeGravavel(registro, unidade)) return;

        const auto cliente = ClienteParaGravar(registro, unidade);
        if (!cliente) return;
        // What the stored client holds, to compare after the changes.
        const bool gravado = cliente->State == norta::TCliente::rsPersisted;
        const std::string retrato = gravado ? cliente->Retrato() : std::string();
        const TClienteDaConta lido{cliente->IdCliente, cliente->Nome, cliente->Fantasia,
                                   cliente->Matricula};
        PreencheCliente(*cliente, registro, unidade);
        GravaClienteSeMudou(*cliente, retrato, lido);
        logger_.Info("Cliente gravado com sucesso: " + cliente->Nome + " uc=" + unidade.Uc);

        MapaEmpresas.Define(unidade.Uc, registro.AsText("id"));
        execucao_.ClienteDaUnidade[unidade.Uc] = cliente->IdCliente;
    } catch (const std::exception& e) {
        // A record's own error is told once, by the refusal line.
        if (!ErroDoRegistro(e)) logger_.Error(std::string("Erro em GravaClientes: ") + e.what());
        throw;
    }
}

bool TProcessamento::UnidadeGravavel(const vnt::TJsonObject& registro,
                                     const TUnidadeLida& unidade) {
    // Stored without its number a unit could never be found again: every run would add
    // another client (or be refused, its document being in use).
    if (vnt::Trim(unidade.Uc).empty()) {
        logger_.Info("Ignorando cliente sem uc_number: " + unidade.Nome);
        ++resumo_.ClientesIgnorados;
        return false;
    }
    // Units are told apart by their number as stored: one that cannot be stored exactly
    // as sent (outside the code page, a double quote, longer than the column) would be
    // taken for another unit and overwrite its client.
    const std::string ucEnviado = registro.AsTextAsSent("uc_number");
    if (!UcGravavel(registro)) {
        logger_.Error("uc_number recusado, não pode ser gravado exatamente como enviado: \"" +
                      ucEnviado + "\" (" + unidade.Nome + ")");
        RegistraRecusa("unidade " + unidade.Nome, ucEnviado, 0,
                       "uc_number não pode ser gravado exatamente como enviado");
        ++resumo_.ClientesRecusados;
        return false;
    }
    return true;
}

std::unique_ptr<norta::TCliente> TProcessamento::ClienteParaGravar(const vnt::TJsonObject& registro,
                                                                   const TUnidadeLida& unidade) {
    if (const std::int32_t id = norta::TCliente::GetIdByMatricula(unidade.Uc); id > 0) {
        auto cliente = norta::TCliente::FindById(id);
        if (!cliente)
            throw vnt::ERecordNotFound("Cliente " + std::to_string(id) + " não encontrado!");
        logger_.Info("Cliente existente encontrado: " + unidade.Nome + " uc_number=" + unidade.Uc);
        return cliente;
    }
    if (!registro.AsBoolean("active")) {
        logger_.Info("Ignora cliente inativo:" + unidade.Nome + "uc_number=" + unidade.Uc);
        ++resumo_.ClientesIgnorados;
        return nullptr;
    }
    logger_.Info("Novo cliente: " + unidade.Nome + " uc_number=" + unidade.Uc);
    return std::make_unique<norta::TCliente>();
}

namespace {

void PreencheEndereco(norta::TEndereco& endereco, const vnt::TJsonObject& registro) {
    endereco.SetEndereco(registro.AsText("address"));
    endereco.SetNumero(registro.AsText("number"));
    endereco.SetComplemento(registro.AsText("complement"));
    endereco.SetBairro(registro.AsText("district"));
    endereco.SetCelular(registro.AsText("contact_phone"));
    // The contact's e-mail is not stored; the main address's is, where the back office
    // looks for the invoice e-mail.
    endereco.SetEmail(registro.AsText("invoice_email"));
}

}  // namespace

void TProcessamento::PreencheCliente(norta::TCliente& cliente, const vnt::TJsonObject& registro,
                                     const TUnidadeLida& unidade) {
    // Punctuation does not count: a formatted CPF (14 characters) is still a natural
    // person; only a CNPJ has more than 11 letters and digits.
    cliente.Pessoa = norta::pessoaFisica;
    if (norta::SomenteLetrasEDigitos(unidade.Documento).size() > 11)
        cliente.Pessoa = norta::pessoaJuridica;
    cliente.Nome = unidade.Nome;
    cliente.CpfCnpj = unidade.Documento;
    cliente.SetInscricaoEstadual(registro.AsText("state_inscription"));
    cliente.Matricula = unidade.Uc;
    cliente.Contato().Celular = registro.AsText("client_number");
    cliente.Contato().Email = registro.AsText("invoice_email");

    norta::TEndereco& endereco = cliente.Endereco();
    PreencheEndereco(endereco, registro);
    if (const norta::TCidade* cidade = CidadeDaExecucao(
            registro.AsText("city_name"), registro.AsText("invoice_address_state_name"))) {
        endereco.Cidade().Assign(*cidade);
        endereco.SetIdCidade(cidade->IdCidade);
    }
    cliente.Ativo = registro.AsBoolean("active");
}

void TProcessamento::GravaClienteSeMudou(norta::TCliente& cliente, const std::string& retrato,
                                         const TClienteDaConta& lido) {
    const bool novo = cliente.State != norta::TCliente::rsPersisted;
    if (novo || cliente.Retrato() != retrato) {
        cliente.Save();
        ++(novo ? resumo_.ClientesCriados : resumo_.ClientesAtualizados);
        return;
    }
    // Unchanged since the last run: nothing to write, and the receivables take it from here
    // instead of reading it again.
    ++resumo_.ClientesSemAlteracao;
    execucao_.Clientes.insert_or_assign(lido.IdCliente, lido);
}

void TProcessamento::GravaGeradoraComoCentroCusto(const vnt::TJsonObject& registro) {
    logger_.Info("Processando registro de Geradora...");
    if (registro.AsInteger("company_type") != 2) {
        logger_.Info("Ignorando registro que não é geradora: " +
                     registro.AsText("subsidiary_name"));
        return;
    }
    ++resumo_.GeradorasLidas;
    try {
        const std::int64_t idGeradora = registro.AsInteger("id");
        const std::string nome = vnt::Trim(registro.AsText("subsidiary_name"));
        logger_.Info(vnt::FormatStr("Processando geradora %s (ID=%d)", nome, idGeradora));

        auto centroCusto = norta::TCentroCusto::FindByIdExterno(idGeradora);
        if (centroCusto && centroCusto->IdCentroCusto == kCentroCustoPadrao) {
            // Taken over by an earlier run: the default goes back to being nobody's, or the
            // plant's new cost centre could not carry the link.
            centroCusto->IdExterno = 0;
            centroCusto->Save();
            centroCusto.reset();
        }
        bool porDescricao = false;
        if (!centroCusto) {
            centroCusto = norta::TCentroCusto::FindByDescricao(nome);
            // One already linked belongs to another plant: relinking it would leave that
            // plant without its cost centre. The default one takes the receivables of units
            // without a single plant and is never a plant's.
            if (centroCusto &&
                (centroCusto->IdExterno != 0 || centroCusto->IdCentroCusto == kCentroCustoPadrao))
                centroCusto.reset();
            porDescricao = centroCusto != nullptr;
        }
        if (!centroCusto) {
            logger_.Info(vnt::FormatStr(
                "Centro de Custo não encontrado no Norta. Cadastrando... Geradora=%s ID=%d", nome,
                idGeradora));
            centroCusto = std::make_unique<norta::TCentroCusto>();
        }
        const std::string retrato = centroCusto->Retrato();
        centroCusto->Descricao = nome;
        centroCusto->Abreviatura = vnt::Utf8Left(nome, 10);
        centroCusto->Tipo = 0;
        centroCusto->Ativo = true;
        centroCusto->IdExterno = idGeradora;
        // Unchanged since the last run: nothing to write.
        const bool novo = centroCusto->State != norta::TCentroCusto::rsPersisted;
        if (novo || centroCusto->Retrato() != retrato) {
            centroCusto->Save();
            ++(novo           ? resumo_.CentrosCriados
               : porDescricao ? resumo_.CentrosVinculados
                              : resumo_.CentrosAtualizados);
        } else {
            ++resumo_.CentrosSemAlteracao;
        }
        logger_.Info(vnt::FormatStr("Geradora vinculada ao Centro de Custo %s (ID_EXTERNO=%d)",
                                    nome, idGeradora));
    } catch (const std::exception& e) {
        if (!ErroDoRegistro(e))
            logger_.Error(std::string("Soltra.GravaGeradoraComoCentroCusto: ") + e.what());
        throw;
    }
}

const norta::TCidade* TProcessamento::CidadeDaExecucao(const std::string& nome,
                                                       const std::string& uf) {
    const auto chave = std::make_pair(nome, uf);
    auto posicao = execucao_.Cidades.find(chave);
    if (posicao == execucao_.Cidades.end()) {
        // Kept only once asked: a failed lookup is asked again next time.
        auto cidade = std::make_unique<norta::TCidade>();
        if (!cidade->LoadByNome(nome, uf)) cidade.reset();
        posicao = execucao_.Cidades.emplace(chave, std::move(cidade)).first;
    }
    return posicao->second.get();
}

}  // namespace soltra
