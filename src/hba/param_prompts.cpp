// Parameter prompts and the group editor.
#include "hba/param_prompts.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/trace.h"
#include "framework/menu_engine.h"
#include "hba/hba_param_table.h"
#include "hba/port_table.h"
#include "narl/narl.h"

namespace {

// Turns parameter rows into console dialogues. A row's current value becomes text through its get
// slot, one line is read, and the answer passes through the set slot and then the check slot.
// HBA_readParam does this once for one row, while HBA_readGrp walks a table and repeats a row
// until its answer is accepted or empty. Both share the same reading, checking and masking
// helpers. The group walk marks an edited task-management time-out on the current port rather than
// through ctx, so both must stand for the same port.
bool nameIs(const paramEntry_t &row, const char *name) {
    return row.name != nullptr && std::strcmp(row.name, name) == 0;
}

bool nameIsOneOf(const paramEntry_t &row, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        if (nameIs(row, name)) return true;
    }
    return false;
}

// Tries the word at every start position of the text, so "CHAP_Secret" matches "secret" at offset
// 5. The test for the text's NUL ends a comparison that would run past the end. A null text gives
// false, so rows without a keyword or description can be passed as they are.
bool containsNoCase(const char *text, const char *word) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(word);
    for (const char *p = text; *p != '\0'; ++p) {
        size_t i = 0;
        while (i < length && p[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(p[i])) ==
                   std::tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (i == length) return true;
    }
    return false;
}

