// The targets layer's functions, installed at the port model's places.
#include "targets/port_model_hooks.h"

#include "hba/discovery.h"
#include "hba/port_content_hooks.h"
#include "targets/target_save.h"

void TGT_installPortModelHooks() {
    // The target table (its load and free-slot search) and the target save
    // put their functions in place here.
    HBA_TargetSaveHooks save;
    save.checkChanges = hbaTgt_checkChanges;
    save.logoutAll = hbaTgt_logoutTgtsByHBA;
    save.saveToFlash = hbaTgt_saveToFlashByInst;
    HBA_setTargetSaveHooks(save);
}
