// Test support: the management library works in a state folder of the
// test's own (below the test program's, see library_environment.h), with
// the given host description, for the life of the object. At the end the
// port table is emptied and the program's folder and the built-in host are
// in force again; the folder is removed.
#ifndef NARL_TESTS_SUPPORT_PRIVATE_STATE_FOLDER_H
#define NARL_TESTS_SUPPORT_PRIVATE_STATE_FOLDER_H

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "hba/discovery.h"
#include "hba/port_table.h"
#include "support/library_environment.h"
#include "xrm/xrm_control.h"

namespace testsupport {

class PrivateStateFolder {
public:
    // name prefixes the folder's name; host is a JSON host description.
    PrivateStateFolder(const char *name, const char *host) {
        std::string pattern = baseStateDir() + "/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        xrm::control::useHostText(host);
    }
    ~PrivateStateFolder() {
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        xrm::control::useStateDir(baseStateDir());
        xrm::control::useBuiltInHost();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    PrivateStateFolder(const PrivateStateFolder &) = delete;
    PrivateStateFolder &operator=(const PrivateStateFolder &) = delete;

    const std::string &path() const { return dir_; }

private:
    std::string dir_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_PRIVATE_STATE_FOLDER_H
