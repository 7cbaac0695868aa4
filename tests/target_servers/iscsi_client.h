// The initiator side of the live-server tests: one libiscsi context,
// logged out and freed at the end of scope. It never reconnects by itself
// and every command is bounded, so a server taken away shows as an error at
// once instead of a hang.
#ifndef NARL_TESTS_TARGET_SERVERS_ISCSI_CLIENT_H
#define NARL_TESTS_TARGET_SERVERS_ISCSI_CLIENT_H

#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace targettests {

struct Chap {
    std::string user;
    std::string secret;
};

struct DiscoveredTarget {
    std::string name;
    std::vector<std::string> portals;  // "127.0.0.N:3260,1"
};

struct Capacity {
    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 0;
};

struct StandardInquiry {
    std::string vendor;
    std::string product;
    std::string revision;
};

// A text of a fixed-width field without its padding (tgtd pads the unit
// serial number in front).
inline std::string trimmed(const char *text) {
    std::string value(text);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value.substr(std::min(value.size(), value.find_first_not_of(' ')));
}

class IscsiClient {
public:
    static constexpr int kCommandSeconds = 10;

    explicit IscsiClient(const std::string &initiatorName)
        : context_(iscsi_create_context(initiatorName.c_str())) {
        if (context_ == nullptr) throw std::runtime_error("iscsi_create_context failed");
        iscsi_set_noautoreconnect(context_, 1);
        iscsi_set_timeout(context_, kCommandSeconds);
        iscsi_set_header_digest(context_, ISCSI_HEADER_DIGEST_NONE);
    }
    ~IscsiClient() {
        if (iscsi_is_logged_in(context_)) iscsi_logout_sync(context_);
        iscsi_destroy_context(context_);
    }
    IscsiClient(const IscsiClient &) = delete;
    IscsiClient &operator=(const IscsiClient &) = delete;

    // Logs in to a normal session of target through portal ("a.b.c.d:port"),
    // with CHAP when initiator.user is set and mutual CHAP when target.user
    // is set too. Empty on success, else libiscsi's error text.
    std::string login(const std::string &portal, const std::string &target, const Chap &initiator = {},
                      const Chap &targetSide = {}) {
        iscsi_set_session_type(context_, ISCSI_SESSION_NORMAL);
        iscsi_set_targetname(context_, target.c_str());
        return connect(portal, initiator, targetSide);
    }

    // A discovery session's SendTargets answer.
    std::vector<DiscoveredTarget> sendTargets(const std::string &portal, const Chap &initiator = {}) {
        iscsi_set_session_type(context_, ISCSI_SESSION_DISCOVERY);
        const std::string error = connect(portal, initiator, {});
        if (!error.empty()) throw std::runtime_error("discovery login to " + portal + ": " + error);
        iscsi_discovery_address *addresses = iscsi_discovery_sync(context_);
        if (addresses == nullptr) throw std::runtime_error("SendTargets: " + errorText());
        std::vector<DiscoveredTarget> found;
        for (const iscsi_discovery_address *a = addresses; a != nullptr; a = a->next) {
            DiscoveredTarget target{a->target_name, {}};
            for (const iscsi_target_portal *p = a->portals; p != nullptr; p = p->next) {
                target.portals.emplace_back(p->portal);
            }
            found.push_back(target);
        }
        iscsi_free_discovery_data(context_, addresses);
        logout();
        return found;
    }

    void logout() {
        if (iscsi_is_logged_in(context_)) iscsi_logout_sync(context_);
        iscsi_disconnect(context_);
    }

    // Empty when the LUN answers TEST UNIT READY, else the error.
    std::string testUnitReady(int lun) {
        try {
            Task task(*this, [&] { return iscsi_testunitready_sync(context_, lun); }, "TEST UNIT READY", false);
            return {};
        } catch (const std::runtime_error &e) {
            return e.what();
        }
    }

    std::vector<int> reportLuns() {
        Task task(*this, [&] { return iscsi_reportluns_sync(context_, 0, 16384); }, "REPORT LUNS");
        const auto *list = static_cast<scsi_reportluns_list *>(task.data());
        std::vector<int> luns;
        for (std::uint32_t i = 0; i < list->num; ++i) luns.push_back(list->luns[i]);
        return luns;
    }

    Capacity readCapacity(int lun) {
        Task task(*this, [&] { return iscsi_readcapacity16_sync(context_, lun); }, "READ CAPACITY(16)");
        const auto *answer = static_cast<scsi_readcapacity16 *>(task.data());
        return {answer->returned_lba + 1, answer->block_length};
    }

