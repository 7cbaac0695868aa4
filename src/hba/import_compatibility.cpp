// The import table of settings groups between adapter models (see the header).
#include "hba/import_compatibility.h"

#include <cstring>

#include "narl/narl.h"
#include "xrm/xrm_families.h"

namespace {

// A target model, or every model of the K7Q chip family.
constexpr uint32_t kK7QFamily = 0;

struct ImportRule {
    uint32_t source;
    uint32_t target;      // kK7QFamily: any K7Q-family model
    const char *leftOut;  // groups the target cannot take from the source
};

constexpr ImportRule kImportRules[] = {
    {XRM_MODEL_7300, XRM_MODEL_7320, "FB"},
    {XRM_MODEL_7300, XRM_MODEL_7330, "FB"},
    {XRM_MODEL_7300, kK7QFamily, "FB"},
    {XRM_MODEL_7320, XRM_MODEL_7300, "FB"},
    {XRM_MODEL_7320, XRM_MODEL_7330, "F"},
    {XRM_MODEL_7320, kK7QFamily, "F"},
    {XRM_MODEL_7330, XRM_MODEL_7300, "NTFB"},
    {XRM_MODEL_7330, kK7QFamily, "NTFB"},
    {XRM_MODEL_7330, XRM_MODEL_7320, "NTF"},
};

bool targetMatches(uint32_t ruleTarget, uint32_t model) {
    if (ruleTarget == kK7QFamily) return xrm::families::isK7QChip(model);
    return ruleTarget == model;
}

const ImportRule *findRule(uint32_t source, uint32_t target) {
    for (const ImportRule &rule : kImportRules) {
        if (rule.source == source && targetMatches(rule.target, target)) return &rule;
    }
    return nullptr;
}

}  // namespace

uint32_t HBA_getImportableGroups(uint32_t srcModel, uint32_t dstModel, const char *groups,
                                 char *out, size_t outSize) {
    if (out == nullptr || outSize == 0 || groups == nullptr) return NARL_STATUS_CORE_ERR_INV;
    out[0] = '\0';
    const char *leftOut = "";
    if (srcModel != dstModel) {
        const ImportRule *rule = findRule(srcModel, dstModel);
        if (rule == nullptr) return NARL_STATUS_CORE_ERR_INV;
        leftOut = rule->leftOut;
    }
    const char *letters = std::strcmp(groups, "A") == 0 ? HBA_IMPORT_ALL_GROUPS : groups;
    if (srcModel == dstModel) letters = groups;  // the same model keeps them as given
    size_t used = 0;
    for (const char *letter = letters; *letter != '\0' && used + 1 < outSize; ++letter) {
        if (std::strchr(leftOut, *letter) != nullptr) continue;
        out[used++] = *letter;
    }
    out[used] = '\0';
    return NARL_STATUS_SUCCESS;
}
