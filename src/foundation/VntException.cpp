#include "foundation/VntException.h"

#include <new>

namespace vnt {

std::string ExceptionClassName(const std::exception& e) {
    if (auto* v = dynamic_cast<const VntException*>(&e)) return v->ClassName();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
    return "Exception";
}

}  // namespace vnt
