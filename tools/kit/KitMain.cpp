// vorns-kit: the content kit's command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kit/KitDemo.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: vorns-kit <command> [arguments]\n"
               "  demo <folder>   write the demo content set into folder\n");
  return 2;
}
}  // namespace

// Returns 0 on success, 1 when writing fails and 2 for wrong usage.
int main(int argc, char** argv) {
  // Must come before argv[1] is read, which may be null without arguments.
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  // The exact count sends a missing folder or extra arguments to the usage text.
  if (cmd == "demo" && argc == 3) {
    std::string error;
    if (!kit::WriteDemoContent(argv[2], error)) {
      std::fprintf(stderr, "vorns-kit: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
