/*
 * Resets process-wide state in a fixed order, configuration defaults first, and returns success in
 * every case, since no step's result is read.
 */
#include "narl/startup_steps.h"

#include "core/config_file.h"
#include "core/ipv6_text.h"
#include "core/startup_state.h"
#include "hba/boot_code.h"
#include "hba/predicates.h"
#include "hba/save_reset.h"
#include "narl/narl.h"

int main_init() {
    cfg_set_defaults();
    clear_ipv6_err_text();
    HBA_clearIFWSnapshot();
    clear_tavex_path();
    HBA_enableLibraryTrace(-1, 0);
    hbaBootcode_clearResetBlocked();
    return NARL_STATUS_SUCCESS;
}
