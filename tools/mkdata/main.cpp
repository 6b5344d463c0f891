// mkdata: makes the game's data files from the text sources in assets/.
//   mkdata --assets <dir> --out <dir>   all of them (vumo!.cfg only where there is none)
//   mkdata --default-config --out <dir> the default vumo!.cfg only, where there is none
// A problem in a source prints "<file>:<line>: <what>" and nothing is written.
// Depends on: datafiles.h. Owns: no globals.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkdata/datafiles.h"

int main(int argc, char** argv) {
  std::string assets, out;
  bool config_only = false, bad = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--assets") == 0 && i + 1 < argc) {
      assets = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--default-config") == 0) {
      config_only = true;
    } else {
      bad = true;
    }
  }
  if (bad || out.empty() || assets.empty() == !config_only) {
    std::fprintf(stderr, "usage: mkdata --assets <dir> --out <dir> | mkdata --default-config --out <dir>\n");
    return 2;
  }
  mkdata::Diags diags;
  std::vector<mkdata::DataFile> files;
  if (config_only) {
    files.push_back({mkdata::kConfigName, mkdata::DefaultConfig(), true});
  } else {
    files = mkdata::MakeDataFiles(assets, diags);
  }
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
