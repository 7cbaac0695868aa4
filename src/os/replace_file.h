// Replacing a file with new text in one step, for the files the system
// rewrites as a whole (the host target files, and any later rewrite such as
// statistics baselines or an exported configuration).
//
// The new text goes to a unique temporary file in the target's own folder
// (mkstemp on "<folder>/<temporaryName>.XXXXXX", created exclusively, so
// never through a planted link); every write, the flush to disk and the
// close are checked, and only then is the temporary renamed over the
// target. rename() replaces the name atomically: a reader, or a process
// killed at any moment, sees the old text or the new one, whole, never a
// mix or an empty file. On any failure the temporary is removed and the old
// file stays as it was. An existing target keeps its permission bits; a new
// one gets mode 0644.
//
// The OS layer prints nothing: the result says which step failed and why,
// and the caller reports it.
#ifndef NARL_OS_REPLACE_FILE_H
#define NARL_OS_REPLACE_FILE_H

#include <string>
#include <string_view>

// The step of a replacement.
enum class OSSReplaceStep {
    None,     // replaced
    Create,   // the temporary file could not be made
    Write,    // a write failed or wrote nothing
    Sync,     // the flush to disk failed
    Close,    // the close failed
    Rename,   // the rename over the target failed
};

struct OSSReplaceResult {
    OSSReplaceStep failed = OSSReplaceStep::None;
    int error = 0;  // the system error number of the failed step
    bool ok() const { return failed == OSSReplaceStep::None; }
};

// Replaces the file at path by text. temporaryName is the base name of the
// temporary (for example "sendTargetsTmp.cfg"): it is made in path's folder
// as temporaryName + ".XXXXXX". A name without '/' is in the current folder.
OSSReplaceResult OSSReplaceFile(const std::string &path, const std::string &temporaryName,
                                std::string_view text);

// A short word for a step ("create", "write", ...), for messages.
const char *OSSReplaceStepName(OSSReplaceStep step);

namespace oss_test {
// Makes the next replacements fail at step (with EIO, after the temporary
// exists for every step but Create); OSSReplaceStep::None restores the
// real behaviour. For the tests of the callers' failure handling.
void failReplaceAt(OSSReplaceStep step);
}  // namespace oss_test

#endif  // NARL_OS_REPLACE_FILE_H
