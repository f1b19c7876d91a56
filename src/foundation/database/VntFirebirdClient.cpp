#include "foundation/database/VntFirebirdClient.h"

#include <ibase.h>

namespace vnt {

void ShutdownFirebirdClient() noexcept {
    // No time limit: the connections are closed already, so there is nothing to wait for.
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

}  // namespace vnt
