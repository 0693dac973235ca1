// Runs a real service in this process on a loopback port chosen by the OS, with a fresh data
// folder and a clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "client.hpp"
#include "service.hpp"

namespace tindrel::test {

class Harness {
 public:
  explicit Harness(std::function<void(svc::Config&)> tweak = {}, bool seed = true) {
    char pattern[] = "/tmp/tindrel-service-test-XXXXXX";
    data_ = ::mkdtemp(pattern);
    config_.port = 0;
    config_.data = data_;
    config_.dist = data_ / "dist";
    config_.seed_demo = seed;
    config_.schedule_tick = std::chrono::milliseconds(20);
    config_.clock = [this] { return now.load(); };
    if (tweak) tweak(config_);
    start();
    for (const auto& a : service_->demo_accounts()) accounts_[a.name] = a;
  }
  ~Harness() {
    halt();
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  // Stops the service and starts it again on the same port and data folder.
  void restart() {
    halt();
    config_.port = port_;
    config_.seed_demo = false;
    start();
  }

  std::uint16_t port() const { return port_; }
  const std::filesystem::path& data() const { return data_; }
  std::string key(const std::string& name) const { return accounts_.at(name).key; }
  std::string id(const std::string& name) const { return accounts_.at(name).id; }

  std::unique_ptr<WsClient> client(const std::string& name) {
    auto c = WsClient::connect(port_);
    EXPECT_TRUE(c->auth(key(name))) << name << " could not authenticate";
    return c;
  }

  std::atomic<std::int64_t> now{1'800'000'000};

 private:
  void start() {
    std::string error;
    service_ = svc::Service::create(config_, error);
    if (!service_) throw std::runtime_error(error);
    port_ = service_->port();
    thread_ = std::thread([s = service_.get()] { s->run(); });
  }
  void halt() {
    if (!service_) return;
    service_->stop();
    thread_.join();
    service_.reset();
  }

  std::filesystem::path data_;
  svc::Config config_;
  std::unique_ptr<svc::Service> service_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  std::map<std::string, svc::DemoAccount> accounts_;
};

}  // namespace tindrel::test
