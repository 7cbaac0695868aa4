// libiscsi, loaded when the first session or discovery needs it.
//
// Linking libiscsi into libxrm would load it, and the RDMA and netlink
// libraries it depends on, into every process that starts the management
// library, although most runs (a listing, a setting change) never make a
// session. So the initiator reaches libiscsi only through this table, which
// is filled by dlopen/dlsym the first time it is asked for and kept for the
// process. The functions' types come from libiscsi's own headers, so a
// mismatch is a compile error.
#ifndef XRM_ISCSI_LIBRARY_H
#define XRM_ISCSI_LIBRARY_H

#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

#include <string>

namespace xrm::iscsi {

#define XRM_ISCSI_FUNCTIONS(X)                                                                    \
    X(iscsi_connect_async) X(iscsi_create_context) X(iscsi_destroy_context)                       \
    X(iscsi_discovery_async) X(iscsi_get_error) X(iscsi_get_fd) X(iscsi_get_target_address)       \
    X(iscsi_is_logged_in) X(iscsi_login_async) X(iscsi_logout_async) X(iscsi_scsi_cancel_task)    \
    X(iscsi_scsi_command_async) X(iscsi_service) X(iscsi_set_alias) X(iscsi_set_header_digest)    \
    X(iscsi_set_initiator_username_pwd) X(iscsi_set_isid_en) X(iscsi_set_isid_oui)                \
    X(iscsi_set_isid_random) X(iscsi_set_noautoreconnect) X(iscsi_set_session_type)              \
    X(iscsi_set_target_username_pwd) X(iscsi_set_targetname) X(iscsi_set_timeout)                 \
    X(iscsi_which_events) X(scsi_create_task) X(scsi_free_scsi_task)

struct Library {
#define XRM_ISCSI_POINTER(name) decltype(&::name) name = nullptr;
    XRM_ISCSI_FUNCTIONS(XRM_ISCSI_POINTER)
#undef XRM_ISCSI_POINTER
};

// The loaded library, or nullptr when it cannot be loaded; then why says
// what failed (the file or the missing function).
const Library *library(std::string &why);

// The table once library() has loaded it (nullptr before, or when it could
// not be loaded); no text is built, for the calls on an open session.
const Library *loadedLibrary();

}  // namespace xrm::iscsi

#endif  // XRM_ISCSI_LIBRARY_H
