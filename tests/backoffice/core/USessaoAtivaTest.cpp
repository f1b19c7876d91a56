/*
 * Tests TAppSession, which holds company and user ids plus optional station and process texts. Its
 * string getters write into out-parameters and replace any prior contents with empty text when
 * nothing was given. SetIds replaces both ids.
 */
#include <gtest/gtest.h>

#include "backoffice/core/USessaoAtiva.h"

namespace soltra {
namespace {

TEST(TAppSession, AnswersItsNumbersAndEmptyTexts) {
    norta::TAppSession sessao(1, 1);
    std::string estacao = "x", processo = "y";
    sessao.GetEstacao(estacao);
    sessao.GetIdProcesso(processo);
    EXPECT_EQ(sessao.GetIdEmpresa(), 1);
    EXPECT_EQ(sessao.GetIdUsuario(), 1);
    EXPECT_EQ(estacao, "");
    EXPECT_EQ(processo, "");

    sessao.SetIds(3, 7);
    EXPECT_EQ(sessao.GetIdEmpresa(), 3);
    EXPECT_EQ(sessao.GetIdUsuario(), 7);
}

TEST(TAppSession, AnswersTheStationAndProcessItWasGiven) {
    // The user name stays empty even when a station and a process are given.
    norta::TAppSession sessao(1, 1, "SERVIDOR-soltra", "SincronizadorSoltra:4242");
    std::string estacao, processo, nome = "x";
    sessao.GetEstacao(estacao);
    sessao.GetIdProcesso(processo);
    sessao.GetNomeUsuario(nome);
    EXPECT_EQ(estacao, "SERVIDOR-soltra");
    EXPECT_EQ(processo, "SincronizadorSoltra:4242");
    EXPECT_EQ(nome, "");
}

}  // namespace
}  // namespace soltra
