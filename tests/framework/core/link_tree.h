#pragma once
// The folder tree on which path resolution and the path scopes are tried, made afresh for each
// test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_app.h"

namespace framework {

// A tree with a link that leaves it and a linked folder:
//   root/in/           a folder inside the scope
//   root/in/out     -> root/outside     (leaves the scope)
//   root/in/loop    -> root/in/loop
//   root/linked     -> root/real
//   root/outside/secret.jpg, root/real/pic.jpg, root/real/sub/deep/pic.jpg
class LinkTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::make_temp_dir("vorthanex-scope");
    root_ = std::filesystem::canonical(root_);
    std::filesystem::create_directories(root_ / "in/sub");
    std::filesystem::create_directories(root_ / "outside");
    std::filesystem::create_directories(root_ / "real/sub/deep");
    std::filesystem::create_directory_symlink(root_ / "outside", root_ / "in/out");
    std::filesystem::create_symlink(root_ / "in/loop", root_ / "in/loop");
    std::filesystem::create_directory_symlink("real", root_ / "linked");  // relative target
    for (const char* f : {"outside/secret.jpg", "real/pic.jpg", "real/sub/deep/pic.jpg", "in/a.jpg",
                          "in/img[1].jpg", "in/img1.jpg", "in/sub/b.jpg"}) {
      std::ofstream(root_ / f) << "x";
    }
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  std::filesystem::path root_;
};

}  // namespace framework
