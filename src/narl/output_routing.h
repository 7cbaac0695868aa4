// Output routing of the exports: the frame that every export whose name
// ends in "Formatted" runs its display operation in.
#ifndef NARL_NARL_OUTPUT_ROUTING_H
#define NARL_NARL_OUTPUT_ROUTING_H

#include <cstdint>
#include <functional>

#include "narl/narl.h"

namespace narl {

// The frame of a Formatted export for one port: a NULL context gives 502;
// the port becomes the current one (not validated: an empty slot shows up
// as the operation's own failure); the context routes the output
// (narl_SetOutput, whose failure is returned); with output type
// NARL_OUTPUT_NONE the operation does not run and the result is 0;
// otherwise the operation's status is returned. Other required pointer
// arguments are the export's to test before it calls this.
uint32_t runFormatted(NARL_OUTPUT_CTX *context, uint32_t instance,
                      const std::function<uint32_t()> &operation);
// The same frame for an operation that concerns no one port: the current
// port stays as it is.
uint32_t runFormatted(NARL_OUTPUT_CTX *context, const std::function<uint32_t()> &operation);

}  // namespace narl

#endif  // NARL_NARL_OUTPUT_ROUTING_H
