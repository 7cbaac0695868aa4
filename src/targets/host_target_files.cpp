// PLACEHOLDER for the helpers' branches only; the host-file helper replaces
// this file. It never reaches main.
#include "targets/host_target_files.h"

uint32_t saveSendTargetByHBA(hbaEntry_t *) { return 0; }
uint32_t saveDiscoTargetByHBA(hbaEntry_t *, int *leftOut) {
    if (leftOut != nullptr) *leftOut = 0;
    return 0;
}
void set_send_target_info(hbaEntry_t *) {}
void set_disco_target_info(hbaEntry_t *) {}
uint32_t HBATGT_saveHostFiles(hbaEntry_t *) { return 0; }
uint32_t HBATGT_saveAndReloadDiscoTargets(hbaEntry_t *) { return 0; }
void hbaTgtDisco_addrToStr(const XRMGT_IP_ADDR *, char *text, size_t size) {
    if (size > 0) text[0] = '\0';
}
