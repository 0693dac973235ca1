// Token buckets: a steady rate with room for short bursts.
#pragma once

#include <algorithm>
#include <chrono>

namespace tindrel::svc {

class TokenBucket {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // `rate` tokens a second, at most `rate * burst_seconds` saved up; a rate of 0 never refuses.
  TokenBucket(double rate = 0, double burst_seconds = 1)
      : rate_(rate), capacity_(std::max(1.0, rate * burst_seconds)), tokens_(capacity_) {}

  // Takes one token when there is one.
  bool take(Time now = std::chrono::steady_clock::now()) {
    if (rate_ <= 0) return true;
    if (last_ != Time{}) {
      std::chrono::duration<double> dt = now - last_;
      tokens_ = std::min(capacity_, tokens_ + dt.count() * rate_);
    }
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double rate_;
  double capacity_;
  double tokens_;
  Time last_{};
};

}  // namespace tindrel::svc
