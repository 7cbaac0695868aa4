// Output routing and the process-wide modes: silent, verbose, interactive
// and pause.
#include "narl/output_routing.h"

#include <cstddef>

#include "cli/option_table.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "hba/port_table.h"

// The struct is shared with C callers, so its layout is fixed. With size at offset 8 directly
// after the buffer pointer, these checks suit builds with 8-byte pointers.
static_assert(sizeof(NARL_OUTPUT_CTX) == 48);
static_assert(offsetof(NARL_OUTPUT_CTX, buffer) == 0);
static_assert(offsetof(NARL_OUTPUT_CTX, size) == 8);
static_assert(offsetof(NARL_OUTPUT_CTX, pause) == 16);
static_assert(offsetof(NARL_OUTPUT_CTX, reserved) == 17);
static_assert(offsetof(NARL_OUTPUT_CTX, outputType) == 40);

namespace {

// The interactive switch's value while the library may prompt.
constexpr const char kSwitchOn[] = "on";

// A null buffer with size 0 is the form that ends a capture.
void captureOff() { appTraceSetOutputBuffer(nullptr, 0); }

}  // namespace

extern "C" NARL_API uint32_t narl_SetOutput(NARL_OUTPUT_CTX *context) {
    // Every refusal ends a capture that was on, so that no later text
    // reaches a buffer the caller gave for an earlier call.
    if (context == nullptr) {
        captureOff();
        return NARL_STATUS_INVALID_CALL_PARAMETER;
    }
    const uint32_t type = context->outputType;
    if (type == NARL_OUTPUT_XML) {
        captureOff();
        return NARL_STATUS_FEATURE_NOT_IMPLEMENTED;
    }
    if (type != NARL_OUTPUT_NONE && type != NARL_OUTPUT_BUFFER && type != NARL_OUTPUT_CONSOLE) {
        captureOff();
        return NARL_STATUS_INVALID_CALL_PARAMETER;
    }

    // Only the value 1 turns pause on. This happens before the buffer is checked, so a buffer
    // context refused below has already changed the pause mode.
    setPause(context->pause == 1 ? "on" : "off");

    if (type == NARL_OUTPUT_CONSOLE) {
        // A capture left from an earlier call would keep the text from the console, so it ends
        // first.
        captureOff();
        appTraceSetSilent(0);
        return NARL_STATUS_SUCCESS;
    }
    if (type == NARL_OUTPUT_BUFFER) {
        if (context->buffer == nullptr || context->size == 0) {
            captureOff();
            return NARL_STATUS_INVALID_CALL_PARAMETER;
        }
        appTraceSetSilent(0);
        // The buffer is not cleared: capture appends from its start.
        appTraceSetOutputBuffer(context->buffer, context->size);
        return NARL_STATUS_SUCCESS;
    }
    // No output: silent stays on after this call until a later context or
    // narl_SetSilent(0) clears it; a capture is left as it was.
    appTraceSetSilent(1);
    // Overrides the context's own pause value set above: a context with pause 1 and no output ends
    // with pause off.
    setPause("off");
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_SetSilent(uint8_t on) {
    appTraceSetSilent(on);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetSilent(uint8_t *on) {
    if (on == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    *on = appTraceGetSilent() != 0 ? 1 : 0;
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_SetVerbose(uint8_t on) {
    // Verbose has no state of its own; it is the silent flag inverted. Setting verbose to 1 makes
    // narl_GetSilent report 0, and the last of the two setters wins.
    appTraceSetSilent(on == 0 ? 1 : 0);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetVerbose(uint8_t *on) {
    if (on == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    *on = appTraceGetSilent() == 0 ? 1 : 0;
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_SetInteractiveMode(uint8_t on) {
    // Only 1 switches prompting on; 0, 2 or any other value clears the switch by passing null.
    paramSetInteractiveValue(on == 1 ? kSwitchOn : nullptr);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetInteractiveMode(uint8_t *on) {
    if (on == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    *on = paramIsInteractiveMode() != 0 ? 1 : 0;
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_SetPause(uint8_t on) {
    // As with the interactive mode, a value other than 1 counts as off.
    if (on == 1)
        set_pause_flag();
    else
        clear_pause_flag();
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetPause(uint8_t *on) {
    if (on == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    *on = get_pause_flag() != 0 ? 1 : 0;
    return NARL_STATUS_SUCCESS;
}

namespace narl {

namespace {

uint32_t runRouted(NARL_OUTPUT_CTX *context, const std::function<uint32_t()> &operation) {
    const uint32_t status = narl_SetOutput(context);
    if (status != NARL_STATUS_SUCCESS) return status;
    // The operation is skipped, but narl_SetOutput has already switched silent on, and that
    // outlasts this call.
    if (context->outputType == NARL_OUTPUT_NONE) return NARL_STATUS_SUCCESS;
    // Calling an empty std::function would throw, so a missing operation counts as success.
    return operation ? operation() : NARL_STATUS_SUCCESS;
}

}  // namespace

uint32_t runFormatted(NARL_OUTPUT_CTX *context, uint32_t instance,
                      const std::function<uint32_t()> &operation) {
    // Tested before the port is switched, so a null context leaves the current port alone.
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // Comes before the routing, so the port stays current even when narl_SetOutput then refuses
    // the context.
    HBA_setCurrentInstance(instance);
    return runRouted(context, operation);
}

uint32_t runFormatted(NARL_OUTPUT_CTX *context, const std::function<uint32_t()> &operation) {
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    return runRouted(context, operation);
}

}  // namespace narl
