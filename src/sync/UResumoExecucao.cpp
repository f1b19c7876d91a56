#include "sync/UResumoExecucao.h"

namespace soltra {
namespace {

// "name N", as the summary lines list their counts.
std::string Item(const char* nome, int valor) {
    return std::string(nome) + " " + std::to_string(valor);
}

}  // namespace

std::vector<std::string> TResumoExecucao::Linhas() const {
    return {
        "Resumo cadastros: " + Item("unidades lidas", UnidadesLidas) + ", " +
            Item("clientes criados", ClientesCriados) + ", " +
            Item("atualizados", ClientesAtualizados) + ", " +
            Item("sem alteração", ClientesSemAlteracao) + ", " +
            Item("recusados", ClientesRecusados) + ", " + Item("ignorados", ClientesIgnorados) +
            "; " + Item("geradoras lidas", GeradorasLidas) + ", " +
            Item("centros de custo criados", CentrosCriados) + ", " +
            Item("vinculados", CentrosVinculados) + ", " + Item("atualizados", CentrosAtualizados) +
            ", " + Item("sem alteração", CentrosSemAlteracao) + ", " +
            Item("recusadas", GeradorasRecusadas),
        "Resumo rateio: " + Item("regras lidas", RegrasLidas) + ", " +
            Item("unidades mapeadas", UnidadesMapeadas) + ", " +
            Item("no centro padrão", UnidadesCentroPadrao) + ", " +
            Item("sem regras", UnidadesSemRegras) + ", " + Item("com falha", UnidadesComFalha),
        "Resumo contas a receber: " + Item("contas lidas", ContasLidas) + ", " +
            Item("ignoradas", ContasIgnoradas) + ", " + Item("criadas", ContasCriadas) + ", " +
            Item("atualizadas", ContasAtualizadas) + ", " +
            Item("sem alteração", ContasSemAlteracao) + ", " + Item("adiadas", ContasAdiadas) +
            ", " + Item("recusadas", ContasRecusadas),
        "Resumo baixas: " + Item("gravadas", BaixasGravadas) + ", " +
            Item("ignoradas por movimento fechado", BaixasMovimentoFechado) + ", " +
            Item("sem dados de liquidação", BaixasSemLiquidacao) + ", " +
            Item("conta sem parcelas", BaixasSemParcelas) + ", " +
            Item("recusadas", BaixasRecusadas),
    };
}

}  // namespace soltra
