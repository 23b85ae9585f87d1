// The data directories at start-up: the `assets` folder made, and the application data
// directory opened to the file-system service.

#include "lib/fs/data_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/core/scope.h"
#include "support/test_app.h"

namespace {

namespace stdfs = std::filesystem;

TEST(SetupAppDataDir, CreatesAssetsAndOpensTheDirectoryToTheFileService) {
  framework::testing::TestApp t;
  for (int call = 0; call < 2; ++call) {  // an existing assets folder is no error
    auto dir = lib::fs::setup_app_data_dir(t.app());
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_EQ(*dir, t.app_data_dir());
  }
  EXPECT_TRUE(stdfs::is_directory(t.assets_dir()));
  const auto& scope = t.app().state<framework::FsScope>();
  EXPECT_TRUE(scope.is_allowed(t.app_data_dir()));
  EXPECT_TRUE(scope.is_allowed(t.assets_dir() / "deep" / "file.mp4"));
  EXPECT_FALSE(scope.is_allowed(t.app_data_dir().parent_path() / "other"));
}

TEST(SetupAppDataDir, FailsWithTheSystemTextWhenAssetsCannotBeMade) {
  framework::testing::TestApp t;
  stdfs::create_directories(t.app_data_dir());
  std::ofstream(t.assets_dir()) << "a file where the folder should be";
  auto dir = lib::fs::setup_app_data_dir(t.app());
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error(), "File exists");
}

}  // namespace