// Turns terminal echo off while a secret is typed; does nothing when
// standard input is no terminal.
class EchoOff {
public:
    explicit EchoOff(bool wanted) {
        if (!wanted || isatty(STDIN_FILENO) == 0) return;
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        // Only ECHO is cleared. The other terminal modes stay as they were, so line input and its
        // editing keys work as before.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // active_ becomes true only when the change took effect, so the destructor never restores
        // settings that were not replaced.
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        menuPrint("\n");  // the typed line end was not echoed either
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// Reads one answer of at most HBA_ANSWER_MAX characters: 0, or 100
// (NARL_STATUS_CORE_ERR_INV) at end of input.
uint32_t readAnswer(char *answer, bool secret) {
    // The guard lives until the function returns, so echo comes back after the line is read and
    // also at end of input.
    EchoOff echo(secret);
    // The size counts the closing NUL: 255 characters need 256 bytes. Callers must pass a buffer
    // of HBA_ANSWER_MAX + 1.
    return menuReadLine(answer, HBA_ANSWER_MAX + 1);
}

// The answer as it may be shown: secrets are masked.
const char *shownAnswer(const paramEntry_t &row, const char *answer) {
    return HBA_isSecretRow(&row) != 0 ? HBA_SECRET_MASK : answer;
}

// The caller's prompt with its "%s" replaced by the value ("%%" is "%").
std::string formatPrompt(const char *prompt, const char *value) {
    std::string text;
    bool valueUsed = false;
    // The prompt is expanded by hand so that it never acts as a printf format. "100%% of %s:" with
    // the value "5" becomes "100% of 5:". A null prompt gives an empty text, and a second "%s" is
    // copied as it stands.
    for (const char *p = prompt; p != nullptr && *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !valueUsed) {
            // The value is appended without being scanned, so percent signs inside it stay
            // literal.
            text += value;
            valueUsed = true;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

// The set slot runs first because check takes no argument and judges what the row then holds. A
// refusal by check can therefore leave the new value in the row, which is why both callers release
// it on failure. A row without a check slot is accepted on set alone.
uint32_t setAndCheck(paramEntry_t &row, const char *answer) {
    if (row.set == nullptr) return NARL_STATUS_CORE_ERR_INV;
    uint32_t status = row.set(answer);
    if (status == NARL_STATUS_SUCCESS && row.check != nullptr) status = row.check();
    return status;
}

// Rows the group editor leaves out for the current port.
bool leftOut(paramEntry_t &row, uint32_t valueStatus) {
    // These rows are dropped only when their read slot answers exactly NARL_STATUS_CORE_ERR_INV.
    // Another status lets the row go on to the tests below.
    if (nameIsOneOf(row, {"LOC_LINK_AUTO", "ROUTABLE_AUTO", "LDROUTER_AUTO", "IPv6_Addr_Local_link",
                          "IPv6_Addr_Routable0", "IPv6_Routable_Addr_1", "IPv6_Addr_Routable1",
                          "IPv6_Routable_Addr_2", "Default_IPv6_Router"}) &&
        row.read != nullptr && row.read() == NARL_STATUS_CORE_ERR_INV)
        return true;
    // These rows exist on the 7320 chip only; their check says when they
    // do not apply (a row without a value yet is still offered).
    if (nameIsOneOf(row, {"ENABLE_7320IPV4", "AFW_Serlz_Task_Mngmt", "AFW_Delayed_Ack"}) &&
        row.check != nullptr && row.check() == HBA_ROW_NOT_APPLICABLE)
        return true;
    if (nameIs(row, "ENABLE_IPV6") && (getOSChar() == 'l' || getOSChar() == 'L')) return true;
    // A row whose value has no text cannot be shown in the prompt. This also drops on/off rows for
    // which HBA_getCharVal returned HBA_ROW_NOT_APPLICABLE.
    if (valueStatus != NARL_STATUS_SUCCESS) return true;
    if (nameIsOneOf(row, {"ExeThrottle", "ET", "TGT_ExeThrottle", "TGTET"}) &&
        suppress_4_Gen2Chip() != NARL_STATUS_SUCCESS)
        return true;
    if (nameIsOneOf(row, {"FW_ZIO_Enable_Mode", "ZIOE", "ZIO"}) &&
        checkIfZIOSupported() != NARL_STATUS_SUCCESS)
        return true;
    return false;
}

// The task-management mark of the current port as a walk found it, put
// back when input ends during the walk: an abandoned walk marks nothing.
class TaskTimeoutMark {
public:
    // Must be constructed before the first prompt, while the mark still has its old value. Without
    // a current port the pointer is null and restore does nothing.
    TaskTimeoutMark()
        : port_(HBA_getCurrentHBA()),
          saved_(port_ != nullptr ? port_->portConfigParams.taskMgmtTimeOutModified : 0) {}
    // Called explicitly and not from a destructor, because a completed walk has to keep the mark
    // it set.
    void restore() const {
        if (port_ != nullptr) port_->portConfigParams.taskMgmtTimeOutModified = saved_;
    }

private:
    hbaEntry_t *port_;
    int32_t saved_;
};

// Called only after an answer was accepted, so an empty or refused answer leaves the mark alone.
void noteTaskManagementTimeout(const paramEntry_t &row) {
    if (!nameIs(row, "TGT_TaskManagementTimeout")) return;
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return;
    entry->portConfigParams.taskMgmtTimeOutModified = 1;
    APP_TRACE(TRACE_ENTRY, "Value in hba->portConfigParams.taskMgmtTimeOutModified = %d\n",
              entry->portConfigParams.taskMgmtTimeOutModified);
}

}  // namespace

// The get slot is used in two ways. Number and on/off kinds return the value itself and get a null
// buffer, whereas text and address kinds fill a buffer and return a status.
uint32_t HBA_getCharVal(paramEntry_t *row, void *ctx, char *out) {
    if (row == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Cleared before anything can fail, so out is an empty text on every later error return.
    std::memset(out, 0, HBA_VALUE_TEXT_SIZE);
    if (row->get == nullptr) return NARL_STATUS_CORE_ERR_INV;
    switch (paramKind(row->type)) {
    case PARAM_KIND_NUMBER:
    case PARAM_KIND_INSTANCE:
        // The cast makes the value signed: 0xFFFFFFFF prints as "-1" here but as "4294967295" for
        // the unsigned kind.
        std::snprintf(out, HBA_VALUE_TEXT_SIZE, "%d", static_cast<int32_t>(row->get(ctx, nullptr)));
        return NARL_STATUS_SUCCESS;
    case PARAM_KIND_UNSIGNED:
        std::snprintf(out, HBA_VALUE_TEXT_SIZE, "%u", row->get(ctx, nullptr));
        return NARL_STATUS_SUCCESS;
    case PARAM_KIND_TEXT:
    case PARAM_KIND_TEXT_KEPT:
    case PARAM_KIND_IP_ADDRESS:
    case PARAM_KIND_IPV6_ADDRESS: {
        // The get slot writes into a scratch buffer, so text left by a failed read never reaches
        // out.
        char text[HBA_VALUE_TEXT_SIZE] = {};
        const uint32_t status = row->get(ctx, text);
        if (status != NARL_STATUS_SUCCESS) return status;
        // Copies at most 255 characters. The last byte of out keeps the zero from the memset and
        // ends the text.
        std::memcpy(out, text, strnlen(text, HBA_VALUE_TEXT_SIZE - 1));
        return NARL_STATUS_SUCCESS;
    }
    case PARAM_KIND_ON_OFF:
    case PARAM_KIND_ON_OFF_KEPT: {
        const uint32_t value = row->get(ctx, nullptr);
        // Must come before the zero test, since HBA_ROW_NOT_APPLICABLE is not zero and would be
        // shown as "on".
        if (value == HBA_ROW_NOT_APPLICABLE) return HBA_ROW_NOT_APPLICABLE;
        std::snprintf(out, HBA_VALUE_TEXT_SIZE, "%s", value != 0 ? "on" : "off");
        return NARL_STATUS_SUCCESS;
    }
    default: return NARL_STATUS_CORE_ERR_INV;
    }
}

// Only the table pointer is tested, so index must name an existing row. The current value is
// fetched before anything is printed, and a row that cannot be shown returns its status without a
// prompt.
uint32_t HBA_readParam(void *ctx, paramEntry_t *table, uint32_t index, const char *prompt) {
    if (table == nullptr) return NARL_STATUS_CORE_ERR_INV;
    paramEntry_t &row = table[index];
    char value[HBA_VALUE_TEXT_SIZE] = {};
    const uint32_t shown = HBA_getCharVal(&row, ctx, value);
    if (shown != NARL_STATUS_SUCCESS) return shown;
    menuPrint("%s", formatPrompt(prompt, value).c_str());

    char answer[HBA_ANSWER_MAX + 1] = {};
    if (readAnswer(answer, HBA_isSecretRow(&row) != 0) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    if (answer[0] == '\0') return HBA_PROMPT_KEPT;
    if (setAndCheck(row, answer) == NARL_STATUS_SUCCESS) return HBA_PROMPT_ACCEPTED;

    APP_TRACE(TRACE_ERROR, "HBA parameter value %s invalid for %s.\n", shownAnswer(row, answer),
              row.name != nullptr ? row.name : "");
    // The release goes to the row that hbaParam_valueRow gives for index, so that a refused value
    // is not applied later.
    paramFreeValue(table, hbaParam_valueRow(table, index));
    return NARL_STATUS_CORE_ERR_INV;
}

uint32_t HBA_readGrp(uint32_t groupMask, paramEntry_t *table, void *ctx) {
    // A missing table or ctx counts as a finished walk with nothing to ask, not as an error.
    if (table == nullptr || ctx == nullptr) {
        APP_TRACE(TRACE_WARNING, "The above condition dataStruct != NULL && pt != NULL fails.\n");
        return NARL_STATUS_SUCCESS;
    }
    // Rows given a value during this walk, released again when input ends.
    std::vector<uint32_t> entered;
    const TaskTimeoutMark taskTimeoutMark;
    // The walk ends at the end marker or at the first row whose flags are 0, whichever comes
    // first.
    for (uint32_t i = 0; table[i].id != PARAM_END_ID && table[i].flags != 0; ++i) {
        paramEntry_t &row = table[i];
        // Every bit of the mask is required. With groupMask 0x6, flags 0xE pass (0xE & 0x6 = 0x6),
        // but flags 0x4 give 0x4 and the row is skipped.
        if ((row.flags & groupMask) != groupMask || row.flags == PARAM_FLAGS_NOT_SETTABLE ||
            (row.type & PARAM_TYPE_READ_ONLY) != 0)
            continue;
        char value[HBA_VALUE_TEXT_SIZE] = {};
        // Read once before the retry loop, so a repeated prompt still shows the value from before
        // the refused answer.
        const uint32_t valueStatus = HBA_getCharVal(&row, ctx, value);
        if (leftOut(row, valueStatus)) continue;

        const bool secret = HBA_isSecretRow(&row) != 0;
        const uint32_t valueRow = hbaParam_valueRow(table, i);
        for (;;) {
            if (nameIsOneOf(
                    row, {"IPv6_Hop_Limit", "IPv6_ND_Reachable_Timer", "IPv6_ND_Retransmit_Timer"}))
                menuPrint("%s [%s] %s:", row.name, value, "(router may override) ");
            else
                menuPrint("%s [%s] :", row.name, value);

            char answer[HBA_ANSWER_MAX + 1] = {};
            if (readAnswer(answer, secret) != NARL_STATUS_SUCCESS) {
                // This list holds accepted values only. Refused ones were already released before
                // their row was asked again.
                for (uint32_t index : entered) paramFreeValue(table, index);
                taskTimeoutMark.restore();
                return NARL_STATUS_CORE_ERR_INV;
            }
            if (answer[0] == '\0') {
                // Kept: the row holds no value, so the field stays as it is.
                paramFreeValue(table, i);
                break;
            }
            if (setAndCheck(row, answer) == NARL_STATUS_SUCCESS) {
                noteTaskManagementTimeout(row);
                // Records the value row and not i, because that is the row to release if input
                // ends later.
                entered.push_back(valueRow);
                break;
            }
            menuPrint("HBA parameter value %s invalid for %s.\n", shownAnswer(row, answer),
                      row.name != nullptr ? row.name : "");
            // Released before asking again, so a refused value is gone even if the next read meets
            // the end of input.
            paramFreeValue(table, valueRow);
        }
    }
    return NARL_STATUS_SUCCESS;
}

char getOSChar() { return 'w'; }

int hba_strEqualNoCase(const char *a, const char *b) {
    if (a == nullptr || b == nullptr || a[0] == '\0' || b[0] == '\0') return 0;
    // Equal lengths let the loop below watch only the end of a.
    if (std::strlen(a) != std::strlen(b)) return 0;
    for (; *a != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return 0;
    }
    return 1;
}

// The wording of a row decides how it is handled: changing its name, keyword or description can
// switch masking and silent input on or off.
int HBA_isSecretRow(const paramEntry_t *row) {
    if (row == nullptr) return 0;
    return (containsNoCase(row->name, "secret") || containsNoCase(row->keyword, "secret") ||
            containsNoCase(row->description, "secret"))
               ? 1
               : 0;
}
