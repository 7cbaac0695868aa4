// Fuzz target for the IPv6 address text validator, its tokenizer and the
// formatter. Every input is a text (bytes after a NUL are not part of it) and,
// when long enough, also a 16-byte address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/ipv6_text.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Both forms of the colon text of address read back to the same 16 bytes.
void requireRoundTrip(const uint8_t *address) {
    for (int full = 0; full <= 1; ++full) {
        char text[IPV6_ADDR_STR_SIZE];
        ipv6_addr_to_str(address, full, text);
        require(std::strlen(text) < IPV6_ADDR_STR_SIZE);

        auto back = std::make_unique<uint8_t[]>(IPV6_ADDR_BYTES);
        uint32_t reason = UINT32_MAX;
        require(is_ipv6_addr_str_valid(text, &reason, back.get()) == 1);
        require(reason == 0);
        require(std::memcmp(back.get(), address, IPV6_ADDR_BYTES) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Exactly sized heap copies, so that any read or write past them is reported.
    auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    auto address = std::make_unique<uint8_t[]>(IPV6_ADDR_BYTES);

    clear_ipv6_err_text();
    uint32_t reason = UINT32_MAX;
    const int valid = is_ipv6_addr_str_valid(text.get(), &reason, address.get());
    const char *message = get_ipv6_err_text();
    require(std::memchr(message, '\0', IPV6_ERR_TEXT_SIZE) != nullptr);
    if (valid == 1) {
        require(reason == 0);
        require(message[0] == '\0');
        requireRoundTrip(address.get());
    } else {
        require(valid == 0);
        require(reason != 0);
        require(message[0] != '\0');
    }

    // Fed directly, without the validator's checks, the tokenizer must still
    // stay inside the address.
    uint32_t error = 0;
    tokenize_ipv6_addr_str(address.get(), text.get(), &error);

    if (size >= IPV6_ADDR_BYTES) {
        auto raw = std::make_unique<uint8_t[]>(IPV6_ADDR_BYTES);
        std::memcpy(raw.get(), data, IPV6_ADDR_BYTES);
        requireRoundTrip(raw.get());
    }
    return 0;
}
