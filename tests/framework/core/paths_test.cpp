/*
 * Checks where the application's data and config folders come from. An absolute XDG_DATA_HOME or
 * XDG_CONFIG_HOME is used as the base; a relative or empty one falls back to HOME's .local/share
 * or .config. With no usable source, the reader fails with "unknown path". The test rewrites the
 * process environment and puts HOME back at the end.
 */
#include "framework/core/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace framework {
namespace {

// One environment to try. Each std::nullopt variable is unset rather than set empty, and an empty
// expected path means that reader must fail.
struct EnvCase {
  const char* name;
  std::optional<std::string> home, xdg_data, xdg_config;
  std::string data, config;  // "" means "unknown path"
};

void set_or_unset(const char* var, const std::optional<std::string>& v) {
  if (v) {
    ::setenv(var, v->c_str(), 1);
  } else {
    ::unsetenv(var);
  }
}

TEST(Paths, FollowTheXdgRules) {
  // The last case shows the two folders resolve independently: XDG_DATA_HOME alone gives a data
  // folder, while config, with no HOME to fall back on, fails.
  const EnvCase cases[] = {
      {"home only", "/h", std::nullopt, std::nullopt, "/h/.local/share/com.vorthanex.app",
       "/h/.config/com.vorthanex.app"},
      {"xdg set", "/h", "/d", "/c", "/d/com.vorthanex.app", "/c/com.vorthanex.app"},
      {"relative xdg ignored", "/h", "rel/d", "rel/c", "/h/.local/share/com.vorthanex.app",
       "/h/.config/com.vorthanex.app"},
      {"empty xdg ignored", "/h", "", "", "/h/.local/share/com.vorthanex.app",
       "/h/.config/com.vorthanex.app"},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, "", ""},
      {"xdg without home", std::nullopt, "/d", std::nullopt, "/d/com.vorthanex.app", ""},
  };
  // HOME is copied before the loop because the pointer from getenv may not stay valid across the
  // setenv and unsetenv calls below.
  const char* saved_home = std::getenv("HOME");
  std::optional<std::string> restore =
      saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_or_unset("HOME", c.home);
    set_or_unset("XDG_DATA_HOME", c.xdg_data);
    set_or_unset("XDG_CONFIG_HOME", c.xdg_config);
    auto data = paths::app_data_dir();
    auto config = paths::app_config_dir();
    if (c.data.empty()) {
      ASSERT_FALSE(data.has_value());
      EXPECT_EQ(data.error(), "unknown path");
    } else {
      ASSERT_TRUE(data.has_value());
      EXPECT_EQ(data->string(), c.data);
    }
    if (c.config.empty()) {
      ASSERT_FALSE(config.has_value());
      EXPECT_EQ(config.error(), "unknown path");
    } else {
      ASSERT_TRUE(config.has_value());
      EXPECT_EQ(config->string(), c.config);
    }
  }
  // Restores HOME, or leaves it unset if it was unset before; the XDG variables end unset.
  set_or_unset("HOME", restore);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace framework
