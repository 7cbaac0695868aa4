// The targets layer's functions, installed at the port model's places.
#include "targets/port_model_hooks.h"

#include "hba/discovery.h"
#include "hba/port_content_hooks.h"
#include "targets/target_table.h"

void TGT_installPortModelHooks() {
    // The target table (its load and free-slot search) and the target save
    // put their functions in place here.
    HBA_setTargetLoader(HBA_LoadDDBs);
    HBA_setTargetSlotFinder(HBATGT_findIdx);
}