    StandardInquiry inquiry(int lun) {
        Task task(*this, [&] { return iscsi_inquiry_sync(context_, lun, 0, 0, 255); }, "INQUIRY");
        const auto *answer = static_cast<scsi_inquiry_standard *>(task.data());
        return {trimmed(answer->vendor_identification), trimmed(answer->product_identification),
                trimmed(answer->product_revision_level)};
    }

    // VPD page 0x80.
    std::string unitSerialNumber(int lun) {
        Task task(
            *this,
            [&] { return iscsi_inquiry_sync(context_, lun, 1, SCSI_INQUIRY_PAGECODE_UNIT_SERIAL_NUMBER, 255); },
            "INQUIRY page 0x80");
        return trimmed(static_cast<scsi_inquiry_unit_serial_number *>(task.data())->usn);
    }

    // The designators of VPD page 0x83, as texts.
    std::vector<std::string> deviceIdentifiers(int lun) {
        Task task(
            *this,
            [&] { return iscsi_inquiry_sync(context_, lun, 1, SCSI_INQUIRY_PAGECODE_DEVICE_IDENTIFICATION, 255); },
            "INQUIRY page 0x83");
        const auto *page = static_cast<scsi_inquiry_device_identification *>(task.data());
        std::vector<std::string> designators;
        for (const scsi_inquiry_device_designator *d = page->designators; d != nullptr; d = d->next) {
            designators.emplace_back(d->designator, static_cast<std::size_t>(d->designator_length));
        }
        return designators;
    }

private:
    // A finished command with good status and its unmarshalled data, freed
    // at the end of scope; anything else throws with libiscsi's text. The
    // unit attention a target reports once per new session (power on,
    // reset) is answered by sending the command again.
    class Task {
    public:
        Task(IscsiClient &client, const std::function<scsi_task *()> &send, const char *what,
             bool withData = true) {
            constexpr int kAttempts = 4;
            for (int attempt = 1;; ++attempt) {
                task_ = send();
                if (attempt == kAttempts || !isUnitAttention(task_)) break;
                scsi_free_scsi_task(task_);
            }
            const std::string error = client.outcome(task_);
            if (!error.empty()) {
                if (task_ != nullptr) scsi_free_scsi_task(task_);
                throw std::runtime_error(std::string(what) + ": " + error);
            }
            if (!withData) return;
            data_ = scsi_datain_unmarshall(task_);
            if (data_ == nullptr) {
                scsi_free_scsi_task(task_);
                throw std::runtime_error(std::string(what) + ": the answer could not be read");
            }
        }
        ~Task() { scsi_free_scsi_task(task_); }
        Task(const Task &) = delete;
        Task &operator=(const Task &) = delete;
        void *data() const { return data_; }

    private:
        static bool isUnitAttention(const scsi_task *task) {
            return task != nullptr && task->status == SCSI_STATUS_CHECK_CONDITION &&
                   task->sense.key == SCSI_SENSE_UNIT_ATTENTION;
        }

        scsi_task *task_ = nullptr;
        void *data_ = nullptr;
    };

    std::string errorText() const {
        const char *text = iscsi_get_error(context_);
        return text != nullptr ? text : "";
    }

    std::string outcome(scsi_task *task) {
        if (task == nullptr) return errorText();
        if (task->status == SCSI_STATUS_CHECK_CONDITION) {
            return std::string("CHECK CONDITION: ") + scsi_sense_key_str(task->sense.key) + ", " +
                   scsi_sense_ascq_str(task->sense.ascq);
        }
        if (task->status != SCSI_STATUS_GOOD) return "SCSI status " + std::to_string(task->status);
        return {};
    }

    std::string connect(const std::string &portal, const Chap &initiator, const Chap &targetSide) {
        if (!initiator.user.empty()) {
            iscsi_set_initiator_username_pwd(context_, initiator.user.c_str(), initiator.secret.c_str());
        }
        if (!targetSide.user.empty()) {
            iscsi_set_target_username_pwd(context_, targetSide.user.c_str(), targetSide.secret.c_str());
        }
        if (iscsi_connect_sync(context_, portal.c_str()) != 0 || iscsi_login_sync(context_) != 0) {
            std::string error = errorText();
            iscsi_disconnect(context_);
            return error.empty() ? "login failed" : error;
        }
        return {};
    }

    iscsi_context *context_;
};

}  // namespace targettests

#endif  // NARL_TESTS_TARGET_SERVERS_ISCSI_CLIENT_H
