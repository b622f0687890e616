// The README against the code: every environment variable that the program
// reads (through getenv or one of its wrappers) is listed in the README, and
// the README and the documents beside it describe the program as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsSource(const fs::path &path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".inc";
}

// The names the program's sources read from the environment: the literal
// argument of every getenv-like call, and every string literal of the
// project's own families (the wrappers take the name as a literal).
std::set<std::string> EnvironmentNames(const fs::path &root) {
    static const std::regex kCall(
        R"re((?:getenv|SDL_getenv|SDL_GetEnvironmentVariable)\s*\(\s*(?:[^,()"]*,\s*)?"([A-Za-z_][A-Za-z0-9_]*)")re");
    static const std::regex kFamily(R"re("((?:NUBO|KV7)_[A-Z0-9_]+)")re");
    std::set<std::string> names;
    for (const char *folder : {"src", "sdk", "game", "frontend"}) {
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            const std::string text = ReadFile(entry.path());
            for (const std::regex *re : {&kCall, &kFamily})
                for (std::sregex_iterator it(text.begin(), text.end(), *re), end; it != end; ++it)
                    names.insert((*it)[1].str());
        }
    }
    return names;
}

TEST(Readme, ListsEveryEnvironmentVariableTheProgramReads) {
    const fs::path root = KV_SOURCE_DIR;
    const std::string readme = ReadFile(root / "README.md");
    ASSERT_FALSE(readme.empty());
    const std::set<std::string> names = EnvironmentNames(root);
    // A few that the program is known to read: the scan itself must work.
    for (const char *known : {"KV7_DISC", "KV7_LINK", "NUBO_HEADLESS", "NUBO_GPU", "SDL_VIDEO_DRIVER"})
        EXPECT_TRUE(names.count(known)) << known << " not found in the sources";
    for (const std::string &name : names)
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << "README.md does not list " << name;
}

TEST(Readme, SpeaksOfTheProgramAsItIs) {
    const fs::path root = KV_SOURCE_DIR;
    std::vector<fs::path> documents = {root / "README.md"};
    for (const auto &entry : fs::recursive_directory_iterator(root / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md") documents.push_back(entry.path());
    // Promises and history belong to the issues, not to the user's guide.
    static const std::regex kPromise(R"(\b(not built yet|does not exist yet|do not exist yet|will be called|will call|calls? (it|them) yet|yet to be)\b)",
                                     std::regex::icase);
    for (const fs::path &path : documents) {
        const std::string text = ReadFile(path);
        std::smatch m;
        EXPECT_FALSE(std::regex_search(text, m, kPromise)) << path << ": \"" << m.str() << "\"";
    }
}

} // namespace
