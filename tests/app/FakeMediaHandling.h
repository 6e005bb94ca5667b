// A desktop's media-handling settings in memory, reached through the gsettings backend, so that
// the commands it receives are the ones the real program sends.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/AutoPlay.h"

class FakeGSettings : public ICommandRunner {
public:
  std::map<std::string, std::string> keys = {
      {"autorun-never", "false"},
      {"autorun-x-content-start-app", "['x-content/unix-software', 'x-content/audio-cdda']"},
      {"autorun-x-content-ignore", "@as []"},
  };
  std::vector<std::vector<std::string>> calls;
  bool failSets = false;

  int Run(const std::string& program, const std::vector<std::string>& args,
          std::string* output) override {
    std::vector<std::string> call{program};
    call.insert(call.end(), args.begin(), args.end());
    calls.push_back(call);
    if (program != "gsettings" || args.size() < 3 || args[1] != "org.gnome.desktop.media-handling")
      return 1;
    auto it = keys.find(args[2]);
    if (it == keys.end()) return 1;
    if (args[0] == "get") {
      if (output) *output = it->second + "\n";
      return 0;
    }
    if (args[0] == "set" && args.size() == 4) {
      if (failSets) return 1;
      it->second = args[3];
      return 0;
    }
    return 1;
  }
};
