// The targets layer's functions, installed at the port model's places.
#include "targets/port_model_hooks.h"

#include "hba/discovery.h"
#include "hba/port_content_hooks.h"
#include "targets/chap_conversion.h"
#include "targets/chap_table.h"
#include "targets/host_target_lists.h"
#include "targets/lun_listing.h"
#include "targets/target_displays.h"
#include "targets/target_save.h"
#include "targets/target_table.h"

void TGT_installPortModelHooks() {
    // The target table: its load and its free-slot search.
    HBA_setTargetLoader(HBA_LoadDDBs);
    HBA_setTargetSlotFinder(HBATGT_findIdx);
    // The CHAP table's load, beside the targets'.
    HBA_setChapLoader(hbaChap_LoadTbl);
    // The conversion the CHAP table offers when the adapter reports the old
    // layout (it reloads through the CHAP table, hence the hook).
    hbaChap_setConverter(hbaChapConv_convert);
    // The target save: the change test, the logout before an address
    // change and the save of the port's targets.
    HBA_TargetSaveHooks save;
    save.checkChanges = hbaTgt_checkChanges;
    save.logoutAll = hbaTgt_logoutTgtsByHBA;
    save.saveToFlash = hbaTgt_saveToFlashByInst;
    HBA_setTargetSaveHooks(save);
    // The host-kept lists go with their port entry.
    HBA_setPortListReleaser([](hbaEntry_t *entry) {
        HBATGT_freeSendTargetList(entry);
        freeDiscoTargetList(entry);
    });
    // The LUN table of the extended target display.
    HBATGT_setLunTableLoader(HBATGT_LoadTgtLunInfo);
}
