#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace foldant {

// Growable list of 64-bit values, sorted once and then searched by bisection.
class TSortedInt64List {
  public:
    TSortedInt64List() { values_.reserve(1000); }

    void Add(int64_t value) { values_.push_back(value); }
    void Sort() { std::sort(values_.begin(), values_.end()); }
    size_t Count() const { return values_.size(); }
    const std::vector<int64_t>& Values() const { return values_; }
    void Clear() { values_.clear(); }

    // The first value after `value` that differs from it; the last value when there is none.
    // An empty list answers -1. The bisection picks its half without a branch: looked up once
    // per object read, in no order a predictor could learn, a branch would mostly guess wrong.
    int64_t NextAfter(int64_t value) const {
        if (values_.empty()) {
            return -1;
        }
        const int64_t* base = values_.data();
        size_t length = values_.size();
        while (length > 1) {
            const size_t half = length / 2;
            base += base[half - 1] <= value ? half : 0;
            length -= half;
        }
        // `base` is the first value above `value`, or the last of the list.
        return *base;
    }

  private:
    std::vector<int64_t> values_;
};

}  // namespace foldant
