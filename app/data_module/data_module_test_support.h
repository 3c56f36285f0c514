#pragma once

// Test helpers of the register's data module and windows: a working directory of the
// test's own with a recipe database in it. Header-only: no library contains it.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/schema/recipe_database.h"
#include "platform/testing/temp_dir.h"

namespace kx::testing {

// Makes dir the process's working directory for the lifetime of the object, then the
// previous one again.
class TScopedWorkingDirectory {
 public:
  explicit TScopedWorkingDirectory(const std::filesystem::path& dir)
      : FPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~TScopedWorkingDirectory() { std::filesystem::current_path(FPrevious); }
  TScopedWorkingDirectory(const TScopedWorkingDirectory&) = delete;
  TScopedWorkingDirectory& operator=(const TScopedWorkingDirectory&) = delete;

 private:
  const std::filesystem::path FPrevious;
};

// A temporary directory holding a recipe database, with the sample recipes or empty, that
// is the working directory while the object lives.
class TRecipeDirectory {
 public:
  explicit TRecipeDirectory(bool withSample = true) {
    CreateRecipeDatabase(FDir.Path(), withSample);
  }
  const std::filesystem::path& Path() const { return FDir.Path(); }
  TempDir& Dir() { return FDir; }

 private:
  TempDir FDir;
  TScopedWorkingDirectory FWorking{FDir.Path()};
};

}  // namespace kx::testing
