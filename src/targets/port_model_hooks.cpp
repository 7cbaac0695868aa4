// The targets layer's functions, installed at the port model's places.
#include "targets/port_model_hooks.h"

#include "hba/discovery.h"
#include "hba/port_content_hooks.h"
#include "targets/chap_conversion.h"
#include "targets/chap_table.h"
#include "targets/host_target_files.h"
#include "targets/host_target_lists.h"
#include "targets/lun_listing.h"
#include "targets/target_displays.h"
#include "targets/target_save.h"
#include "targets/target_table.h"

namespace {

// A new port's host-kept lists, from the host files.
void loadHostLists(hbaEntry_t *entry) {
    if (entry == nullptr) return;
    set_send_target_info(entry);
    set_disco_target_info(entry);
}

// The lists go with their port entry (the nodes first: they point at send
// targets).
void releaseHostLists(hbaEntry_t *entry) {
    freeDiscoTargetList(entry);
    HBATGT_freeSendTargetList(entry);
}

}  // namespace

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
    // The LUN table of the extended target display.
    HBATGT_setLunTableLoader(HBATGT_LoadTgtLunInfo);
    // The host send targets and discovered targets: read at discovery,
    // released with the port entry.
    HBA_HostListHooks lists;
    lists.load = loadHostLists;
    lists.release = releaseHostLists;
    HBA_setHostListHooks(lists);
}
