// A process's image of the state's fixed records: every record of a kind
// without slots, in both areas, and the generation of each flash record,
// as one read transaction saw them.
//
// Discovery alone reads some 250 records of a 32-port host, each call a
// read of its own; a read transaction of SQLite costs a handful of system
// calls (locks, a look for a hot journal, the file's header), which is most
// of what such a call costs. The store (flash_store.h) therefore reads the
// fixed records once into this image and answers reads from it while the
// state file says no process committed since; the image keeps what tells
// that (the token). Records of table-like kinds (device database, CHAP
// table) are not kept: they may be many, and are read from the database.
#ifndef XRM_RECORD_IMAGE_H
#define XRM_RECORD_IMAGE_H

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "record_kinds.h"

namespace xrm {

class RecordImage {
public:
    // What the state file said when the image was read: whether it kept
    // its changes in its log and then SQLite's data version (which moves
    // when another connection commits), or else the file change counter of
    // its header (raised by every commit of a rollback journal).
    struct Token {
        bool inLog = false;
        uint32_t changeCounter = 0;
        int64_t dataVersion = 0;

        bool operator==(const Token &) const = default;
    };

    bool valid() const { return valid_; }
    const Token &token() const { return token_; }

    void clear() {
        valid_ = false;
        records_.clear();
        generations_.clear();
    }
    // The image is complete and was read when the file said token.
    void seal(const Token &token) {
        token_ = token;
        valid_ = true;
    }

    // A record as it was read, whatever its size (the reader checks it).
    void putRecord(const RecordKind &kind, uint32_t owner, Area area, const void *data,
                   size_t size) {
        const auto *bytes = static_cast<const uint8_t *>(data);
        records_[key(kind, owner, area)].assign(bytes, bytes + size);
    }
    const std::vector<uint8_t> *record(const RecordKind &kind, uint32_t owner, Area area) const {
        const auto found = records_.find(key(kind, owner, area));
        return found == records_.end() ? nullptr : &found->second;
    }

    void putGeneration(const RecordKind &kind, uint32_t owner, uint64_t value) {
        generations_[key(kind, owner, Area::Flash)] = value;
    }
    // 0 for a record never written, as in the store.
    uint64_t generation(const RecordKind &kind, uint32_t owner) const {
        const auto found = generations_.find(key(kind, owner, Area::Flash));
        return found == generations_.end() ? 0 : found->second;
    }

private:
    // Record kinds are objects of their own (flash_store.cpp), so the
    // address names the kind.
    using Key = std::tuple<const RecordKind *, uint32_t, Area>;
    static Key key(const RecordKind &kind, uint32_t owner, Area area) {
        return {&kind, owner, area};
    }

    bool valid_ = false;
    Token token_;
    std::map<Key, std::vector<uint8_t>> records_;
    std::map<Key, uint64_t> generations_;
};

}  // namespace xrm

#endif  // XRM_RECORD_IMAGE_H
