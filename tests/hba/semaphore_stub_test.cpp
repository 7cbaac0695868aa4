// The semaphore stub of the adapter utilities: nothing to kill on this
// platform, only the two trace lines.
#include <gtest/gtest.h>

#include "hba/iutils.h"
#include "support/trace_capture.h"

namespace {

TEST(SemaphoreStub, KillSemaphoreOnlyTraces) {
    testsupport::TraceCapture capture(1001);
    EXPECT_EQ(iutils__kill_semafor(), 0);
    EXPECT_EQ(capture.text(),
              "Debug: This function is not implemented for Windows\n"
              "Debug: Function iutils__kill_semafor is not implemented for Windows\n");
}

}  // namespace
