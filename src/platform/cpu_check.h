// Processor features the compositor's baseline needs: MMX and SSE (CPUID
// leaf 1, EDX bits 23 and 25).
#pragma once

#include <cstdint>

namespace orv {

constexpr uint32_t kCpuMmxBit = 1u << 23;
constexpr uint32_t kCpuSseBit = 1u << 25;

// EDX of CPUID leaf 1; 0 when the instruction offers no leaf 1.
uint32_t CpuidLeaf1Edx();
constexpr bool HasMmxAndSse(uint32_t edx) { return (edx & kCpuMmxBit) && (edx & kCpuSseBit); }

}  // namespace orv
