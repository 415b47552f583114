// Seeds for the hash tables that the input can steer: drawn once per table
// from the system's random source, and stretched into keys.
#pragma once

#include <cstdint>
#include <random>

// A seed from std::random_device.
inline std::uint64_t drawn_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// One step of SplitMix64 (Steele, Lea and Flood): turns consecutive states
// into unrelated words, so one seed gives several unrelated keys.
inline std::uint64_t split_mix(std::uint64_t& state) {
  std::uint64_t z = state += 0x9e3779b97f4a7c15u;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}
