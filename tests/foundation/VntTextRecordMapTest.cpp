/*
 * Checks TTextRecordMap, which maps string keys to lists of texts, first against exact
 * expectations and then against a std::map used as a reference. The first test pins down key
 * exactness: case, embedded nulls, the empty key and composite keys built by Key. The second
 * stores texts of many sizes among filler records. The third drives a seeded series of inserts and
 * replacements so that both maps must agree at the end. Only Set, Find, Count and Clear are
 * called, and Find yields std::nullopt for an absent key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/VntTextRecordMap.h"

namespace vnt {
namespace {

using TTextos = std::vector<std::string>;

TEST(VntTextRecordMap, ChavesExatasETextosComoGuardados) {
    TTextRecordMap mapa;
    mapa.Set("UC1", {"Ana", "", "UC1"});
    mapa.Set("uc1", {"outra"});
    // Key keeps the part boundaries, so ("a","bc") and ("ab","c") are distinct keys and neither
    // equals the plain concatenation "abc", as the cases below check.
    mapa.Set(TTextRecordMap::Key({"a", "bc"}), {"1"});
    mapa.Set(TTextRecordMap::Key({"ab", "c"}), {"2"});
    // The length-taking constructor keeps the embedded null; built from a bare literal the key
    // would stop at it and be just "x".
    mapa.Set(std::string("x\0y", 3), {std::string("\0", 1)});
    mapa.Set("", {});
    const struct {
        const char* nome;
        std::string chave;
        std::optional<TTextos> esperado;
    } casos[] = {
        {"textos vazios ficam", "UC1", TTextos{"Ana", "", "UC1"}},
        {"maiusculas distinguem", "uc1", TTextos{"outra"}},
        {"ausente", "Uc1", std::nullopt},
        {"partes inteiras 1", TTextRecordMap::Key({"a", "bc"}), TTextos{"1"}},
        {"partes inteiras 2", TTextRecordMap::Key({"ab", "c"}), TTextos{"2"}},
        {"concatenacao nao e chave", "abc", std::nullopt},
        {"nulo dentro da chave", std::string("x\0y", 3), TTextos{std::string("\0", 1)}},
        {"nulo corta a chave nao", "x", std::nullopt},
        {"chave vazia sem textos", "", TTextos{}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(mapa.Find(c.chave), c.esperado);
    }
    // Six distinct keys were set: "UC1", "uc1", the two Key(...) keys, "x\0y" and the empty key.
    EXPECT_EQ(mapa.Count(), 6u);
    mapa.Clear();
    EXPECT_EQ(mapa.Count(), 0u);
    EXPECT_EQ(mapa.Find("UC1"), std::nullopt);
}

// Lengths around each size of the length field, and texts longer than a block, each beside
// short records that fill the blocks around them.
TEST(VntTextRecordMap, TextosDeQualquerTamanhoVoltamInteiros) {
    const std::size_t tamanhos[] = {0, 1, 127, 128, 16383, 16384, 65535, 65536, 70000, 200000};
    TTextRecordMap mapa;
    std::map<std::string, TTextos> referencia;
    for (int volta = 0; volta < 3; ++volta)
        for (std::size_t tamanho : tamanhos) {
            SCOPED_TRACE(tamanho);
            const std::string chave = std::to_string(volta) + "/" + std::to_string(tamanho);
            // Each round fills with a different letter ('a', 'b', 'c'), so a text returned from
            // the wrong round cannot compare equal.
            const TTextos textos{std::string(tamanho, static_cast<char>('a' + volta)), "fim"};
            mapa.Set(chave, {textos[0], textos[1]});
            referencia[chave] = textos;
            for (int i = 0; i < 300; ++i) {
                const std::string curta = chave + "#" + std::to_string(i);
                mapa.Set(curta, {curta});
                referencia[curta] = {curta};
            }
        }
    // Every key, long or short, must come back whole; ASSERT stops at the first mismatch.
    for (const auto& [chave, textos] : referencia) ASSERT_EQ(mapa.Find(chave), textos) << chave;
}

// After any mix of new keys and replacements, past every growth and packing of the buffer,
// the map answers what a std::map answers.
TEST(VntTextRecordMap, ConcordaComMapaComumAoCrescerEAoTrocar) {
    const struct {
        const char* nome;
        int chaves;
        int passos;
    } casos[] = {
        {"poucas chaves trocadas sem parar (empacota)", 7, 20000},
        {"muitas chaves (cresce)", 50000, 60000},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TTextRecordMap mapa;
        std::map<std::string, TTextos> referencia;
        std::uint32_t semente = 11;
        // Linear congruential step from a fixed seed of 11, so every run draws the same key
        // sequence; std::uint32_t arithmetic wraps modulo 2^32.
        auto proximo = [&] { return semente = semente * 1103515245u + 12345u; };
        for (int i = 0; i < c.passos; ++i) {
            // The 8 low bits, which have short periods in this kind of generator, are shifted off
            // before taking the key number modulo the key count.
            const std::string chave = "UC" + std::to_string((proximo() >> 8) % c.chaves);
            // The second text's length cycles through 0..39, so a replacement usually changes the
            // record's size.
            const TTextos textos{"nome " + std::to_string(i), std::string(i % 40, 'x')};
            mapa.Set(chave, {textos[0], textos[1]});
            referencia[chave] = textos;
        }
        ASSERT_EQ(mapa.Count(), referencia.size());
        for (const auto& [chave, textos] : referencia) ASSERT_EQ(mapa.Find(chave), textos) << chave;
        // Key numbers are drawn from 0..chaves-1, so "UC" followed by chaves is never set.
        EXPECT_EQ(mapa.Find("UC" + std::to_string(c.chaves)), std::nullopt);
    }
}

}  // namespace
}  // namespace vnt
