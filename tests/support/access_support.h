/*
 * Test helpers for access-control tests. An AccessApp constructor creates the assets directory,
 * installs access control with rules parsed from the JSON file at the compiled-in path, and then
 * registers the file-system service. access() then returns the installed AccessControl. If the
 * rules do not parse, a non-fatal failure is recorded and empty rules are used, so the remaining
 * checks still run.
 */
#pragma once
// The headless application with the real access rules (config/access.json) installed and the
// file-system service registered, as at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/services/access_control.h"
#include "framework/services/fs_service.h"
#include "support/test_app.h"

namespace framework::testing {

// An unreadable or missing file gives an empty string, which then fails to parse below.
inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline services::AccessRules real_access_rules() {
  auto rules = services::parse_access_rules(read_text(VORTHANEX_ACCESS_JSON));
  // ADD_FAILURE does not abort, so the constructor can go on with empty rules.
  if (!rules) ADD_FAILURE() << rules.error();
  return rules ? std::move(*rules) : services::AccessRules{};
}

class AccessApp : public TestApp {
 public:
  AccessApp() {
    std::filesystem::create_directories(assets_dir());
    access_ = services::install_access_control(dispatcher(), app(), real_access_rules());
    services::register_fs_service(dispatcher());
  }
  services::AccessControl& access() { return *access_; }

 private:
  // Shared ownership keeps the object behind access() alive for as long as the app is.
  std::shared_ptr<services::AccessControl> access_;
};

inline void write_file(const std::filesystem::path& p, std::string_view content = "x") {
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the content is on disk before
  // return.
  std::ofstream(p, std::ios::binary) << content;
}

}  // namespace framework::testing
