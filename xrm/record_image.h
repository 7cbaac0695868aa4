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

#include <cstddef>
#include <cstdint>
#include <span>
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

    // Forgets every record (keeping the room they took, for the next read).
    void clear() {
        valid_ = false;
        bytes_.clear();
        for (std::vector<Entry> &entries : entries_) {
            for (Entry &entry : entries) entry = Entry{};
        }
    }
    // The image is complete and was read when the file said token.
    void seal(const Token &token) {
        token_ = token;
        valid_ = true;
    }

    // A record as it was read, whatever its size (the reader checks it).
    // An owner beyond any the library describes is not kept.
    void putRecord(const RecordKind &kind, uint32_t owner, Area area, const void *data,
                   size_t size) {
        Entry *entry = place(kind, owner, area);
        if (entry == nullptr) return;
        const auto *bytes = static_cast<const uint8_t *>(data);
        entry->offset = bytes_.size();
        entry->size = size;
        entry->present = true;
        bytes_.insert(bytes_.end(), bytes, bytes + size);
    }
    // The bytes of a record (empty when the image has none: present false).
    std::span<const uint8_t> record(const RecordKind &kind, uint32_t owner, Area area,
                                    bool &present) const {
        const Entry *entry = find(kind, owner, area);
        present = entry != nullptr && entry->present;
        if (!present) return {};
        return {bytes_.data() + entry->offset, entry->size};
    }

    void putGeneration(const RecordKind &kind, uint32_t owner, uint64_t value) {
        Entry *entry = place(kind, owner, Area::Flash);
        if (entry != nullptr) entry->generation = value;
    }
    // 0 for a record never written, as in the store.
    uint64_t generation(const RecordKind &kind, uint32_t owner) const {
        const Entry *entry = find(kind, owner, Area::Flash);
        return entry != nullptr ? entry->generation : 0;
    }

private:
    // A record's bytes lie in bytes_ (one buffer for the whole image; a
    // record written again is put behind, and the buffer starts anew when
    // the image is read anew).
    struct Entry {
        bool present = false;
        size_t offset = 0;
        size_t size = 0;
        uint64_t generation = 0;
    };
    // More owners than any host has (ports are at most XRM_MAX_INSTANCES).
    static constexpr uint32_t kMaxOwners = 1024;

    // One table per kind (in the order of allRecordKinds), indexed by owner
    // and area.
    static size_t kindIndex(const RecordKind &kind) {
        const std::vector<const RecordKind *> &kinds = allRecordKinds();
        size_t index = 0;
        while (index < kinds.size() && kinds[index] != &kind) ++index;
        return index;
    }
    static size_t position(uint32_t owner, Area area) {
        return static_cast<size_t>(owner) * 2 + static_cast<size_t>(area);
    }
    const Entry *find(const RecordKind &kind, uint32_t owner, Area area) const {
        const size_t index = kindIndex(kind);
        if (index >= entries_.size() || position(owner, area) >= entries_[index].size()) {
            return nullptr;
        }
        return &entries_[index][position(owner, area)];
    }
    Entry *place(const RecordKind &kind, uint32_t owner, Area area) {
        const size_t index = kindIndex(kind);
        if (owner >= kMaxOwners || index >= allRecordKinds().size()) return nullptr;
        if (entries_.size() <= index) entries_.resize(allRecordKinds().size());
        std::vector<Entry> &entries = entries_[index];
        if (position(owner, area) >= entries.size()) entries.resize(position(owner, area) + 1);
        return &entries[position(owner, area)];
    }

    bool valid_ = false;
    Token token_;
    std::vector<std::vector<Entry>> entries_;
    std::vector<uint8_t> bytes_;
};

}  // namespace xrm

#endif  // XRM_RECORD_IMAGE_H
