// Buffers that files are read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace md5twin::platform {

// Every buffer a file is read into starts on a page boundary. The kernel copies a read from its
// page cache several times slower (55 ms against 9 for 64 MiB in reads of 32 KiB, measured on an
// AMD EPYC) when the buffer starts a few bytes past a page boundary, as a large allocation from
// malloc does: source and destination then sit at nearly the same place of their pages.
inline constexpr size_t kReadAlignment = 4096;

struct ReadBufferDelete {
  void operator()(uint8_t* p) const noexcept { ::operator delete[](p, std::align_val_t{kReadAlignment}); }
};

using ReadBuffer = std::unique_ptr<uint8_t[], ReadBufferDelete>;

// `size` bytes, left uninitialised, the first on a page boundary.
inline ReadBuffer MakeReadBuffer(size_t size) {
  return ReadBuffer(static_cast<uint8_t*>(::operator new[](size, std::align_val_t{kReadAlignment})));
}

}  // namespace md5twin::platform
