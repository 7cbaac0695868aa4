/*
 * Prints a question, reads one line and turns it into yes, no or end of input; a failed read is
 * kept apart from an empty line, since the empty line means yes.
 */
#include "hba/save_questions.h"

#include "core/core_utils.h"
#include "framework/menu_engine.h"
#include "narl/narl.h"

bool HBA_readAnswer(char *buffer, size_t size) {
    return menuReadLine(buffer, size) == NARL_STATUS_SUCCESS;
}

int HBA_yesByDefault(char *answer) {
    return (mevo_CoreIsEmpty(answer) != 0 || mevo_CoreIsYes(answer) != 0) ? HBA_ANSWER_YES
                                                                          : HBA_ANSWER_NO;
}

int HBA_askYesByDefault(const char *question) {
    menuPrint("%s", question);
    char answer[HBA_ANSWER_SIZE];
    if (!HBA_readAnswer(answer, sizeof answer)) return HBA_ANSWER_END_OF_INPUT;
    return HBA_yesByDefault(answer);
}
