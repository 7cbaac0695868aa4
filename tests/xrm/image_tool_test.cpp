// The image tool (tools/xrm-image): what it makes the library describes and
// flashes, and a request it cannot honour writes nothing.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// The tool is built before the tests.
std::string toolPath() { return NARL_XRM_IMAGE_BINARY; }

// Runs the tool with the arguments; its exit code and what it printed.
int runTool(const std::string &arguments, std::string &output) {
    // Standard error is joined to the pipe, so refusal messages land in the output too. The shell
    // splits the arguments, which is why a version with a blank is quoted below.
    const std::string command = toolPath() + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[256];
    output.clear();
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // Reading to the end comes first, then pclose waits for the tool and returns a wait status
    // that has to be decoded. A tool ended by a signal gives -1, never mistaken for success.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ImageToolTest : public XrmTest {};

TEST_F(ImageToolTest, ItsImagesAreDescribedAndFlashed) {
    ASSERT_TRUE(std::filesystem::exists(toolPath())) << toolPath();
    const std::string file = (dir_ / "k7q.img").string();
    std::string output;
    ASSERT_EQ(runTool("make --kind firmware --model K7Q --version 4.2.0.1 --payload-size 300 --out " + file,
                      output),
              0)
        << output;
    // The 300 payload bytes plus 64 more that the tool adds.
    EXPECT_EQ(std::filesystem::file_size(file), 364u);
    XRMGT_IMAGE_INFO info{};
    // Describing an image needs no open port.
    ASSERT_EQ(XRGetImageModel(XRMGT_NO_DEVICE_HANDLE, file.c_str(), &info), XRMGT_NONE);
    EXPECT_EQ(v(info.Model), XRM_K7Q_CHIP_ID_2);
    EXPECT_EQ(std::string(info.Generation, 2), "04");
    // Instance 2 is the first K7Q port of the built-in host, so the image's model fits the
    // adapter.
    ASSERT_EQ(XRUpdateiSCSIFWv2(open(2), file.c_str(), XRM_FLASH_OPTION_FIRMWARE, nullptr), XRMGT_NONE);
    ASSERT_EQ(runTool("show " + file, output), 0);
    EXPECT_NE(output.find("version 4.2.0.1"), std::string::npos) << output;
}

TEST_F(ImageToolTest, ARequestItCannotHonourWritesNothing) {
    const std::string file = (dir_ / "x.img").string();
    // Each request ends in "--out " and gets the same path appended. The file must be absent after
    // every one, so a file left by one request would fail the later ones too.
    const char *requests[] = {
        "make --kind kernel --model 7330 --version 1.0 --out ",
        "make --kind firmware --model 9999999 --version 1.0 --out ",
        "make --kind firmware --model 7330 --version '1 0' --out ",
        "make --kind firmware --model 7330 --version 1.0 --boot-kind uefi --out ",
        "make --kind bootcode --model 7330 --version 1.0 --boot-kind rom --out ",
        "make --kind firmware --model 7330 --version 1.0 --payload-size -1 --out ",
    };
    for (const char *request : requests) {
        std::string output;
        EXPECT_NE(runTool(request + file, output), 0) << request;
        EXPECT_FALSE(output.empty()) << request << ": says why";
        EXPECT_FALSE(std::filesystem::exists(file)) << request;
    }
    std::string output;
    // A missing file must give exactly 1, while the refused requests above may give any code but
    // 0.
    EXPECT_EQ(runTool("show " + (dir_ / "none.img").string(), output), 1);
}

}  // namespace
