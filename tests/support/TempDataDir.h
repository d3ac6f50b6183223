#pragma once
// A fresh data directory per test, removed afterwards, and headless options
// pointing at it.

#include "app/Options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace cs::testing {

class TempDataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("cs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        options.headless = true;
        options.dataDir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    LaunchOptions options;
};

}  // namespace cs::testing
