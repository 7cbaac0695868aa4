/* Generated list of the management library's result codes: X(name, code, text). */
#ifndef XRM_XRM_STATUS_LIST_H
#define XRM_XRM_STATUS_LIST_H

/* Applies the caller's macro X to each result code in turn, so that an enum, a name lookup and a
   text lookup can all be built from the same rows and stay in step. The rows have no separators,
   so X must supply its own comma or semicolon. Codes ascend but are neither contiguous nor unique:
   0x2000009F is followed by 0x20000100, so an offset cannot serve as a table index. XRMGT_FAILED
   and XRMGT_SETDDB_LOGO_FLASHFAIL share 0x20000080, so one case label per row would not compile,
   and a first-match search by code yields "Failed". XRMGT_NONE has no row and needs separate
   handling. */
#define XRMGT_STATUS_LIST(X) \
    X(XRMGT_MS_INVALID_COMMAND_CODE, 0x20000002u, "Management server: invalid command code") \
    X(XRMGT_MS_INVALID_VERSION_LEVEL, 0x20000003u, "Management server: invalid version level") \
    X(XRMGT_MS_LOGICAL_ERROR, 0x20000004u, "Management server: logical error") \
    X(XRMGT_MS_INVALID_IU_SIZE, 0x20000005u, "Management server: invalid IU size") \
    X(XRMGT_MS_LOGICAL_BUSY, 0x20000006u, "Management server: logical busy") \
    X(XRMGT_MS_PROTOCOL_ERROR, 0x20000007u, "Management server: protocol error") \
    X(XRMGT_MS_NO_ADDITIONAL_EXPLANATION, 0x20000008u, "Management server: no additional explanation") \
    X(XRMGT_MS_IE_LIST_NOT_AVAILABLE, 0x20000009u, "Management server: IE list not available") \
    X(XRMGT_MS_IE_TYPE_NOT_AVAILABLE, 0x2000000Au, "Management server: IE type not available") \
    X(XRMGT_MS_DOMAIN_ID_NOT_AVAILABLE, 0x2000000Bu, "Management server: domain ID not available") \
    X(XRMGT_MS_INBAND_ADDR_NOT_AVAILABLE, 0x2000000Cu, "Management server: inband address not available") \
    X(XRMGT_MS_LOGICAL_IENAME_NOT_AVAILABLE, 0x2000000Eu, "Management server: logical IE name not available") \
    X(XRMGT_MS_MANAGEMENT_ADDR_LIST_NOT_AVAILABLE, 0x2000000Fu, "Management server: management address list not available") \
    X(XRMGT_MS_IE_ATTR_LIST_NOT_AVAILABLE, 0x20000010u, "Management server: IE attribute list not available") \
    X(XRMGT_MS_PORT_LIST_NOT_AVAILABLE, 0x20000011u, "Management server: port list not available") \
    X(XRMGT_MS_PORT_TYPE_NOT_AVAILABLE, 0x20000012u, "Management server: port type not available") \
    X(XRMGT_MS_PHYSICAL_PORTID_NOT_AVAILABLE, 0x20000013u, "Management server: physical port ID not available") \
    X(XRMGT_MS_LOGICAL_PORT_NAME_NOT_AVAILABLE, 0x20000014u, "Management server: logical port name not available") \
    X(XRMGT_MS_ATTACHED_PORT_NAME_LIST_NOT_AVAILABLE, 0x20000015u, "Management server: attached port name list not available") \
    X(XRMGT_MS_PORT_ATTR_LIST_NOT_AVAILABLE, 0x20000016u, "Management server: port attribute list not available") \
    X(XRMGT_MS_PORT_STATE_NOT_AVAILABLE, 0x20000017u, "Management server: port state not available") \
    X(XRMGT_MS_UNABLE_TO_SET_LOGICAL_IE_NAME, 0x20000018u, "Management server: unable to set logical IE name") \
    X(XRMGT_MS_UNABLE_TO_SET_LOGICAL_PORT_NAME, 0x20000019u, "Management server: unable to set logical port name") \
    X(XRMGT_MS_AUTHENTICATION_EXCEPTION, 0x2000001Au, "Management server: authentication exception") \
    X(XRMGT_MS_ERROR_RESERVED_CODE, 0x2000001Bu, "Management server: error reserved code") \
    X(XRMGT_MS_COMMAND_NOT_SUPPORT, 0x2000001Cu, "Management server: command not support") \
    X(XRMGT_MS_VENDOR_UNIQUE_ERROR, 0x2000001Du, "Management server: vendor unique error") \
    X(XRMGT_MS_RESERVED_ERROR, 0x2000001Eu, "Management server: reserved error") \
    X(XRMGT_MS_BUFFER_SIZE_NOT_BIG_ENOUGH, 0x2000001Fu, "Management server: buffer size not big enough") \
    X(XRMGT_SNS_PORT_ID_NOT_REGISTERED, 0x20000020u, "Name server: port ID not registered") \
    X(XRMGT_SNS_PORT_NAME_NOT_REGISTERED, 0x20000021u, "Name server: port name not registered") \
    X(XRMGT_SNS_NODE_NAME_NOT_REGISTERED, 0x20000022u, "Name server: node name not registered") \
    X(XRMGT_SNS_CLASS_OF_SERVICE_NOT_REGISTERD, 0x20000023u, "Name server: class of service not registered") \
    X(XRMGT_SNS_IP_ADDRESS_NODE_NOT_REGISTERED, 0x20000024u, "Name server: IP address node not registered") \
    X(XRMGT_SNS_INITIAL_PROCESS_ASS_NOT_REGISTERED, 0x20000025u, "Name server: initial process association not registered") \
    X(XRMGT_SNS_SYMBOLIC_PORT_NAME_NOT_REGISTERED, 0x20000027u, "Name server: symbolic port name not registered") \
    X(XRMGT_SNS_SYMBOLIC_NODE_NAME_NOT_REGISTERED, 0x20000028u, "Name server: symbolic node name not registered") \
    X(XRMGT_SNS_PORT_TYPE_NOT_REGISTERED, 0x20000029u, "Name server: port type not registered") \
    X(XRMGT_SNS_IP_ADDRESS_PORT_NOT_REGISTERED, 0x2000002Au, "Name server: IP address port not registered") \
    X(XRMGT_SNS_HARD_ADDRESS_NOT_REGISTERED, 0x2000002Cu, "Name server: hard address not registered") \
    X(XRMGT_SNS_ACCESS_DENIED, 0x2000002Du, "Name server: access denied") \
    X(XRMGT_SNS_UNACCEPTABLE_PORT_IDENTIFIER, 0x2000002Eu, "Name server: unacceptable port identifier") \
    X(XRMGT_SNS_DATABASE_EMPTY, 0x2000002Fu, "Name server: database empty") \
    X(XRMGT_SNS_NO_OBJECT_REGISTERED_IN_SCOPE, 0x20000030u, "Name server: no object registered in scope") \
    X(XRMGT_SCSISTAT_CHECK_CONDITION, 0x20000040u, "SCSI status: check condition") \
    X(XRMGT_SCSISTAT_CONDITION_MET, 0x20000041u, "SCSI status: condition met") \
    X(XRMGT_SCSISTAT_BUSY, 0x20000042u, "SCSI status: busy") \
    X(XRMGT_SCSISTAT_INTERMEDIATE, 0x20000043u, "SCSI status: intermediate") \
    X(XRMGT_SCSISTAT_INTERMEDIATE_COND_MET, 0x20000044u, "SCSI status: intermediate condition met") \
    X(XRMGT_SCSISTAT_RESERVATION_CONFLICT, 0x20000045u, "SCSI status: reservation conflict") \
    X(XRMGT_SCSISTAT_COMMAND_TERMINATED, 0x20000046u, "SCSI status: command terminated") \
    X(XRMGT_SCSISTAT_QUEUE_FULL, 0x20000047u, "SCSI status: queue full") \
    X(XRMGT_INVALID_PARAMETER, 0x20000064u, "Invalid parameter") \
    X(XRMGT_INVALID_HANDLE, 0x20000065u, "Invalid handle") \
    X(XRMGT_COMMAND_NOT_SUPPORTED, 0x20000066u, "Command not supported") \
    X(XRMGT_DEVICE_BUSY, 0x20000067u, "Device busy") \
    X(XRMGT_REQUEST_PENDING, 0x20000068u, "Request pending") \
    X(XRMGT_REQUEST_SUSPENDED, 0x20000069u, "Request suspended") \
    X(XRMGT_REQUEST_RETRY_PENDING, 0x2000006Au, "Request retry pending") \
    X(XRMGT_DATA_OVERRUN, 0x2000006Bu, "Data overrun") \
    X(XRMGT_DATA_UNDERRUN, 0x2000006Cu, "Data underrun") \
    X(XRMGT_DEV_NOT_FOUND, 0x2000006Du, "Device not found") \
    X(XRMGT_COPY_ERR, 0x2000006Eu, "Copy error") \
    X(XRMGT_FW_MAILBOX, 0x2000006Fu, "Firmware mailbox") \
    X(XRMGT_UNSUPPORTED_SUBCODE, 0x20000070u, "Unsupported subcode") \
    X(XRMGT_UNSUPPORTED_VERSION, 0x20000071u, "Unsupported version") \
    X(XRMGT_BUFFER_TOO_SMALL, 0x20000072u, "Buffer too small") \
    X(XRMGT_INVALID_REQUEST, 0x20000073u, "Invalid request") \
    X(XRMGT_OUT_OF_MEMORY, 0x20000074u, "Out of memory") \
    X(XRMGT_UNKNOWN, 0x20000075u, "Unknown") \
    X(XRMGT_INVALID_REGISTRY_SETTING, 0x20000076u, "Invalid registry setting") \
    X(XRMGT_API_BUILT_DATA, 0x20000077u, "API built data") \
    X(XRMGT_PERSISTENT_STORAGE_ERROR, 0x20000078u, "Persistent storage error") \
    X(XRMGT_DEVICE_NOT_READY, 0x20000079u, "Device not ready") \
    X(XRMGT_DEVICE_OFFLINE, 0x2000007Au, "Device offline") \
    X(XRMGT_HBA_NOT_READY, 0x2000007Bu, "HBA not ready") \
    X(XRMGT_HBA_QUEUE_FULL, 0x2000007Cu, "HBA queue full") \
    X(XRMGT_UNKNOWN_DSTATUS, 0x2000007Du, "Unknown device status") \
    X(XRMGT_CHAP_NOT_UPDATED, 0x2000007Eu, "CHAP not updated") \
    X(XRMGT_API_UNSUPORTED_ON_OS, 0x2000007Fu, "API unsuported on OS") \
    X(XRMGT_FAILED, 0x20000080u, "Failed") \
    X(XRMGT_SETDDB_LOGO_FLASHFAIL, 0x20000080u, "Set DDB: logout flashfail") \
    X(XRMGT_SETDDB_LOGO_RFFAIL, 0x20000081u, "Set DDB: logout rffail") \
    X(XRMGT_SETDDB_LOGO_RAMFAIL, 0x20000082u, "Set DDB: logout ramfail") \
    X(XRMGT_SETDDB_LOGO_FAIL, 0x20000083u, "Set DDB: logout fail") \
    X(XRMGT_SETDDB_FLASH_FAIL, 0x20000084u, "Set DDB: flash fail") \
    X(XRMGT_SETDDB_RF_FAIL, 0x20000085u, "Set DDB: RF fail") \
    X(XRMGT_SETDDB_RAM_FAIL, 0x20000086u, "Set DDB: RAM fail") \
    X(XRMGT_DDB_LOGOUT_FAIL, 0x20000087u, "DDB logout fail") \
    X(XRMGT_CANNOT_RESERVE_MUTEX, 0x20000088u, "Cannot reserve mutex") \
    X(XRMGT_INV_INITFW_DATA, 0x20000089u, "Invalid INITFW data") \
    X(XRMGT_UNKNOWN_SECURITY_ERROR, 0x2000008Au, "Unknown security error") \
    X(XRMGT_INVALID_SECURITY_REQUEST, 0x2000008Bu, "Invalid security request") \
    X(XRMGT_SECURITY_PERSIST_ERROR, 0x2000008Cu, "Security persist error") \
    X(XRMGT_WRONG_IMAGE_TYPE, 0x2000008Du, "Wrong image type") \
    X(XRMGT_NO_BOOTCODE_IMAGE, 0x2000008Eu, "No bootcode image") \
    X(XRMGT_BAD_BOOTCODE_CHECKSUM, 0x2000008Fu, "Bad bootcode checksum") \
    X(XRMGT_CREATE_SHARED_MEMORY_FAILED, 0x20000090u, "Create shared memory failed") \
    X(XRMGT_AEN_RETRIEVAL_NOT_ENABLED, 0x20000091u, "AEN retrieval not enabled") \
    X(XRMGT_CREATE_MUTEX_FAILED, 0x20000092u, "Create mutex failed") \
    X(XRMGT_POLL_THREAD_ALREADY_ACTIVE, 0x20000093u, "Poll thread already active") \
    X(XRMGT_COULD_NOT_CREATE_THREAD, 0x20000094u, "Could not create thread") \
    X(XRMGT_QUEUE_ADJUSTED, 0x20000095u, "Queue adjusted") \
    X(XRMGT_BAD_FILENAME, 0x20000096u, "Bad filename") \
    X(XRMGT_WRONG_BOOT_IMAGE_TYPE, 0x20000097u, "Wrong boot image type") \
    X(XRMGT_MAX_INSTANCES_EXCEEDED, 0x20000098u, "Max instances exceeded") \
    X(XRMGT_AEN_ALL_READY_ENABLED, 0x20000099u, "AEN all ready enabled") \
    X(XRMGT_INCOMPATIBLE_AEN_VERSION, 0x2000009Au, "Incompatible AEN version") \
    X(XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL, 0x2000009Bu, "Not supported for HBA model") \
    X(XRMGT_NOT_SUPPORTED_FOR_FW_VERSION, 0x2000009Cu, "Not supported for firmware version") \
    X(XRMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION, 0x2000009Du, "Not supported for driver version") \
    X(XRMGT_NO_VALID_CORE_DUMP, 0x2000009Eu, "No valid core dump") \
    X(XRMGT_CORE_DUMP_OUT_OF_DATE, 0x2000009Fu, "Core dump out of date") \
    X(XRMGT_BUFFER_HEADER_TOO_SMALL, 0x20000100u, "Buffer header too small") \
    X(XRMGT_NO_CRASH_RECORD_AVAILABLE, 0x20000101u, "No crash record available") \
    X(XRMGT_IOCTL_FAILED, 0x20000102u, "IOCTL failed") \
    X(XRMGT_UNKNOWN_DRIVER_ERROR, 0x20000103u, "Unknown driver error") \
    X(XRMGT_AENS_NOT_ENABLED, 0x20000104u, "AENs not enabled") \
    X(XRMGT_VRFU_STATUS_FAIL, 0x20000110u, "Flash update: fail") \
    X(XRMGT_VRFU_STATUS_UNKNOWN_DEVICE, 0x20000111u, "Flash update: unknown device") \
    X(XRMGT_VRFU_STATUS_UNKNOWN_CHIP, 0x20000112u, "Flash update: unknown chip") \
    X(XRMGT_VRFU_STATUS_MALLOC_ERROR, 0x20000113u, "Flash update: memory allocation error") \
    X(XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE, 0x20000114u, "Flash update: incorrect flash image") \
    X(XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH, 0x20000115u, "Flash update: ILT signature mismatch") \
    X(XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE, 0x20000116u, "Flash update: flash invalid data signature") \
    X(XRMGT_VRFU_STATUS_ERROR_MODIFY_FLASH_IMAGE, 0x20000117u, "Flash update: error modify flash image") \
    X(XRMGT_VRFU_STATUS_VALIDATE_FLASH_IMAGE, 0x20000118u, "Flash update: validate flash image") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_BOOT_CODE, 0x20000119u, "Flash update: error update boot code") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION, 0x20000120u, "Flash update: error update PEGTUNE region") \
    X(XRMGT_VRFU_STATUS_UPDATED_NOT_ACTIVATED, 0x20000121u, "Flash update: updated not activated") \
    X(XRMGT_VRFU_STATUS_CORRUPTED_VPD, 0x20000122u, "Flash update: corrupted VPD") \
    X(XRMGT_VRFU_STATUS_BLANK_VPD, 0x20000123u, "Flash update: blank VPD") \
    X(XRMGT_VRFU_STATUS_INVALID_VPD_DATA, 0x20000124u, "Flash update: invalid VPD data") \
    X(XRMGT_VRFU_STATUS_ERROR_RETRIEVE_VPD, 0x20000125u, "Flash update: error retrieve VPD") \
    X(XRMGT_VRFU_STATUS_BAD_CHECKSUM_VPD, 0x20000126u, "Flash update: bad checksum VPD") \
    X(XRMGT_VRFU_STATUS_ERROR_READ_FLT_IMAGE, 0x20000127u, "Flash update: error read FLT image") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION, 0x20000128u, "Flash update: error update boot code region") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_CRBINIT_REGION, 0x20000129u, "Flash update: error update CRBINIT region") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION, 0x20000130u, "Flash update: error update NIC boot code region") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION, 0x20000131u, "Flash update: error update iSCSI boot code region") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION, 0x20000132u, "Flash update: error update FCoE boot code region") \
    X(XRMGT_VRFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION, 0x20000133u, "Flash update: error update firmware region") \
    X(XRMGT_VRFU_STATUS_CORRUPT_ILT, 0x20000134u, "Flash update: corrupt ILT") \
    X(XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION, 0x20000135u, "Flash update: incorrect chip version")

#endif
