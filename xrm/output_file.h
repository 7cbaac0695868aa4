// A file the library writes for its caller (a dump, a crash record).
//
// The path is the caller's: it is opened without following a symbolic link
// at its end (a link planted there cannot send the bytes elsewhere) and
// without blocking (a FIFO without a reader is refused, not waited on). A
// new file gets mode 0600, since a dump holds the adapter's settings; an
// existing regular file is replaced (truncated); anything else is refused.
// A file this object created is removed again unless finish() succeeded,
// so that a failed write leaves nothing it made behind.
#ifndef XRM_OUTPUT_FILE_H
#define XRM_OUTPUT_FILE_H

#include <cstddef>
#include <string>

namespace xrm {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();

    // false with the reason (naming the path) when the file cannot be made.
    bool open(const std::string &path, std::string &why);
    bool write(const void *data, size_t size, std::string &why);
    // Syncs and closes the file; false when its bytes may not all be there.
    bool finish(std::string &why);

private:
    bool fail(const std::string &what, int error, std::string &why);
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    bool finished_ = false;
};

}  // namespace xrm

#endif  // XRM_OUTPUT_FILE_H
