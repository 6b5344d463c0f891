// mkdata: makes the game's data files from the text sources in assets/.
//   mkdata --assets <dir> --out <dir>
// A problem in a source prints "<file>:<line>: <what>" and nothing is written.
// Depends on: datafiles.h. Owns: no globals.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkdata/datafiles.h"

int main(int argc, char** argv) {
  std::string assets, out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--assets") == 0 && i + 1 < argc) {
      assets = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      assets.clear();
      break;
    }
  }
  if (assets.empty() || out.empty()) {
    std::fprintf(stderr, "usage: mkdata --assets <dir> --out <dir>\n");
    return 2;
  }
  mkdata::Diags diags;
  std::vector<mkdata::DataFile> files = mkdata::MakeDataFiles(assets, diags);
  for (const mkdata::Diag& d : diags) std::fprintf(stderr, "%s\n", d.str().c_str());
  if (!diags.empty()) {
    std::fprintf(stderr, "mkdata: %zu problem%s; nothing written\n", diags.size(), diags.size() == 1 ? "" : "s");
    return 1;
  }
  std::string error;
  if (!mkdata::WriteDataFiles(out, files, &error)) {
    std::fprintf(stderr, "mkdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
