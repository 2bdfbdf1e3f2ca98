#pragma once
// Shared pieces of the rasterizer tests: a pool of fake device resources that
// logs what the rasterizer does with it, and error capture.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerPool.h"
#include "render/Z_ResourcePool.h"

struct FakeResource {
  int value = 0;
  bool deviceObject = false;
};

class FakeDevicePool : public Z_RasterizerPool {
 public:
  FakeDevicePool(int rank, std::string name, std::vector<std::string>* log, uint32_t capacity = 8)
      : rank_(rank), name_(std::move(name)), log_(log), capacity_(capacity) {}

  int PoolRank() const override { return rank_; }
  void InitPool(bool) override {
    pool.Init(capacity_);
    Log("init");
  }
  void KillPool() override {
    pool.Kill([](FakeResource& r) { r = FakeResource{}; });
    Log("kill");
  }
  void ReleaseDeviceResources() override {
    pool.ForEachActive([&](uint32_t, FakeResource& r) {
      if (inRecreation) overlapped = true;
      r.deviceObject = false;
    });
    inRecreation = true;
    Log("release");
  }
  void RecreateDeviceResources() override {
    pool.ForEachActive([](uint32_t, FakeResource& r) { r.deviceObject = true; });
    inRecreation = false;
    Log("recreate");
  }
  // A create as a buffer pool does it: never while a re-creation runs.
  uint32_t Create(int value) {
    Z_Rasterizer::DeviceResourceGuard guard;
    if (inRecreation) overlapped = true;
    return pool.Create([&](FakeResource& r) {
      r.value = value;
      r.deviceObject = true;
      return true;
    });
  }
  bool Delete(uint32_t handle) { return pool.Delete(handle, [](FakeResource& r) { r = FakeResource{}; }); }

  Z_ResourcePool<FakeResource> pool;
  bool inRecreation = false;
  bool overlapped = false;  // a create ran inside a release..recreate window

 private:
  void Log(const char* what) {
    if (!log_) return;
    std::lock_guard<std::mutex> lock(logMutex_);
    log_->push_back(name_ + " " + what);
  }
  int rank_;
  std::string name_;
  std::vector<std::string>* log_;
  uint32_t capacity_;
  std::mutex logMutex_;
};

// Collects every report made through the error callback.
struct ErrorLog {
  static std::vector<std::pair<int, int32_t>>& Reports() {
    static std::vector<std::pair<int, int32_t>> reports;
    return reports;
  }
  static void Callback(uint32_t, int code, int32_t result) { Reports().push_back({code, result}); }
  static bool Has(int code) {
    for (auto& r : Reports())
      if (r.first == code) return true;
    return false;
  }
  static void Install() {
    Reports().clear();
    Z_Rasterizer::SetShowErrorMessages(false);
    Z_Rasterizer::SetErrorCallback(&Callback, 0);
  }
};
