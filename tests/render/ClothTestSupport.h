#pragma once
#include <gtest/gtest.h>

#include "render/Z_ClothSystem.h"

// Every cloth test runs with the cloth system up (scratch buffer, active
// collider list, collider pools) and tears it down afterwards.
class ClothSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { Z_ClothSystem::Init(nullptr, nullptr, 530, false); }
  void TearDown() override { Z_ClothSystem::Shutdown(); }
};
