// The four generations' record tables (stats_layouts.h).
#include "stats_layouts.h"

#include <cstring>
#include <iterator>

#include "core/core_utils.h"
#include "os/chip_ids.h"

namespace {

// Column values of the rows below.
constexpr uint8_t kAdapter = STATS_LEVEL_ADAPTER;
// The level columns hold bit masks: a row belongs to a level when its mask ANDed with the result
// of stats_levelOf is non-zero. The port bit is 2, so a 7320 IP row shown at kPort gives 2 & 2 = 2
// for port flag 1 and 2 & 1 = 0 for port flag 0.
constexpr uint8_t kPort = STATS_LEVEL_PORT;
// The mask is 1 | 2 = 3, so it matches either port flag. In the 7320 and 7330 tables it stands in
// the counted column beside a single-level shown column, which keeps a counter in the arithmetic
// of a level that does not print it.
constexpr uint8_t kBoth = STATS_LEVEL_BOTH;
// Zero shares no bit with either level. It appears in the shown column alone, on the rows whose
// label is nullptr, so a display that tests the mask before using the label does not reach a null
// label. Keep the two together when adding a plain field.
constexpr uint8_t kNever = STATS_LEVEL_NONE;
// Every labelled row carries this flag. stats_fieldValue does not undo the reversal, so an
// eight-byte counter of 1 delivered this way reads as 0x0100000000000000 until its bytes are
// swapped.
constexpr bool kReordered = true;
// The rows without a label use this value: their bytes are not reversed and can be used as read.
// In a run the flag, like the width and both level masks, applies to each of its fields.
constexpr bool kPlain = false;

// Columns: label, offset, width, fields in the run, shown at, counted at,
// byte order.

// STATISTICSISCSI (7300): every shown counter at both levels; the plain field
// at 104 is never shown but counts like a counter.
constexpr statsField_t kFirstGeneration[] = {
    {"MACTxFramesCount", 0, 8, 1, kBoth, kBoth, kReordered},
    {"MACTxBytesCount", 8, 8, 1, kBoth, kBoth, kReordered},
    {"MACRxFramesCount", 16, 8, 1, kBoth, kBoth, kReordered},
    {"MACRxBytesCount", 24, 8, 1, kBoth, kBoth, kReordered},
    {"MACCRCErrorCount", 32, 8, 1, kBoth, kBoth, kReordered},
    {"MACEncodingErrorCount", 40, 8, 1, kBoth, kBoth, kReordered},
    {"IPTxPacketsCount", 48, 8, 1, kBoth, kBoth, kReordered},
    {"IPTxBytesCount", 56, 8, 1, kBoth, kBoth, kReordered},
    {"IPTxFragmentsCount", 64, 8, 1, kBoth, kBoth, kReordered},
    {"IPRxPacketsCount", 72, 8, 1, kBoth, kBoth, kReordered},
    {"IPRxBytesCount", 80, 8, 1, kBoth, kBoth, kReordered},
    {"IPRxFragmentsCount", 88, 8, 1, kBoth, kBoth, kReordered},
    {"IPDatagramReassemblyCount", 96, 8, 1, kBoth, kBoth, kReordered},
    {nullptr, 104, 8, 1, kNever, kBoth, kPlain},
    {"IPRxPacketErrorCount", 112, 8, 1, kBoth, kBoth, kReordered},
    {"IPReassemblyErrorCount", 120, 8, 1, kBoth, kBoth, kReordered},
    {"TCPTxSegmentsCount", 128, 8, 1, kBoth, kBoth, kReordered},
    {"TCPTxBytesCount", 136, 8, 1, kBoth, kBoth, kReordered},
    {"TCPRxSegmentsCount", 144, 8, 1, kBoth, kBoth, kReordered},
    {"TCPRxBytesCount", 152, 8, 1, kBoth, kBoth, kReordered},
    {"TCPTimerExpiredCount", 160, 8, 1, kBoth, kBoth, kReordered},
    {"TCPRxACKCount", 168, 8, 1, kBoth, kBoth, kReordered},
    {"TCPTxACKCount", 176, 8, 1, kBoth, kBoth, kReordered},
    {"TCPRxErrorSegmentCount", 184, 8, 1, kBoth, kBoth, kReordered},
    {"TCPWindowProbeUpdateCount", 192, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSITxPDUCount", 200, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSITxBytesCount", 208, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSIRxPDUCount", 216, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSIRxBytesCount", 224, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSICompleteIOsCount", 232, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSIUnexpectedIORxCount", 240, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSIFormatErrorCount", 248, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSIHeaderDigestCount", 256, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSIDataDigestErrorCount", 264, 8, 1, kBoth, kBoth, kReordered},
    {"iSCSISeqErrorCount", 272, 8, 1, kBoth, kBoth, kReordered},
};

// STATISTICSISCSIEXT (7320): MAC counters at adapter level, the others at
// port level; the arithmetic covers every field at either level.
constexpr statsField_t k7320[] = {
    {"MACTxFramesCount", 0, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxBytesCount", 8, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxMulticast", 16, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxBroadcast", 24, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxPauseFrames", 32, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxControlFrames", 40, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxDeferrals", 48, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxExcessDeferrals", 56, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxLateCollisions", 64, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxAborts", 72, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxSingleCollisions", 80, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxMultipleCollisions", 88, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxCollisions", 96, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxFramesDropped", 104, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxJumboFrames", 112, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxFramesCount", 120, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxBytesCount", 128, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxUnknownControlFrames", 136, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxPauseFrames", 144, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxControlFrames", 152, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxDribble", 160, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxFrameLengthError", 168, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxJabber", 176, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxCarrierSenseError", 184, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxFramesDropped", 192, 8, 1, kAdapter, kBoth, kReordered},
    {"MACCRCErrorCount", 200, 8, 1, kAdapter, kBoth, kReordered},
    {"MACEncodingErrorCount", 208, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxLengthErrorCountLarge", 216, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxLengthErrorCountSmall", 224, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxMulticast", 232, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxBroadcast", 240, 8, 1, kAdapter, kBoth, kReordered},
    {"IPTxPacketsCount", 248, 8, 1, kPort, kBoth, kReordered},
    {"IPTxBytesCount", 256, 8, 1, kPort, kBoth, kReordered},
    {"IPTxFragmentsCount", 264, 8, 1, kPort, kBoth, kReordered},
    {"IPRxPacketsCount", 272, 8, 1, kPort, kBoth, kReordered},
    {"IPRxBytesCount", 280, 8, 1, kPort, kBoth, kReordered},
    {"IPRxFragmentsCount", 288, 8, 1, kPort, kBoth, kReordered},
    {"IPDatagramReassemblyCount", 296, 8, 1, kPort, kBoth, kReordered},
    {"IPv6RxPacketsCount", 304, 8, 1, kPort, kBoth, kReordered},
    {"IPRxPacketErrorCount", 312, 8, 1, kPort, kBoth, kReordered},
    {"IPRxFragmentOverlapCount", 320, 8, 1, kPort, kBoth, kReordered},
    {"IPRxFragmentOutOfOrderCount", 328, 8, 1, kPort, kBoth, kReordered},
    {"IPFragmentReassemblyTimeout", 336, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxSegmentsCount", 344, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxBytesCount", 352, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxSegmentsCount", 360, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxBytesCount", 368, 8, 1, kPort, kBoth, kReordered},
    {"TCPPersistTimerExpiredCount", 376, 8, 1, kPort, kBoth, kReordered},
    {"TCPRetransTimerExpiredCount", 384, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxDuplicateACKCount", 392, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxPureACKCount", 400, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxDelayedACKCount", 408, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxPureACKCount", 416, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxSegmentErrorCount", 424, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxSegmentOutOfOrderCount", 432, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxWindowProbeCount", 440, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxWindowUpdateCount", 448, 8, 1, kPort, kBoth, kReordered},
    {"ECCErrorCorrectionCount", 456, 8, 1, kPort, kBoth, kReordered},
    {"iSCSITxPDUCount", 464, 8, 1, kPort, kBoth, kReordered},
    {"iSCSITxBytesCount", 472, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIRxPDUCount", 480, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIRxBytesCount", 488, 8, 1, kPort, kBoth, kReordered},
    {"iSCSICompleteIOsCount", 496, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIUnexpectedIORxCount", 504, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIFormatErrorCount", 512, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIHeaderDigestCount", 520, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIDataDigestErrorCount", 528, 8, 1, kPort, kBoth, kReordered},
    {"iSCSISeqErrorCount", 536, 8, 1, kPort, kBoth, kReordered},
    {nullptr, 544, 4, 4, kNever, kBoth, kPlain},
    {nullptr, 560, 8, 2, kNever, kBoth, kPlain},
    {nullptr, 576, 4, 88, kNever, kBoth, kPlain},
};

// STATISTICSISCSI7330 (7330): MAC counters at adapter level, the others at
// port level; the arithmetic covers every field at either level.
constexpr statsField_t k7330[] = {
    {"MACTxFramesCount", 0, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxBytesCount", 8, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxMulticast", 16, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxBroadcast", 24, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxPauseFrames", 32, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxControlFrames", 40, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxDeferrals", 48, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxExcessDeferrals", 56, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxLateCollisions", 64, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxAborts", 72, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxSingleCollisions", 80, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxMultipleCollisions", 88, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxCollisions", 96, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxFramesDropped", 104, 8, 1, kAdapter, kBoth, kReordered},
    {"MACTxJumboFrames", 112, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxFramesCount", 120, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxBytesCount", 128, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxUnknownControlFrames", 136, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxPauseFrames", 144, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxControlFrames", 152, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxDribble", 160, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxFrameLengthError", 168, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxJabber", 176, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxCarrierSenseError", 184, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxFramesDiscarded", 192, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxFramesDropped", 200, 8, 1, kAdapter, kBoth, kReordered},
    {"MACCRCErrorCount", 208, 8, 1, kAdapter, kBoth, kReordered},
    {"MACEncodingErrorCount", 216, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxLengthErrorCountLarge", 224, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxLengthErrorCountSmall", 232, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxMulticast", 240, 8, 1, kAdapter, kBoth, kReordered},
    {"MACRxBroadcast", 248, 8, 1, kAdapter, kBoth, kReordered},
    {"IPTxPacketsCount", 256, 8, 1, kPort, kBoth, kReordered},
    {"IPTxBytesCount", 264, 8, 1, kPort, kBoth, kReordered},
    {"IPTxFragmentsCount", 272, 8, 1, kPort, kBoth, kReordered},
    {"IPRxPacketsCount", 280, 8, 1, kPort, kBoth, kReordered},
    {"IPRxBytesCount", 288, 8, 1, kPort, kBoth, kReordered},
    {"IPRxFragmentsCount", 296, 8, 1, kPort, kBoth, kReordered},
    {"IPDatagramReassemblyCount", 304, 8, 1, kPort, kBoth, kReordered},
    {"IPInvalidAddrErrorCount", 312, 8, 1, kPort, kBoth, kReordered},
    {"IPRxPacketErrorCount", 320, 8, 1, kPort, kBoth, kReordered},
    {"IPRxFragmentOverlapCount", 328, 8, 1, kPort, kBoth, kReordered},
    {"IPRxFragmentOutOfOrderCount", 336, 8, 1, kPort, kBoth, kReordered},
    {"IPFragmentReassemblyTimeout", 344, 8, 1, kPort, kBoth, kReordered},
    {"IPv6TxPacketCount", 352, 8, 1, kPort, kBoth, kReordered},
    {"IPv6TxByteCount", 360, 8, 1, kPort, kBoth, kReordered},
    {"IPv6TxFragmentCount", 368, 8, 1, kPort, kBoth, kReordered},
    {"IPv6RxPacketCount", 376, 8, 1, kPort, kBoth, kReordered},
    {"IPv6RxByteCount", 384, 8, 1, kPort, kBoth, kReordered},
    {"IPv6RxFragmentCount", 392, 8, 1, kPort, kBoth, kReordered},
    {"IPv6DatagramReassembly", 400, 8, 1, kPort, kBoth, kReordered},
    {"IPv6InvalidAddressError", 408, 8, 1, kPort, kBoth, kReordered},
    {"IPv6ErrorPacketCount", 416, 8, 1, kPort, kBoth, kReordered},
    {"IPv6FragRxOverlapCount", 424, 8, 1, kPort, kBoth, kReordered},
    {"IPv6FragRxOutOfOrderCount", 432, 8, 1, kPort, kBoth, kReordered},
    {"IPv6DatagramReassemblyTO", 440, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxSegmentsCount", 448, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxBytesCount", 456, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxSegmentsCount", 464, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxBytesCount", 472, 8, 1, kPort, kBoth, kReordered},
    {"TCPDuplicateACKRetrans", 480, 8, 1, kPort, kBoth, kReordered},
    {"TCPRetransTimerExpiredCount", 488, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxDuplicateACKCount", 496, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxPureACKCount", 504, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxDelayedACKCount", 512, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxPureACKCount", 520, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxSegmentErrorCount", 528, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxSegmentOutOfOrderCount", 536, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxWindowProbeCount", 544, 8, 1, kPort, kBoth, kReordered},
    {"TCPRxWindowUpdateCount", 552, 8, 1, kPort, kBoth, kReordered},
    {"TCPTxWindProbePersistCount", 560, 8, 1, kPort, kBoth, kReordered},
    {"ECCErrorCorrectionCount", 568, 8, 1, kPort, kBoth, kReordered},
    {"iSCSITxPDUCount", 576, 8, 1, kPort, kBoth, kReordered},
    {"iSCSITxBytesCount", 584, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIRxPDUCount", 592, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIRxBytesCount", 600, 8, 1, kPort, kBoth, kReordered},
    {"iSCSICompleteIOsCount", 608, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIUnexpectedIORxCount", 616, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIFormatErrorCount", 624, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIHeaderDigestCount", 632, 8, 1, kPort, kBoth, kReordered},
    {"iSCSIDataDigestErrorCount", 640, 8, 1, kPort, kBoth, kReordered},
    {"iSCSISeqErrorCount", 648, 8, 1, kPort, kBoth, kReordered},
    {nullptr, 656, 4, 4, kNever, kBoth, kPlain},
    {nullptr, 672, 8, 2, kNever, kBoth, kPlain},
    {nullptr, 688, 4, 88, kNever, kBoth, kPlain},
};

// STATISTICSISCSI9620 (K7Q family): the adapter level is the ECC counter
// alone, in its display and its arithmetic; the port level shows every other
// counter, the MAC multicast and broadcast counters before the error counters.
constexpr statsField_t kK7Q[] = {
    {"MACTxFramesCount", 0, 8, 1, kPort, kPort, kReordered},
    {"MACTxBytesCount", 8, 8, 1, kPort, kPort, kReordered},
    {"MACTxMulticast", 16, 8, 1, kPort, kPort, kReordered},
    {"MACTxBroadcast", 24, 8, 1, kPort, kPort, kReordered},
    {"MACTxPauseFrames", 32, 8, 1, kPort, kPort, kReordered},
    {"MACTxControlFrames", 40, 8, 1, kPort, kPort, kReordered},
    {"MACTxDeferrals", 48, 8, 1, kPort, kPort, kReordered},
    {"MACTxExcessDeferrals", 56, 8, 1, kPort, kPort, kReordered},
    {"MACTxLateCollisions", 64, 8, 1, kPort, kPort, kReordered},
    {"MACTxAborts", 72, 8, 1, kPort, kPort, kReordered},
    {"MACTxSingleCollisions", 80, 8, 1, kPort, kPort, kReordered},
    {"MACTxMultipleCollisions", 88, 8, 1, kPort, kPort, kReordered},
    {"MACTxCollisions", 96, 8, 1, kPort, kPort, kReordered},
    {"MACTxFramesDropped", 104, 8, 1, kPort, kPort, kReordered},
    {"MACTxJumboFrames", 112, 8, 1, kPort, kPort, kReordered},
    {"MACRxFramesCount", 120, 8, 1, kPort, kPort, kReordered},
    {"MACRxBytesCount", 128, 8, 1, kPort, kPort, kReordered},
    {"MACRxUnknownControlFrames", 136, 8, 1, kPort, kPort, kReordered},
    {"MACRxPauseFrames", 144, 8, 1, kPort, kPort, kReordered},
    {"MACRxControlFrames", 152, 8, 1, kPort, kPort, kReordered},
    {"MACRxDribble", 160, 8, 1, kPort, kPort, kReordered},
    {"MACRxFrameLengthError", 168, 8, 1, kPort, kPort, kReordered},
    {"MACRxJabber", 176, 8, 1, kPort, kPort, kReordered},
    {"MACRxCarrierSenseError", 184, 8, 1, kPort, kPort, kReordered},
    {"MACRxFramesDiscarded", 192, 8, 1, kPort, kPort, kReordered},
    {"MACRxFramesDropped", 200, 8, 1, kPort, kPort, kReordered},
    {"MACRxMulticast", 240, 8, 1, kPort, kPort, kReordered},
    {"MACRxBroadcast", 248, 8, 1, kPort, kPort, kReordered},
    {"MACCRCErrorCount", 208, 8, 1, kPort, kPort, kReordered},
    {"MACEncodingErrorCount", 216, 8, 1, kPort, kPort, kReordered},
    {"MACRxLengthErrorCountLarge", 224, 8, 1, kPort, kPort, kReordered},
    {"MACRxLengthErrorCountSmall", 232, 8, 1, kPort, kPort, kReordered},
    {"IPTxPacketsCount", 256, 8, 1, kPort, kPort, kReordered},
    {"IPTxBytesCount", 264, 8, 1, kPort, kPort, kReordered},
    {"IPTxFragmentsCount", 272, 8, 1, kPort, kPort, kReordered},
    {"IPRxPacketsCount", 280, 8, 1, kPort, kPort, kReordered},
    {"IPRxBytesCount", 288, 8, 1, kPort, kPort, kReordered},
    {"IPRxFragmentsCount", 296, 8, 1, kPort, kPort, kReordered},
    {"IPDatagramReassemblyCount", 304, 8, 1, kPort, kPort, kReordered},
    {"IPInvalidAddrErrorCount", 312, 8, 1, kPort, kPort, kReordered},
    {"IPRxPacketErrorCount", 320, 8, 1, kPort, kPort, kReordered},
    {"IPRxFragmentOverlapCount", 328, 8, 1, kPort, kPort, kReordered},
    {"IPRxFragmentOutOfOrderCount", 336, 8, 1, kPort, kPort, kReordered},
    {"IPFragmentReassemblyTimeout", 344, 8, 1, kPort, kPort, kReordered},
    {"IPv6TxPacketCount", 352, 8, 1, kPort, kPort, kReordered},
    {"IPv6TxByteCount", 360, 8, 1, kPort, kPort, kReordered},
    {"IPv6TxFragmentCount", 368, 8, 1, kPort, kPort, kReordered},
    {"IPv6RxPacketCount", 376, 8, 1, kPort, kPort, kReordered},
    {"IPv6RxByteCount", 384, 8, 1, kPort, kPort, kReordered},
    {"IPv6RxFragmentCount", 392, 8, 1, kPort, kPort, kReordered},
    {"IPv6DatagramReassembly", 400, 8, 1, kPort, kPort, kReordered},
    {"IPv6InvalidAddressError", 408, 8, 1, kPort, kPort, kReordered},
    {"IPv6ErrorPacketCount", 416, 8, 1, kPort, kPort, kReordered},
    {"IPv6FragRxOverlapCount", 424, 8, 1, kPort, kPort, kReordered},
    {"IPv6FragRxOutOfOrderCount", 432, 8, 1, kPort, kPort, kReordered},
    {"IPv6DatagramReassemblyTO", 440, 8, 1, kPort, kPort, kReordered},
    {"TCPTxSegmentsCount", 448, 8, 1, kPort, kPort, kReordered},
    {"TCPTxBytesCount", 456, 8, 1, kPort, kPort, kReordered},
    {"TCPRxSegmentsCount", 464, 8, 1, kPort, kPort, kReordered},
    {"TCPRxBytesCount", 472, 8, 1, kPort, kPort, kReordered},
    {"TCPDuplicateACKRetrans", 480, 8, 1, kPort, kPort, kReordered},
    {"TCPRetransTimerExpiredCount", 488, 8, 1, kPort, kPort, kReordered},
    {"TCPRxDuplicateACKCount", 496, 8, 1, kPort, kPort, kReordered},
    {"TCPRxPureACKCount", 504, 8, 1, kPort, kPort, kReordered},
    {"TCPTxDelayedACKCount", 512, 8, 1, kPort, kPort, kReordered},
    {"TCPTxPureACKCount", 520, 8, 1, kPort, kPort, kReordered},
    {"TCPRxSegmentErrorCount", 528, 8, 1, kPort, kPort, kReordered},
    {"TCPRxSegmentOutOfOrderCount", 536, 8, 1, kPort, kPort, kReordered},
    {"TCPRxWindowProbeCount", 544, 8, 1, kPort, kPort, kReordered},
    {"TCPRxWindowUpdateCount", 552, 8, 1, kPort, kPort, kReordered},
    {"TCPTxWindProbePersistCount", 560, 8, 1, kPort, kPort, kReordered},
    {"ECCErrorCorrectionCount", 568, 8, 1, kAdapter, kAdapter, kReordered},
    {"iSCSITxPDUCount", 576, 8, 1, kPort, kPort, kReordered},
    {"iSCSITxBytesCount", 584, 8, 1, kPort, kPort, kReordered},
    {"iSCSIRxPDUCount", 592, 8, 1, kPort, kPort, kReordered},
    {"iSCSIRxBytesCount", 600, 8, 1, kPort, kPort, kReordered},
    {"iSCSICompleteIOsCount", 608, 8, 1, kPort, kPort, kReordered},
    {"iSCSIUnexpectedIORxCount", 616, 8, 1, kPort, kPort, kReordered},
    {"iSCSIFormatErrorCount", 624, 8, 1, kPort, kPort, kReordered},
    {"iSCSIHeaderDigestCount", 632, 8, 1, kPort, kPort, kReordered},
    {"iSCSIDataDigestErrorCount", 640, 8, 1, kPort, kPort, kReordered},
    {"iSCSISeqErrorCount", 648, 8, 1, kPort, kPort, kReordered},
    {nullptr, 656, 4, 4, kNever, kPort, kPlain},
    {nullptr, 672, 8, 2, kNever, kPort, kPlain},
    {nullptr, 688, 4, 88, kNever, kPort, kPlain},
};

// None has no row here, which is what makes stats_layoutOf return nullptr for it. The sizes come
// from sizeof and each span takes its length from its array, so adding a counter row needs no
// count changed here. The lookup compares the generation member, so the order of these rows has no
// effect. A new generation needs an enumerator, a row here, a branch in stats_generationOfModel
// and a rowsFit assertion, and STATS_RECORD_MAX must still be the largest size.
constexpr statsLayout_t kLayouts[] = {
    {StatsGeneration::First, "XRGetStatisticsiSCSI", sizeof(STATISTICSISCSI), kFirstGeneration},
    {StatsGeneration::G7320, "XRGetStatisticsiSCSIExtend", sizeof(STATISTICSISCSIEXT), k7320},
    {StatsGeneration::G7330, "XRGetStatisticsiSCSI7330", sizeof(STATISTICSISCSI7330), k7330},
    {StatsGeneration::K7Q, "XRGetStatisticsiSCSI9620", sizeof(STATISTICSISCSI9620), kK7Q},
};

// The offsets in the tables are plain numbers rather than offsetof expressions, so a struct that
// grows or is packed differently must stop the build here instead of silently shifting every later
// field. The sizes also show that 1048, the 7330 record, is the largest, which STATS_RECORD_MAX
// relies on. Only totals are compared: two members of equal width swapped inside a struct would
// pass, so a changed struct has to be checked against its table by hand.
static_assert(sizeof(STATISTICSISCSI) == 360 && sizeof(STATISTICSISCSIEXT) == 936 &&
                  sizeof(STATISTICSISCSI7330) == 1048 && sizeof(STATISTICSISCSI9620) == 1040,
              "the records are the library's wire formats");

// Every row lies inside its record.
constexpr bool rowsFit(std::span<const statsField_t> fields, size_t recordSize) {
    // This is evaluated at compile time by the assertions below, so a bad row fails the build.
    // Each row is judged by itself: overlaps, gaps and order are not looked at, and kK7Q does list
    // offset 240 before 208 because row order is display order. A record may also be longer than
    // its rows reach: the kFirstGeneration table ends at 272 + 8 = 280 of 360 bytes.
    for (const statsField_t &field : fields) {
        // The width test matters because the accessors below treat every width other than 4 as 8,
        // so a row with width 2 would be read beyond its field. A count of 0 would describe no
        // field at all. The end of a row is offset + width * count: the 7330 run at 656 ends at
        // 656 + 4 * 4 = 672, where the next run begins. The cast makes this size_t arithmetic, and
        // the narrow column types keep the sum far from overflowing.
        if ((field.width != 4 && field.width != 8) || field.count == 0 ||
            field.offset + static_cast<size_t>(field.width) * field.count > recordSize) {
            // One bad row rejects its whole table. The failed assertion names the table but not
            // the row, which must then be found by its width, count or end.
            return false;
        }
    }
    return true;
}
// Each table is checked against the same struct whose size kLayouts stores beside it. Change both
// places together, or the rows are measured against a different length from the one given to
// callers as recordSize.
static_assert(rowsFit(kFirstGeneration, sizeof(STATISTICSISCSI)));
// The last run ends at 576 + 4 * 88 = 928, so the final 8 of the 936 bytes belong to no row and
// are not reached by code that walks the rows.
static_assert(rowsFit(k7320, sizeof(STATISTICSISCSIEXT)));
// The last run ends at 688 + 4 * 88 = 1040, again 8 bytes short of the record's 1048.
static_assert(rowsFit(k7330, sizeof(STATISTICSISCSI7330)));
// This table uses the same offsets as k7330, but its record is 8 bytes shorter, so the last run
// ends exactly at the record's end. Raising its count from 88 to 89 would give 1044 > 1040 and
// fail here.
static_assert(rowsFit(kK7Q, sizeof(STATISTICSISCSI9620)));

}  // namespace

// Finds the row by a linear scan of kLayouts. The result points into that constant table, so it
// stays valid for the whole run of the program and must not be freed. Callers have to test it for
// nullptr before using recordSize or fields, since stats_generationOfModel answers None for a
// model it does not know.
const statsLayout_t *stats_layoutOf(StatsGeneration generation) {
    // The loop variable has to be a reference: its address is returned, and the address of a
    // by-value copy would dangle after the return.
    for (const statsLayout_t &layout : kLayouts) {
        if (layout.generation == generation) return &layout;
    }
    // Besides None, this is the result for an enumerator that was added without a row in kLayouts.
    return nullptr;
}

// Turns a device ID into the key that stats_layoutOf takes. The single-chip IDs are compared
// before the family test, so a model equal to one of them keeps its own table whatever the family
// test would say about it. An unknown model is not reported as an error here; it shows only as
// None, and then as a null layout.
StatsGeneration stats_generationOfModel(uint32_t model) {
    if (model == ossChipModel7300) return StatsGeneration::First;
    if (model == ossChipModel7320) return StatsGeneration::G7320;
    if (model == ossChipModel7330) return StatsGeneration::G7330;
    // The family is a set of IDs decided by this function, and any non-zero answer counts as yes.
    // Every ID it accepts is read with the one 9620 layout, so widening the family also widens the
    // use of kK7Q.
    if (mevo_CoreIsK7QDeviceId(model) != 0) return StatsGeneration::K7Q;
    return StatsGeneration::None;
}

// Offset and width are meant to come from a table row. Neither they nor the pointer are checked,
// so the buffer must hold at least the layout's recordSize bytes. For a later field of a run the
// caller adds the index times the width: the third field of the 7320 run at 544 lies at 544 + 2 *
// 4 = 552.
uint64_t stats_fieldValue(const uint8_t *record, size_t offset, size_t width) {
    if (width == 4) {
        // A 32-bit variable makes the copy take exactly four bytes, and its unsigned type leaves
        // the upper half of the result zero: four bytes of 0xFF give 4294967295, not a 64-bit -1.
        uint32_t value = 0;
        std::memcpy(&value, record + offset, sizeof value);
        return value;
    }
    uint64_t value = 0;
    // The bytes are copied rather than read through a cast pointer, which would break the aliasing
    // rules and need record + offset to be aligned. Any width other than 4 ends up here and reads
    // eight bytes, which is why rowsFit admits only 4 and 8.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// The counterpart of stats_fieldValue: writing back a value read at the same offset and width
// leaves the record's bytes unchanged. The value is stored in host order without any swap, so for
// a reordered row the caller decides which byte order the record then holds. Pointer, offset and
// width are again unchecked.
void stats_setFieldValue(uint8_t *record, size_t offset, size_t width, uint64_t value) {
    if (width == 4) {
        // Only the low 32 bits are kept: 0x100000005 is stored as 5, and 3 - 5 taken in uint64_t
        // is stored as 0xFFFFFFFE, the same wrap that 32-bit subtraction gives. Narrowing before
        // the copy also keeps it independent of the host's byte order, because the first four
        // bytes of value are its low half only on a little-endian machine.
        const auto narrow = static_cast<uint32_t>(value);
        std::memcpy(record + offset, &narrow, sizeof narrow);
        // Falling through to the eight-byte copy would also overwrite the four bytes after this
        // field, which in a run are the next field.
        return;
    }
    std::memcpy(record + offset, &value, sizeof value);
}
