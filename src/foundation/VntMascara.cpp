#include "foundation/VntMascara.h"

namespace vnt {

std::string AplicaMascara(std::string_view mascara, std::string_view valor, char branco) {
    std::string texto;
    texto.reserve(mascara.size());
    std::size_t proximo = 0;
    for (const char m : mascara) {
        if (m == '9' || m == '0')
            texto += proximo < valor.size() ? valor[proximo++] : branco;
        else
            texto += m;
    }
    return texto;
}

std::string FormataCep(std::string_view texto) {
    std::string digitos;
    for (const char c : texto)
        if (c >= '0' && c <= '9') digitos += c;
    // A missing postal code stays missing instead of becoming a mask of blanks.
    if (digitos.empty()) return {};
    return AplicaMascara("99.999-999", digitos);
}

}  // namespace vnt
