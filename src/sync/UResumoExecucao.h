#pragma once

#include <string>
#include <utility>
#include <vector>

namespace soltra {

// What a run did, phase by phase: counted where each decision is made, written at the end of
// the run (also of one that failed, with what it reached).
struct TResumoExecucao {
    // Company import.
    int UnidadesLidas = 0;         // records handed to the unit handler
    int ClientesCriados = 0;       // new clients saved
    int ClientesAtualizados = 0;   // known clients saved because something changed
    int ClientesSemAlteracao = 0;  // known clients left as stored
    int ClientesRecusados = 0;     // uc_number that cannot be stored, a record not readable
    int ClientesIgnorados = 0;     // without uc_number, or new and inactive
    int GeradorasLidas = 0;        // records handed to the plant handler
    int CentrosCriados = 0;        // new cost centres
    int CentrosVinculados = 0;     // a cost centre found by description, linked now
    int CentrosAtualizados = 0;    // the linked cost centre saved because something changed
    int CentrosSemAlteracao = 0;   // the linked cost centre left as stored
    int GeradorasRecusadas = 0;    // a plant record that cannot be read or stored

    // Share rules, one category per unit asked. A unit whose rules failed (or were not asked
    // after the platform failed too often) is "com falha" even when some rule was mapped before
    // the failure: its new bills wait for another run instead of taking a cost centre.
    int RegrasLidas = 0;           // rules handed to the rule loop, expired ones included
    int UnidadesMapeadas = 0;      // exactly one plant's cost centre
    int UnidadesCentroPadrao = 0;  // more than one: the default cost centre
    int UnidadesSemRegras = 0;     // no active rule with a known plant
    int UnidadesComFalha = 0;

    // Receivables.
    int ContasLidas = 0;      // records handed to the bill handler
    int ContasIgnoradas = 0;  // cancelled, without date, status not stored
    int ContasRecusadas = 0;  // an id or a value that cannot be stored, a new bill's uc_number
    int ContasCriadas = 0;
    int ContasAtualizadas = 0;   // known accounts whose header changed
    int ContasSemAlteracao = 0;  // known accounts left as stored
    int ContasAdiadas = 0;       // new bills of units whose rules could not be read

    // Settlements.
    int BaixasGravadas = 0;
    int BaixasMovimentoFechado = 0;  // refused for a closed period
    int BaixasSemLiquidacao = 0;     // paid bills without a payment date
    int BaixasSemParcelas = 0;       // paid bills of value 0
    int BaixasRecusadas = 0;         // a payment of 0 or less, an account of several instalments

    // Records refused in this run, in every phase: the share-rule failures of units
    // included. Not 0 means the run completed without some of what the platform sent.
    int Recusas() const {
        return ClientesRecusados + GeradorasRecusadas + UnidadesComFalha + ContasRecusadas +
               BaixasRecusadas;
    }

    // The four summary lines, one per phase, in the order the phases run. Never throws but
    // for memory.
    std::vector<std::string> Linhas() const;

    // Every count under a short name, phase by phase and in the order of the summary lines
    // (for readers other than the log, such as the status file). Never throws but for memory.
    using TContagens = std::vector<std::pair<std::string, int>>;
    std::vector<std::pair<std::string, TContagens>> Contagens() const;
};

}  // namespace soltra
