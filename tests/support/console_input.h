// Test support: the console input a test types. For the life of the object
// the process's standard input reads a text the test chooses and then ends;
// afterwards it is the input the process had before.
//
// The code under test reads through the stdin FILE (fgets, getchar), so a
// feed changes both layers: the text goes into a memory file that is put
// onto descriptor 0, and the FILE drops what it had buffered and its end of
// file mark. A memory file takes texts of any size without a reader on the
// other end, which a pipe would not.
#ifndef NARL_TESTS_SUPPORT_CONSOLE_INPUT_H
#define NARL_TESTS_SUPPORT_CONSOLE_INPUT_H

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

class ConsoleInput {
public:
    // Standard input reads text, then reaches its end.
    explicit ConsoleInput(std::string_view text = {})
        : saved_(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)) {
        try {
            feed(text);
        } catch (...) {
            restore();
            throw;
        }
    }
    ~ConsoleInput() { restore(); }
    ConsoleInput(const ConsoleInput &) = delete;
    ConsoleInput &operator=(const ConsoleInput &) = delete;

    // From now on standard input reads text, then reaches its end; what was
    // left of the previous text is gone.
    void feed(std::string_view text) {
        const int file = memfd_create("console input", MFD_CLOEXEC);
        if (file < 0) fail("memfd_create");
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(file, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("write", file);
            done += static_cast<size_t>(n);
        }
        if (lseek(file, 0, SEEK_SET) != 0) fail("lseek", file);
        syncStdin();
        if (dup2(file, STDIN_FILENO) != STDIN_FILENO) fail("dup2", file);
        close(file);
        // The FILE forgets its buffer and end-of-file mark and reads the new
        // descriptor from its start.
        std::clearerr(stdin);
        if (std::fseek(stdin, 0, SEEK_SET) != 0) fail("fseek");
    }

    // What is left to read, read through the stdin FILE (which then stands
    // at its end).
    std::string rest() {
        std::string left;
        for (int c; (c = std::getchar()) != EOF;) left += static_cast<char>(c);
        return left;
    }

private:
    // Puts the process's own standard input back in place.
    void restore() noexcept {
        syncStdin();
        if (saved_ >= 0) {
            dup2(saved_, STDIN_FILENO);
            close(saved_);
        } else {
            close(STDIN_FILENO);  // the process had no standard input
        }
        std::clearerr(stdin);
    }

    // Makes the FILE drop what it has buffered of the current descriptor,
    // so that its next read goes to the descriptor then in place.
    static void syncStdin() { std::fflush(stdin); }

    // Reports the failed call, closing the memory file of a feed first.
    [[noreturn]] static void fail(const char *call, int file = -1) {
        const int error = errno;
        if (file >= 0) close(file);
        throw std::system_error(error, std::generic_category(),
                                std::string("console input: ") + call);
    }

    int saved_;  // the process's own standard input, -1 when it had none
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_CONSOLE_INPUT_H
