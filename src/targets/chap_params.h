// The CHAP parameter table CHAPParam: the rows that carry the values of one
// CHAP entry (its name, its secret and whether it is a BIDI entry) from the
// command handlers or the console prompts into a record of the port's CHAP
// table (CHAPENTRY), and the rules the secret obeys.
//
// Row slots (see framework/param_table.h), with the CHAPENTRY as the record:
// - set(text): stores the text by the row's kind. A text the row cannot hold
//   whole is refused (100) and leaves the row without a value: a name over
//   CHAP_NAME_MAX characters, a secret over CHAP_SECRET_MAX characters, in
//   hex mode a secret that is not an even number of hex digits of at most
//   CHAP_HEX_SECRET_MAX_BYTES bytes. Nothing is ever cut.
// - check(): 0 when the row holds a value it accepts, else 100.
// - toIFW(entry, unused): writes the value into the entry.
// - get(entry, out): the name is written into out, the BIDI state returned;
//   the secret row writes a fixed mask, never a secret byte.
//
// Hex mode (the "CHAP Entry In Hex" option of the command line) lives in the
// option table above this layer, which installs its reader at start-up with
// hbaChap_setHexModeSource; without one, secrets are plain text.
//
// Row values belong to the table and are process-wide. Every operation that
// uses the rows holds a ChapParamOperation, which releases the values when it
// ends (and, for a dialogue, when it starts), on every path. No slot of this
// module traces or prints a secret.
#ifndef NARL_TARGETS_CHAP_PARAMS_H
#define NARL_TARGETS_CHAP_PARAMS_H

#include <cstdint>

#include "framework/param_table.h"
#include "xrm/xrm.h"

// Rows of the table (the end row follows them).
constexpr uint32_t CHAP_PARAM_ROWS = 3;
extern paramEntry_t CHAPParam[CHAP_PARAM_ROWS + 1];

enum : uint32_t {
    CHAP_ROW_NAME = 0,
    CHAP_ROW_SECRET = 1,
    CHAP_ROW_BIDI = 2,
};

// Group bits of the rows' flags (the prompts of HBA_readGrp).
enum : uint32_t {
    CHAP_GRP_ENTRY = 0x1,          // the whole entry: name, secret, BIDI
    CHAP_GRP_DEFAULT_BIDI = 0x4,   // the secret of the default BIDI entry
    CHAP_GRP_SECRET_AGAIN = 0x8,   // the secret alone, entered again
};

// Longest name the row holds, in characters (its text buffer less the NUL).
constexpr uint32_t CHAP_NAME_MAX = PARAM_TEXT_SIZE - 1;
// Longest secret given as text, in characters (the entry's secret field).
constexpr uint32_t CHAP_SECRET_MAX = 100;
// Most bytes a secret given in hex may encode.
constexpr uint32_t CHAP_HEX_SECRET_MAX_BYTES = 99;

// Hex mode source: 1 when secrets are given as hex digits.
using HBACHAP_HexModeSource = int (*)();
void hbaChap_setHexModeSource(HBACHAP_HexModeSource source);
int hbaChap_hexMode();

// Row accessors (see the head of this file).
uint32_t hbaChap_readName();
uint32_t hbaChap_setName(const char *text);
uint32_t hbaChap_checkName();
uint32_t hbaChap_NameToCHAP(void *entry, void *unused);
uint32_t hbaChap_getName(void *entry, char *out);
uint32_t hbaChap_readSecret();
uint32_t hbaChap_setSecret(const char *text);
uint32_t hbaChap_checkSecret();
uint32_t hbaChap_SecretToCHAP(void *entry, void *unused);
uint32_t hbaChap_getSecret(void *entry, char *out);
uint32_t hbaChap_readBidi();
uint32_t hbaChap_setBidi(const char *text);
uint32_t hbaChap_checkBidi();
uint32_t hbaChap_BidiToCHAP(void *entry, void *unused);
uint32_t hbaChap_getBidi(void *entry, char *out);

// The text the secret row holds, or NULL without a value. For the
// operations' short-secret rule only: never print or trace it.
const char *hbaChap_secretValue();

// Releases every value of the table.
void hbaChap_releaseParamValues();

// One operation on the table's values. A dialogue starts from no values
// (FreshValues); a command-line form takes the values its command handler
// stored (GivenValues). Whatever path leaves it, nothing outlives it.
class ChapParamOperation {
public:
    enum Start { FreshValues, GivenValues };
    explicit ChapParamOperation(Start start) {
        if (start == FreshValues) hbaChap_releaseParamValues();
    }
    ~ChapParamOperation() { hbaChap_releaseParamValues(); }
    ChapParamOperation(const ChapParamOperation &) = delete;
    ChapParamOperation &operator=(const ChapParamOperation &) = delete;
};

#endif  // NARL_TARGETS_CHAP_PARAMS_H
