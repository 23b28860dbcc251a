// The main() of every test bundle: runs the one test file named by the first argument.

#include "support/test_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A function-local static is constructed on first use, so a registration that runs during static
// initialization finds the map ready. std::map keeps the names sorted for --list.
std::map<std::string, PTestRegistry::Runner> &registry()
{
    static std::map<std::string, PTestRegistry::Runner> runners;
    return runners;
}

// Drops the directory and everything from the first dot: "tests/ui/list_test.cpp" becomes
// "list_test".
std::string baseName(const char *path)
{
    std::string name(path);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

void listFiles(std::FILE *out)
{
    for (const auto &[name, runner] : registry())
        std::fprintf(out, "%s\n", name.c_str());
}

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s <test file name> [Qt Test arguments]\n       %s --list\ntest files:\n", program,
                 program);
    listFiles(stderr);
    return 2;
}

} // namespace

bool PTestRegistry::add(const char *sourceFile, Runner runner)
{
    // A second runner under the same name could never be reached, so the program aborts instead.
    const bool inserted = registry().emplace(baseName(sourceFile), runner).second;
    if (!inserted) {
        std::fprintf(stderr, "two test files named %s in one bundle\n", baseName(sourceFile).c_str());
        std::abort();
    }
    return true;
}

int main(int argc, char **argv)
{
    // Checked before the argument count, so "--list" wins over being taken as a test file name.
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        listFiles(stdout);
        return 0;
    }
    if (argc < 2)
        return usage(argv[0]);
    const auto found = registry().find(argv[1]);
    if (found == registry().end()) {
        std::fprintf(stderr, "no test file %s in this bundle\n", argv[1]);
        return usage(argv[0]);
    }
    // The test sees the program name followed by its own arguments, as a program of its own would.
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    // Only argv[1] is removed, and the array ends with nullptr as argv does: "bundle list_test
    // -v2" runs with argc 2 and the arguments "bundle -v2".
    return found->second(argc - 1, arguments.data());
}
