// The layers point down: a file of src/<layer>/ includes headers of its own
// folder, of the layers below it and of include/, never of a layer above.
// The build enforces the same rule at link time (one library per layer); this
// test names the offending line, which is where a reader starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// From the top down, as in src/CMakeLists.txt.
const std::vector<std::string> kLayers = {"narl",    "cli", "driver",    "diag", "settings",
                                          "targets", "hba", "framework", "core", "os"};

int rankOf(const std::string &layer) {
    const auto at = std::find(kLayers.begin(), kLayers.end(), layer);
    return at == kLayers.end() ? -1 : static_cast<int>(at - kLayers.begin());
}

struct UpwardInclude {
    std::string file;  // relative to the source tree
    int line;
    std::string header;
};

bool isSourceFile(const fs::path &path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".in";
}

// Every quoted include in the layers of srcRoot that names a header of a
// higher layer. A header found under includeRoot is public and allowed
// everywhere (include/narl/narl.h is not the narl layer's own header).
std::vector<UpwardInclude> findUpwardIncludes(const fs::path &srcRoot,
                                              const fs::path &includeRoot) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<UpwardInclude> found;
    for (const auto &layer : kLayers) {
        const fs::path folder = srcRoot / layer;
        if (!fs::is_directory(folder)) continue;
        for (const auto &item : fs::recursive_directory_iterator(folder)) {
            if (!item.is_regular_file() || !isSourceFile(item.path())) continue;
            std::ifstream in(item.path());
            std::string text;
            for (int number = 1; std::getline(in, text); ++number) {
                std::smatch match;
                if (!std::regex_search(text, match, kInclude)) continue;
                const std::string header = match[1];
                if (fs::exists(includeRoot / header)) continue;
                const std::string top = header.substr(0, header.find('/'));
                const int target = rankOf(top);
                if (target >= 0 && target < rankOf(layer)) {
                    found.push_back({fs::relative(item.path(), srcRoot).string(), number, header});
                }
            }
        }
    }
    return found;
}

std::string describe(const std::vector<UpwardInclude> &found) {
    std::string text;
    for (const auto &item : found) {
        text += "  src/" + item.file + ":" + std::to_string(item.line) + " includes \"" +
                item.header + "\"\n";
    }
    return text;
}

TEST(Layering, NoSourceFileIncludesAHigherLayer) {
    const fs::path root = NARL_SOURCE_ROOT;
    const auto found = findUpwardIncludes(root / "src", root / "include");
    EXPECT_TRUE(found.empty()) << "includes that point up:\n" << describe(found);
}

TEST(Layering, EveryFolderOfTheSourceTreeIsALayer) {
    const fs::path src = fs::path(NARL_SOURCE_ROOT) / "src";
    for (const auto &item : fs::directory_iterator(src)) {
        if (!item.is_directory()) continue;
        const std::string name = item.path().filename().string();
        EXPECT_GE(rankOf(name), 0) << "src/" << name << " is in no layer of the order";
    }
}

// The checker itself, on a small tree: an upward include is found with its
// file and line; own-folder, downward and public includes are not.
TEST(Layering, CheckerFindsAnUpwardIncludeAndNothingElse) {
    const fs::path root = fs::temp_directory_path() / ("layering_test_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src" / "hba");
    fs::create_directories(root / "src" / "core");
    fs::create_directories(root / "include" / "narl");
    std::ofstream(root / "include" / "narl" / "narl.h") << "\n";
    std::ofstream(root / "src" / "core" / "trace.h") << "\n";
    std::ofstream(root / "src" / "hba" / "screen.cpp") << "#include \"hba/screen.h\"\n"
                                                        << "#include \"core/trace.h\"\n"
                                                        << "#include \"narl/narl.h\"\n"
                                                        << "#include <cstdio>\n";
    std::ofstream(root / "src" / "core" / "trace.cpp") << "#include \"core/trace.h\"\n"
                                                       << "\n"
                                                       << "  #  include \"cli/option_table.h\"\n";

    const auto found = findUpwardIncludes(root / "src", root / "include");
    fs::remove_all(root);

    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(found[0].file, "core/trace.cpp");
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[0].header, "cli/option_table.h");
}

}  // namespace
